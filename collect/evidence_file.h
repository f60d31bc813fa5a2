// A saved run's evidence as a file: one JSON document, versioned, which
// docs/evidence.md describes and schema/netrouse-evidence.schema.json
// holds. The reader takes files from anywhere: sizes and counts bounded,
// every record checked for its shape, nothing in it ever used as a path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "collect/evidence.h"

namespace netrouse {

inline constexpr int kEvidenceVersion = 1;
// Far above a machine's evidence (a few MB), a bound on a hostile file.
inline constexpr std::size_t kMaxEvidenceBytes = 256u << 20;
inline constexpr std::size_t kMaxEvidenceRecords = 200000;

struct EvidenceFile {
  std::string program = "netrouse";
  std::string programVersion;  // of the program that saved it
  std::string system;          // "windows" or "linux": whose seams answered
  std::string arch;
  std::vector<std::string> commandLine;  // the run's options, as given
  std::string savedAt;                   // RFC 3339, UTC
  std::vector<Redaction> redacted;
  std::vector<EvidenceRecord> records;
};

// The file --save-evidence writes: the header, the list of what was
// redacted, one record per line in the order asked, and a last member that
// says the file is complete.
std::string evidenceText(const EvidenceFile& file);

// The file's text, or why it is no evidence file (truncated, altered, too
// large, another version), in words for a person.
tl::expected<EvidenceFile, std::string> readEvidenceFile(std::string_view text);

// Whether a text looks like an evidence file at all (its first member):
// a fleet's folder may hold reports and evidence side by side.
bool looksLikeEvidence(std::string_view text);

}  // namespace netrouse

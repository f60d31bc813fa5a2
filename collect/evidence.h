// The raw answers a diagnosis used, in the order it asked for them: each
// question to the system (a file, a tool, a kernel query, a Win32 call)
// with its answer, as the seams were given them. --save-evidence keeps
// them; --replay answers the same questions again from them, so that a
// machine's evidence can be judged elsewhere, later, by another version.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_parse.h"

namespace netrouse {

struct EvidenceRecord {
  std::string kind;  // "file", "tool", "interfaces", ...
  Json request;      // what was asked (an object; {} where nothing is asked)
  Json answer;       // what the system said
};

// A secret taken out of a saved file: where, and under which key; never
// the value.
struct Redaction {
  std::string file;
  std::string key;
  bool operator==(const Redaction&) const = default;
};

class EvidenceRecorder {
 public:
  void record(std::string kind, Json request, Json answer);
  void redacted(const std::string& file, const std::string& key);
  const std::vector<EvidenceRecord>& records() const { return records_; }
  const std::vector<Redaction>& redactions() const { return redactions_; }

 private:
  std::vector<EvidenceRecord> records_;
  std::vector<Redaction> redactions_;
};

// The answers of a saved run, by question.
class EvidenceReplay {
 public:
  explicit EvidenceReplay(std::vector<EvidenceRecord> records);

  // The answer to this question: the first recording of it the first time,
  // the next one each time after, the last again once they are used up;
  // nothing where the run never asked it (another version may ask what
  // this one did not).
  std::optional<Json> answer(std::string_view kind, const Json& request) const;

  // Where this version asks a question its own way (a script of ours that
  // changed since), the first answer of that kind not given yet whose
  // question `alike` accepts, in the order they were saved.
  std::optional<Json> answerAlike(std::string_view kind, const std::function<bool(const Json&)>& alike) const;

 private:
  std::vector<EvidenceRecord> records_;
  std::map<std::string, std::vector<std::size_t>> byQuestion_;
  mutable std::vector<bool> given_;
};

// What a replayed seam says where the saved run never asked the question.
inline constexpr const char* kNotInEvidence = "保存的证据中没有这项记录";

}  // namespace netrouse

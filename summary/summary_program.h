// netrouse-summary from its arguments to its exit status: many machines'
// `netrouse --json` documents into one table. The system is reached only
// through the seams.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "sys/directory.h"
#include "sys/file.h"
#include "sys/regular_file.h"

namespace netrouse {

struct SummarySystem {
  std::function<bool(const std::string&)> isFolder;
  std::function<tl::expected<std::vector<FolderEntry>, std::string>(const std::string&)> listFolder;
  std::function<tl::expected<std::string, ReadError>(const std::string&, std::size_t)> readFile;
  // A new file for --html (an existing one is never overwritten).
  std::function<tl::expected<std::unique_ptr<OutputFile>, OpenFailure>(const std::string&)> createFile;
  // Removes the page a failed write left (no partial page looks whole).
  std::function<bool(const std::string&)> removeFile;
  // A file that is saved evidence (netrouse --save-evidence) rather than a
  // report: the document its replay gives, or why it cannot be replayed;
  // nothing for any other file. Absent: evidence is not read.
  std::function<std::optional<tl::expected<std::string, std::string>>(const std::string& path, std::string_view text)>
      replayEvidence;
  // Standard output: "" when all of the text was written, else why not.
  std::function<std::string(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// A document larger than this is no report of one machine.
inline constexpr std::size_t kMaxDocumentBytes = 64 << 20;

// netrouse-summary's exit statuses (its usage and the README's table).
struct SummaryExit {
  static constexpr int AllReports = 0;        // every file was a report
  static constexpr int SomeUnusable = 1;      // some file could not be used (each is listed; the table holds the rest)
  static constexpr int UsageError = 2;        // the command line
  static constexpr int NothingSummed = 3;     // no file was found, or the --html page could not be written
  static constexpr int ReportNotWritten = 4;  // standard output did not take the table whole
};

// One of SummaryExit's statuses.
int runSummary(const std::vector<std::string>& args, const SummarySystem& system);

std::string summaryUsage();

}  // namespace netrouse

// netrouse-summary from its arguments to its exit status: many machines'
// `netrouse --json` documents into one table. The system is reached only
// through the seams.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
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
  // Standard output: "" when all of the text was written, else why not.
  std::function<std::string(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// A document larger than this is no report of one machine.
inline constexpr std::size_t kMaxDocumentBytes = 64 << 20;

// 0 every file was a report; 1 some file could not be used (each is
// listed, and the table holds the rest); 2 a command-line error; 3 no file
// was found, or the --html file could not be written; 4 the table could
// not be written whole to standard output.
int runSummary(const std::vector<std::string>& args, const SummarySystem& system);

std::string summaryUsage();

}  // namespace netrouse

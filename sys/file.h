// A file the program writes on request (the listener's --output): created
// new, or appended to; the bytes go as they are (UTF-8, no byte-order mark).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace netrouse {

class OutputFile {
 public:
  // Without `append` an existing file is an error, never overwritten.
  static tl::expected<std::unique_ptr<OutputFile>, std::string> open(const std::string& path,
                                                                     bool append);
  virtual ~OutputFile() = default;
  // Write errors are kept for later; nothing stops the run for them.
  virtual void write(std::string_view text) = 0;
  // The first write error, if any.
  virtual std::string error() const = 0;
};

}  // namespace netrouse

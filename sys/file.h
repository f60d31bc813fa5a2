// A file the program writes on request (the listener's --output): created
// new, or appended to; the bytes go as they are (UTF-8, no byte-order mark).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "sys/console.h"

namespace netrouse {

struct OpenFailure {
  bool exists = false;  // the file is there and appending was not asked for
  std::string text;     // the system's words
};

class OutputFile {
 public:
  // Without `append` an existing file is an error, never overwritten. A
  // new file is readable by its owner alone (it may hold SecureOn
  // passwords). Appending to a file whose last byte is no line feed starts
  // a new line first. A FIFO with no reader yet is waited for until
  // `giveUp` says so (the run's timeout, an interrupt), never longer.
  static tl::expected<std::unique_ptr<OutputFile>, OpenFailure> open(const std::string& path, bool append,
                                                                     const std::function<bool()>& giveUp);
  virtual ~OutputFile() = default;
  // False when not all of the text was written (a full disk, a reader that
  // went away, an interrupt while it stalls); error() then says why, and
  // nothing more is written.
  virtual bool write(std::string_view text) = 0;
  virtual std::string error() const = 0;
  // From then on a write that the reader does not take (a FIFO) gives up
  // at `giveUpAt` (where the system can tell; a regular file always takes).
  void giveUpWritesAt(WriteDeadline giveUpAt) { giveUpAt_ = giveUpAt; }

 protected:
  WriteDeadline giveUpAt_;
};

// Removes a file this program created and could not finish writing, so
// that no partial file is left looking whole; false when it could not.
bool removeFile(const std::string& path);

}  // namespace netrouse

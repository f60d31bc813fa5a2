#include "sys/console.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "sys/interrupt.h"
#include "sys/wide.h"

namespace netrouse {
namespace {

// The bytes as they are, to a file or pipe: the reason when not all were
// written, "" when they were.
std::string writeFileAll(HANDLE h, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return systemMessage(GetLastError());
    p += written;
    left -= written;
  }
  return "";
}

// A pipe whose reader stalls holds WriteFile for good, and a pipe cannot
// be asked how much it takes: with a deadline the write runs on a thread
// of its own, which the caller stops waiting for at the deadline or an
// interrupt. A write given up is asked to cancel (CancelSynchronousIo);
// where it stays blocked, the thread ends with the process, and nothing
// more is written to the pipe.
class PipeWriter {
 public:
  explicit PipeWriter(HANDLE h) : h_(h) {}

  // A piece at a time: past the deadline a reader that takes each piece
  // within kStalledReader is still waited for.
  std::string write(std::string_view text, std::chrono::steady_clock::time_point giveUpAt) {
    if (!given_.empty()) return given_;
    if (!start()) return writeFileAll(h_, text);
    while (!text.empty()) {
      const std::size_t piece = std::min<std::size_t>(text.size(), 4096);
      text_.assign(text.data(), piece);
      text.remove_prefix(piece);
      SetEvent(go_);
      const auto stalledAt = std::max(giveUpAt, std::chrono::steady_clock::now() + kStalledReader);
      while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(stalledAt - std::chrono::steady_clock::now()).count();
        const DWORD wait = static_cast<DWORD>(std::clamp<long long>(left, 0, 200));
        if (WaitForSingleObject(done_, wait) == WAIT_OBJECT_0) break;
        if (interrupted()) given_ = kWriteInterrupted;
        else if (std::chrono::steady_clock::now() >= stalledAt) given_ = kWriteTimeUp;
        if (!given_.empty()) {
          CancelSynchronousIo(thread_);
          return given_;
        }
      }
      if (!error_.empty()) return error_;
    }
    return "";
  }

 private:
  bool start() {
    if (thread_) return true;
    go_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (go_ && done_) thread_ = CreateThread(nullptr, 0, &PipeWriter::run, this, 0, nullptr);
    return thread_ != nullptr;
  }
  static DWORD WINAPI run(void* self) {
    auto* w = static_cast<PipeWriter*>(self);
    while (WaitForSingleObject(w->go_, INFINITE) == WAIT_OBJECT_0) {
      w->error_ = writeFileAll(w->h_, w->text_);
      SetEvent(w->done_);
    }
    return 0;
  }

  HANDLE h_;
  HANDLE thread_ = nullptr, go_ = nullptr, done_ = nullptr;
  std::string text_, error_;
  std::string given_;  // why writing was given up; "" while it works
};

// The reason when not all of the text was written, "" when it was.
std::string writeHandle(DWORD which, std::string_view text, WriteDeadline giveUpAt = std::nullopt) {
  HANDLE h = GetStdHandle(which);
  if (text.empty()) return "";
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "";  // no standard output at all: nothing to lose
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    // A console shows the characters whatever its code page is.
    std::wstring wide = toWide(text);
    const wchar_t* p = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
      // Never split a surrogate pair between two writes.
      if (chunk < left && p[chunk - 1] >= 0xD800 && p[chunk - 1] <= 0xDBFF) --chunk;
      if (!WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0) return systemMessage(GetLastError());
      p += written;
      left -= written;
    }
    return "";
  }
  if (giveUpAt && which == STD_OUTPUT_HANDLE && GetFileType(h) == FILE_TYPE_PIPE) {
    // Never freed: a write given up may still hold its text when the
    // process ends.
    static PipeWriter* const stdoutWriter = new PipeWriter(GetStdHandle(STD_OUTPUT_HANDLE));
    return stdoutWriter->write(text, *giveUpAt);
  }
  return writeFileAll(h, text);
}

}  // namespace

void writeStdout(std::string_view text) { writeHandle(STD_OUTPUT_HANDLE, text); }
std::string writeStdoutReporting(std::string_view text, WriteDeadline giveUpAt) {
  return writeHandle(STD_OUTPUT_HANDLE, text, giveUpAt);
}
void reserveStandardDescriptors() {}
void writeStderr(std::string_view text) { writeHandle(STD_ERROR_HANDLE, text); }
bool stderrIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool consoleOfItsOwn() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) || !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    return false;  // redirected: a script or a shell reads the output
  }
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

bool waitForKey(std::chrono::seconds limit) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return false;
  FlushConsoleInputBuffer(in);  // keys pressed while the program ran do not count
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!interrupted()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // In short steps, so that an interrupt ends the wait.
    if (WaitForSingleObject(in, static_cast<DWORD>(std::min<std::int64_t>(left.count(), 200))) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(in, &record, 1, &read)) return false;
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
  }
  return false;
}

}  // namespace netrouse

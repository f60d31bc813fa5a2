// Winsock started for as long as its owner lives (WSAStartup counts, so
// each socket user may hold one). Windows only, included by the
// `_windows.cpp` files that open sockets.
#pragma once

#include <winsock2.h>

namespace netrouse {

class Winsock {
 public:
  Winsock() { ok_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
  ~Winsock() {
    if (ok_) WSACleanup();
  }
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;
  bool ok() const { return ok_; }

 private:
  WSADATA data_{};
  bool ok_ = false;
};

}  // namespace netrouse

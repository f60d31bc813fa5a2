/*
 * Pings one IPv4 address through the Windows ICMP functions, which are looked up by name at run
 * time. openEchoProbe gathers the four functions, an ICMP handle and an event, and passes them to
 * an IcmpEcho, which closes both handles when destroyed. request() starts an echo without waiting
 * for it, and answered() polls the event. The two share pending_ and the reply buffer: until
 * answered() has seen an echo end, further calls of request() succeed without sending.
 */
#include "sys/echo_probe.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cstring>
#include <vector>

#include "sys/wide.h"

namespace netrouse {
namespace {

using CreateFn = decltype(&IcmpCreateFile);
using CloseFn = decltype(&IcmpCloseHandle);
using SendFn = decltype(&IcmpSendEcho2);
using ParseFn = decltype(&IcmpParseReplies);

// One request in flight at a time: IcmpSendEcho2 signals the event when
// the reply or the timeout comes, and a new request waits until then.
class IcmpEcho : public EchoProbe {
 public:
  // Takes over both handles. The reply buffer holds one reply structure and 64 spare bytes, enough
  // for the 8 bytes of echoed data.
  IcmpEcho(HANDLE icmp, HANDLE event, CloseFn close, SendFn send, ParseFn parse, const std::array<std::uint8_t, 4>& target)
      : icmp_(icmp), event_(event), close_(close), send_(send), parse_(parse), target_(target),
        reply_(sizeof(ICMP_ECHO_REPLY) + 64) {}
  ~IcmpEcho() override {
    close_(icmp_);  // cancels a request in flight before its buffer goes
    CloseHandle(event_);
  }
  IcmpEcho(const IcmpEcho&) = delete;
  IcmpEcho& operator=(const IcmpEcho&) = delete;

  tl::expected<void, std::string> request() override {
    if (pending_) return {};
    // The event is manual-reset and stays signalled after the last echo; left so, answered() could
    // read the buffer too early.
    ResetEvent(event_);
    IPAddr to;
    std::memcpy(&to, target_.data(), 4);
    char data[] = "netrouse";
    const DWORD n = send_(icmp_, event_, nullptr, nullptr, to, data, sizeof data - 1, nullptr, reply_.data(),
                          static_cast<DWORD>(reply_.size()), 1000);
    // With an event given, 0 together with ERROR_IO_PENDING is the normal start.
    if (n == 0 && GetLastError() != ERROR_IO_PENDING) return tl::unexpected(systemMessage(GetLastError()));
    pending_ = true;
    return {};
  }

  bool answered() override {
    if (!pending_ || WaitForSingleObject(event_, 0) != WAIT_OBJECT_0) return false;
    // Cleared before the reply is judged, so a timeout also lets the next request() send.
    pending_ = false;
    if (parse_(reply_.data(), static_cast<DWORD>(reply_.size())) == 0) return false;
    const auto* r = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply_.data());
    // A router's error message also arrives as a reply, so status and sender must both match.
    return r->Status == IP_SUCCESS && std::memcmp(&r->Address, target_.data(), 4) == 0;
  }

 private:
  HANDLE icmp_;
  HANDLE event_;
  CloseFn close_;
  SendFn send_;
  ParseFn parse_;
  std::array<std::uint8_t, 4> target_;
  std::vector<unsigned char> reply_;
  bool pending_ = false;
};

}  // namespace

tl::expected<std::unique_ptr<EchoProbe>, std::string> openEchoProbe(const std::array<std::uint8_t, 4>& target) {
  const auto create = reinterpret_cast<CreateFn>(iphlpapiFunction("IcmpCreateFile"));
  const auto close = reinterpret_cast<CloseFn>(iphlpapiFunction("IcmpCloseHandle"));
  const auto send = reinterpret_cast<SendFn>(iphlpapiFunction("IcmpSendEcho2"));
  const auto parse = reinterpret_cast<ParseFn>(iphlpapiFunction("IcmpParseReplies"));
  if (!create || !close || !send || !parse) return tl::unexpected(systemMessage(GetLastError()));
  const HANDLE icmp = create();
  if (icmp == INVALID_HANDLE_VALUE) return tl::unexpected(systemMessage(GetLastError()));
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) {
    // Kept first, because close() may overwrite the last error.
    const DWORD error = GetLastError();
    close(icmp);
    return tl::unexpected(systemMessage(error));
  }
  return std::make_unique<IcmpEcho>(icmp, event, close, send, parse, target);
}

}  // namespace netrouse

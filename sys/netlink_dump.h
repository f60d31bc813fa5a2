// Linux: reading the answer to a netlink dump, one datagram at a time,
// apart from the socket it came from.
#pragma once

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace netrouse {

// Where a dump's answer stands after the datagrams read so far.
struct DumpProgress {
  bool done = false;         // NLMSG_DONE, or an error, arrived
  bool interrupted = false;  // a message carried NLM_F_DUMP_INTR: the table changed meanwhile
  std::string error;         // the kernel's or the reader's error; empty when none
};

// Reads one datagram: each message of the request `sequence` that is not
// NLMSG_DONE or NLMSG_ERROR goes to `each`; messages of other requests are
// passed over, and a malformed one ends the datagram.
void readDumpDatagram(const char* data, std::size_t size, std::uint32_t sequence, DumpProgress& progress,
                      const std::function<void(const nlmsghdr&)>& each);

}  // namespace netrouse

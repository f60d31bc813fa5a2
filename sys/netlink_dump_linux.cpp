#include "sys/netlink_dump.h"
#include "sys/errno_text_posix.h"

#include <cstring>

namespace netrouse {

void readDumpDatagram(const char* data, std::size_t size, std::uint32_t sequence, DumpProgress& progress,
                      const std::function<void(const nlmsghdr&)>& each) {
  for (std::size_t at = 0; at + sizeof(nlmsghdr) <= size && !progress.done;) {
    const auto* h = reinterpret_cast<const nlmsghdr*>(data + at);
    if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > size - at) return;  // malformed
    at += NLMSG_ALIGN(h->nlmsg_len);
    if (h->nlmsg_seq != sequence) continue;
    // The kernel marks the messages, NLMSG_DONE included, of a dump whose
    // table changed while it was sent: entries may be missing or twice.
    if (h->nlmsg_flags & NLM_F_DUMP_INTR) progress.interrupted = true;
    if (h->nlmsg_type == NLMSG_DONE) {
      progress.done = true;
    } else if (h->nlmsg_type == NLMSG_ERROR) {
      progress.done = true;
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
        progress.error = "netlink: short error message";
      } else if (const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h)); e->error != 0) {
        progress.error = std::string("netlink: ") + errnoText(-e->error);
      }
    } else {
      each(*h);
    }
  }
}

}  // namespace netrouse

#include "sys/rtnetlink.h"

#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace netrouse {
namespace {

constexpr std::uint32_t kSequence = 1;

class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (fd_ < 0) return;
    // The kernel answers at once; a bound on the wait keeps a broken
    // kernel from hanging the run.
    timeval limit{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
  }
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string errnoText(const char* step, int error) {
  return std::string(step) + ": " + std::strerror(error);
}

// Sends one request and hands every answering message to `each` until
// the answer ends: NLMSG_DONE for a dump, the first message otherwise.
// Only messages from the kernel with the request's sequence count.
tl::expected<void, std::string> exchange(const void* request, std::size_t length, bool dump,
                                         const std::function<void(const nlmsghdr&)>& each) {
  NetlinkSocket sock;
  if (sock.fd() < 0) return tl::unexpected(errnoText("netlink socket", errno));
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(sock.fd(), request, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return tl::unexpected(errnoText("netlink send", errno));
  }
  alignas(nlmsghdr) static thread_local char buffer[64 * 1024];
  for (;;) {
    sockaddr_nl from{};
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const ssize_t n = recvmsg(sock.fd(), &msg, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(errnoText("netlink receive", errno));
    }
    if (msg.msg_flags & MSG_TRUNC) return tl::unexpected(std::string("netlink receive: message truncated"));
    if (from.nl_pid != 0) continue;  // not from the kernel
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != kSequence) continue;
      if (h->nlmsg_type == NLMSG_DONE) return {};
      if (h->nlmsg_type == NLMSG_ERROR) {
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
          return tl::unexpected(std::string("netlink: short error message"));
        }
        const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
        if (e->error == 0) return {};
        return tl::unexpected(errnoText("netlink", -e->error));
      }
      each(*h);
      if (!dump) return {};
    }
  }
}

// Walks a run of attributes, or the attributes nested in one.
void forEachAttribute(const void* data, int length,
                      const std::function<void(const rtattr&)>& each) {
  for (auto* a = static_cast<const rtattr*>(data); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
    each(*a);
  }
}
void forEachAttribute(const rtattr& nest, const std::function<void(const rtattr&)>& each) {
  forEachAttribute(RTA_DATA(&nest), static_cast<int>(RTA_PAYLOAD(&nest)), each);
}

std::string attributeText(const rtattr& a) {
  const auto* p = static_cast<const char*>(RTA_DATA(&a));
  return std::string(p, strnlen(p, RTA_PAYLOAD(&a)));
}

}  // namespace

tl::expected<LinkDetails, std::string> linkDetails(const std::string& interfaceName) {
  if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) {
    return tl::unexpected(std::string("invalid interface name"));
  }
  struct {
    nlmsghdr header;
    ifinfomsg info;
    char attributes[RTA_SPACE(IFNAMSIZ)];
  } request{};
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = kSequence;
  request.info.ifi_family = AF_UNSPEC;
  auto* name = reinterpret_cast<rtattr*>(request.attributes);
  name->rta_type = IFLA_IFNAME;
  name->rta_len = RTA_LENGTH(interfaceName.size() + 1);
  std::memcpy(RTA_DATA(name), interfaceName.c_str(), interfaceName.size() + 1);
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_ALIGN(name->rta_len);

  LinkDetails details;
  bool answered = false;
  auto done = exchange(&request, request.header.nlmsg_len, false, [&](const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWLINK || h.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
    answered = true;
    int parentIndex = 0;
    bool otherNamespace = false;
    forEachAttribute(IFLA_RTA(NLMSG_DATA(&h)), static_cast<int>(IFLA_PAYLOAD(&h)), [&](const rtattr& a) {
      if (a.rta_type == IFLA_LINK && RTA_PAYLOAD(&a) >= sizeof(std::uint32_t)) {
        std::memcpy(&parentIndex, RTA_DATA(&a), sizeof(std::uint32_t));
      } else if (a.rta_type == IFLA_LINK_NETNSID) {
        otherNamespace = true;  // the index names a link of another namespace
      } else if (a.rta_type == IFLA_LINKINFO) {
        forEachAttribute(a, [&](const rtattr& info) {
          if (info.rta_type == IFLA_INFO_KIND) details.kind = attributeText(info);
          if (info.rta_type == IFLA_INFO_DATA) {
            forEachAttribute(info, [&](const rtattr& data) {
              if (data.rta_type == IFLA_VLAN_ID && RTA_PAYLOAD(&data) >= sizeof(std::uint16_t)) {
                std::uint16_t id;
                std::memcpy(&id, RTA_DATA(&data), sizeof id);
                details.vlanID = id;
              }
            });
          }
        });
      }
    });
    if (details.kind != "vlan") details.vlanID.reset();  // IFLA_VLAN_ID means other things elsewhere
    char parent[IF_NAMESIZE] = {};
    if (details.kind == "vlan" && parentIndex > 0 && !otherNamespace &&
        if_indextoname(static_cast<unsigned>(parentIndex), parent)) {
      details.parent = parent;
    }
  });
  if (!done) return tl::unexpected(done.error());
  if (!answered) return tl::unexpected(std::string("netlink: no answer for the link"));
  return details;
}

tl::expected<std::vector<NeighborEntry>, std::string> ipv4Neighbors() {
  struct {
    nlmsghdr header;
    ndmsg neighbor;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
  request.header.nlmsg_type = RTM_GETNEIGH;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = kSequence;
  request.neighbor.ndm_family = AF_INET;

  std::vector<NeighborEntry> entries;
  auto done = exchange(&request, request.header.nlmsg_len, true, [&](const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWNEIGH || h.nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return;
    const auto* nd = static_cast<const ndmsg*>(NLMSG_DATA(&h));
    if (nd->ndm_family != AF_INET) return;
    NeighborEntry e;
    e.interfaceIndex = nd->ndm_ifindex;
    e.state = nd->ndm_state;
    const int length = static_cast<int>(h.nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    forEachAttribute(reinterpret_cast<const char*>(nd) + NLMSG_ALIGN(sizeof(ndmsg)), length,
                     [&](const rtattr& a) {
                       const auto* p = static_cast<const std::uint8_t*>(RTA_DATA(&a));
                       if (a.rta_type == NDA_DST && RTA_PAYLOAD(&a) == 4) e.address.assign(p, p + 4);
                       if (a.rta_type == NDA_LLADDR) e.linkAddress.assign(p, p + RTA_PAYLOAD(&a));
                     });
    if (e.address.size() == 4) entries.push_back(std::move(e));
  });
  if (!done) return tl::unexpected(done.error());
  return entries;
}

}  // namespace netrouse

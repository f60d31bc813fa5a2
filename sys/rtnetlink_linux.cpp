#include "sys/rtnetlink.h"
#include "sys/errno_text_posix.h"
#include "sys/route_lookup.h"

#include "sys/netlink_dump.h"

#include <linux/if_addr.h>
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
#include <mutex>
#include <vector>

namespace netrouse {
namespace {

// The process's rtnetlink socket, opened at the first request and kept:
// a socket per request costs more than the request.
int routeSocket() {
  static const int fd = [] {
    const int s = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (s < 0) return s;
    // The kernel answers at once; a bound on the wait keeps a broken
    // kernel from hanging the run.
    timeval limit{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Filtered dumps (an address dump for one interface) where the kernel
    // can; older kernels send everything, and the reader filters.
    const int on = 1;
    setsockopt(s, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
    return s;
  }();
  return fd;
}

std::string stepError(const char* step, int error) {
  return std::string(step) + ": " + errnoText(error);
}

// Sends one dump request and hands every answering message to `each`
// until NLMSG_DONE; returns whether the kernel marked the dump as
// interrupted. Only messages from the kernel with this request's sequence
// number count; leftovers of an earlier request are passed over.
tl::expected<bool, std::string> exchange(nlmsghdr& request, const std::function<void(const nlmsghdr&)>& each) {
  // One exchange at a time on the shared socket: the relay wakes on
  // threads of their own, and two exchanges at once would each read the
  // other's answers (passed over for their sequence number) and wait out
  // the timeout for their own.
  static std::mutex one;
  const std::lock_guard<std::mutex> hold(one);
  static std::uint32_t sequence = 0;
  const int fd = routeSocket();
  if (fd < 0) return tl::unexpected(stepError("netlink socket", errno));
  request.nlmsg_seq = ++sequence;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, request.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return tl::unexpected(stepError("netlink send", errno));
  }
  alignas(nlmsghdr) static char buffer[64 * 1024];
  DumpProgress progress;
  while (!progress.done) {
    sockaddr_nl from{};
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const ssize_t n = recvmsg(fd, &msg, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(stepError("netlink receive", errno));
    }
    if (msg.msg_flags & MSG_TRUNC) return tl::unexpected(std::string("netlink receive: message truncated"));
    if (from.nl_pid != 0) continue;  // not from the kernel
    readDumpDatagram(buffer, static_cast<std::size_t>(n), request.nlmsg_seq, progress, each);
  }
  if (!progress.error.empty()) return tl::unexpected(progress.error);
  return progress.interrupted;
}

// Walks a run of attributes, or the attributes nested in one; stops at
// the first attribute that does not fit.
void forEachAttribute(const void* data, std::size_t length, const std::function<void(const rtattr&)>& each) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t at = 0; at + sizeof(rtattr) <= length;) {
    const auto* a = reinterpret_cast<const rtattr*>(bytes + at);
    if (a->rta_len < sizeof(rtattr) || a->rta_len > length - at) return;
    each(*a);
    at += RTA_ALIGN(a->rta_len);
  }
}
void forEachAttribute(const rtattr& nest, const std::function<void(const rtattr&)>& each) {
  forEachAttribute(RTA_DATA(&nest), RTA_PAYLOAD(&nest), each);
}

// The attributes after a message's fixed header of `header` bytes.
void forEachAttribute(const nlmsghdr& h, std::size_t header, const std::function<void(const rtattr&)>& each) {
  const std::size_t start = NLMSG_LENGTH(NLMSG_ALIGN(header));
  if (h.nlmsg_len < start) return;
  forEachAttribute(reinterpret_cast<const char*>(&h) + start, h.nlmsg_len - start, each);
}

// How often a dump is asked for while the kernel reports it interrupted.
constexpr int kDumpAttempts = 3;

// Dumps one kind of object: a request of `type` with the fixed header
// `query`; each answer of type `answer` goes to `each` with its own fixed
// header, which the kernel sends before the attributes.
template <typename Header>
tl::expected<void, std::string> dump(std::uint16_t type, const Header& query, std::uint16_t answer,
                                     const std::function<void(const nlmsghdr&, const Header&)>& each) {
  struct {
    nlmsghdr header;
    Header body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Header));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.body = query;
  // A dump that a change of the table interrupted is asked again; its
  // answers are kept apart until one comes through whole.
  for (int attempt = 1;; ++attempt) {
    std::vector<std::vector<char>> answers;
    auto interrupted = exchange(request.header, [&](const nlmsghdr& h) {
      if (h.nlmsg_type != answer || h.nlmsg_len < NLMSG_LENGTH(sizeof(Header))) return;
      const auto* bytes = reinterpret_cast<const char*>(&h);
      answers.emplace_back(bytes, bytes + h.nlmsg_len);
    });
    if (!interrupted) return tl::unexpected(interrupted.error());
    if (*interrupted && attempt < kDumpAttempts) continue;
    if (*interrupted) return tl::unexpected(std::string("netlink: the table kept changing during the dump"));
    for (const auto& a : answers) {
      const auto* h = reinterpret_cast<const nlmsghdr*>(a.data());
      each(*h, *static_cast<const Header*>(NLMSG_DATA(h)));
    }
    return {};
  }
}

std::string attributeText(const rtattr& a) {
  const auto* p = static_cast<const char*>(RTA_DATA(&a));
  return std::string(p, strnlen(p, RTA_PAYLOAD(&a)));
}

}  // namespace

tl::expected<std::map<std::string, LinkDetails>, std::string> allLinkDetails() {
  struct Row {
    std::string name;
    LinkDetails details;
    int parentIndex = 0;
    bool parentElsewhere = false;  // the parent index is another namespace's
  };
  std::map<int, Row> rows;
  ifinfomsg query{};
  query.ifi_family = AF_UNSPEC;
  auto done = dump<ifinfomsg>(RTM_GETLINK, query, RTM_NEWLINK, [&](const nlmsghdr& h, const ifinfomsg& info) {
    Row row;
    forEachAttribute(h, sizeof(ifinfomsg), [&](const rtattr& a) {
      if (a.rta_type == IFLA_IFNAME) {
        row.name = attributeText(a);
      } else if (a.rta_type == IFLA_LINK && RTA_PAYLOAD(&a) >= sizeof(std::uint32_t)) {
        std::memcpy(&row.parentIndex, RTA_DATA(&a), sizeof(std::uint32_t));
      } else if (a.rta_type == IFLA_LINK_NETNSID) {
        row.parentElsewhere = true;
      } else if (a.rta_type == IFLA_LINKINFO) {
        forEachAttribute(a, [&](const rtattr& nested) {
          if (nested.rta_type == IFLA_INFO_KIND) row.details.kind = attributeText(nested);
          if (nested.rta_type == IFLA_INFO_DATA) {
            forEachAttribute(nested, [&](const rtattr& data) {
              if (data.rta_type == IFLA_VLAN_ID && RTA_PAYLOAD(&data) >= sizeof(std::uint16_t)) {
                std::uint16_t id;
                std::memcpy(&id, RTA_DATA(&data), sizeof id);
                row.details.vlanID = id;
              }
            });
          }
        });
      }
    });
    // IFLA_VLAN_ID means other things in other kinds' data.
    if (row.details.kind != "vlan") row.details.vlanID.reset();
    row.details.index = info.ifi_index;
    row.details.hardwareType = info.ifi_type;
    if (!row.name.empty()) rows[info.ifi_index] = std::move(row);
  });
  if (!done) return tl::unexpected(done.error());
  std::map<std::string, LinkDetails> links;
  for (auto& [index, row] : rows) {
    if (row.details.kind == "vlan" && !row.parentElsewhere) {
      auto parent = rows.find(row.parentIndex);
      if (parent != rows.end()) row.details.parent = parent->second.name;
    }
    links.emplace(row.name, std::move(row.details));
  }
  return links;
}

tl::expected<std::vector<AddressEntry>, std::string> interfaceAddressEntries(int interfaceIndex) {
  ifaddrmsg query{};
  query.ifa_family = AF_UNSPEC;
  query.ifa_index = static_cast<std::uint32_t>(interfaceIndex);
  std::vector<AddressEntry> entries;
  auto done = dump<ifaddrmsg>(RTM_GETADDR, query, RTM_NEWADDR, [&](const nlmsghdr& h, const ifaddrmsg& ifa) {
    if (static_cast<int>(ifa.ifa_index) != interfaceIndex) return;
    const std::size_t size = ifa.ifa_family == AF_INET ? 4 : ifa.ifa_family == AF_INET6 ? 16 : 0;
    if (size == 0 || ifa.ifa_prefixlen > size * 8) return;
    std::vector<std::uint8_t> address, local;
    forEachAttribute(h, sizeof(ifaddrmsg), [&](const rtattr& a) {
      if (RTA_PAYLOAD(&a) != size) return;
      const auto* p = static_cast<const std::uint8_t*>(RTA_DATA(&a));
      if (a.rta_type == IFA_ADDRESS) address.assign(p, p + size);
      if (a.rta_type == IFA_LOCAL) local.assign(p, p + size);
    });
    // On a point-to-point link IFA_ADDRESS is the peer's; the own address
    // is IFA_LOCAL, as getifaddrs reports it.
    AddressEntry e;
    e.kind = AddressEntry::Kind::Prefixed;
    e.ip = local.empty() ? address : local;
    if (e.ip.empty()) return;
    e.mask.assign(size, 0);
    for (unsigned bit = 0; bit < ifa.ifa_prefixlen; ++bit) {
      e.mask[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    }
    entries.push_back(std::move(e));
  });
  if (!done) return tl::unexpected(done.error());
  return entries;
}

tl::expected<std::vector<NeighborEntry>, std::string> ipv4Neighbors() {
  ndmsg query{};
  query.ndm_family = AF_INET;
  std::vector<NeighborEntry> entries;
  auto done = dump<ndmsg>(RTM_GETNEIGH, query, RTM_NEWNEIGH, [&](const nlmsghdr& h, const ndmsg& nd) {
    if (nd.ndm_family != AF_INET) return;
    NeighborEntry e;
    e.interfaceIndex = nd.ndm_ifindex;
    e.state = nd.ndm_state;
    forEachAttribute(h, sizeof(ndmsg), [&](const rtattr& a) {
      const auto* p = static_cast<const std::uint8_t*>(RTA_DATA(&a));
      if (a.rta_type == NDA_DST && RTA_PAYLOAD(&a) == 4) e.address.assign(p, p + 4);
      if (a.rta_type == NDA_LLADDR) e.linkAddress.assign(p, p + RTA_PAYLOAD(&a));
    });
    if (e.address.size() == 4) entries.push_back(std::move(e));
  });
  if (!done) return tl::unexpected(done.error());
  return entries;
}

tl::expected<RouteChoice, std::string> routeTo(const std::array<std::uint8_t, 4>& destination) {
  struct {
    nlmsghdr header;
    rtmsg body;
    rtattr dstHeader;
    std::array<std::uint8_t, 4> dst;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETROUTE;
  // One answer, then the acknowledgement that ends the exchange.
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
  request.body.rtm_family = AF_INET;
  request.body.rtm_dst_len = 32;
  request.dstHeader.rta_len = RTA_LENGTH(4);
  request.dstHeader.rta_type = RTA_DST;
  request.dst = destination;
  std::optional<RouteChoice> found;
  auto done = exchange(request.header, [&](const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
    RouteChoice r;
    forEachAttribute(h, sizeof(rtmsg), [&](const rtattr& a) {
      const auto* p = static_cast<const std::uint8_t*>(RTA_DATA(&a));
      std::array<std::uint8_t, 4> address{};
      if (RTA_PAYLOAD(&a) == 4) std::memcpy(address.data(), p, 4);
      if (a.rta_type == RTA_OIF && RTA_PAYLOAD(&a) >= sizeof(int)) std::memcpy(&r.interfaceIndex, p, sizeof(int));
      if (a.rta_type == RTA_PREFSRC && RTA_PAYLOAD(&a) == 4) r.source = address;
      if (a.rta_type == RTA_GATEWAY && RTA_PAYLOAD(&a) == 4) r.gateway = address;
    });
    found = r;
  });
  if (!done) return tl::unexpected(done.error());
  if (!found || found->interfaceIndex == 0) return tl::unexpected(std::string("netlink: no route"));
  return *found;
}

}  // namespace netrouse

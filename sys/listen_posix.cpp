#include "sys/listen.h"
#include "sys/errno_text_posix.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/sock_diag.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace netrouse {
namespace {

constexpr int kReceiveBuffer = 8 << 20;  // room for a burst of packets

ListenProblem::Kind kindOf(int error) {
  switch (error) {
    case EADDRINUSE: return ListenProblem::Kind::InUse;
    case EACCES:
    case EPERM: return ListenProblem::Kind::Permission;
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT: return ListenProblem::Kind::Unsupported;
    default: return ListenProblem::Kind::Other;
  }
}

std::string interfaceName(unsigned index) {
  char name[IF_NAMESIZE + 1] = {};
  return index != 0 && if_indextoname(index, name) ? std::string(name) : std::string();
}

// A large receive buffer: beyond the system's limit where we may (root).
void receiveBuffer(int fd) {
  const int size = kReceiveBuffer;
#if defined(SO_RCVBUFFORCE)
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0) return;
#endif
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Each datagram then carries the kernel's count of the socket's drops.
void countDrops(int fd) {
#if defined(SO_RXQ_OVFL)
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
#else
  (void)fd;
#endif
}

struct Socket {
  enum class Kind { Udp4, Udp6, Raw } kind;
  int fd;
  std::uint16_t port;
  std::uint32_t dropped = 0;  // the kernel's count for this socket, as last reported
};

// Six 0xFF bytes in a row: what every magic packet holds.
bool hasSync(const std::uint8_t* p, std::size_t n) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    run = p[i] == 0xFF ? run + 1 : 0;
    if (run >= 6) return true;
  }
  return false;
}

class PosixSource : public PacketSource {
 public:
  explicit PosixSource(std::vector<Socket> sockets) : sockets_(std::move(sockets)) {
    for (const auto& s : sockets_) {
      if (s.kind == Socket::Kind::Udp4) udp4Ports_.insert(s.port);
      if (s.kind == Socket::Kind::Udp6) udp6Ports_.insert(s.port);
    }
  }
  ~PosixSource() override {
    for (const auto& s : sockets_) close(s.fd);
  }

  // The kernel's own drop counter of each socket, read whenever asked
  // (SO_MEMINFO): the count that SO_RXQ_OVFL attaches to a datagram is
  // only seen with a datagram queued after the drops, so a flood that
  // ends would leave it unseen. SO_RXQ_OVFL stands in on older kernels.
  std::optional<DropCounts> dropped() const override {
#if defined(SO_RXQ_OVFL) || (defined(__linux__) && defined(SO_MEMINFO))
    DropCounts total;
    for (const auto& s : sockets_) (s.kind == Socket::Kind::Raw ? total.frames : total.datagrams) += dropsOf(s);
    return total;
#else
    return std::nullopt;
#endif
  }

  std::vector<Arrival> receive(std::chrono::milliseconds wait) override {
    std::vector<pollfd> fds;
    for (const auto& s : sockets_) fds.push_back({s.fd, POLLIN, 0});
    std::vector<Arrival> out;
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (ready <= 0) return out;  // nothing, or interrupted
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      // Everything queued, but in bounded portions so an interrupt is seen.
      for (int n = 0; n < 4096; ++n) {
        if (!readOne(sockets_[i], out)) break;
      }
    }
    return out;
  }

 private:
  static std::uint64_t dropsOf(const Socket& s) {
    std::uint32_t drops = s.dropped;
#if defined(__linux__) && defined(SO_MEMINFO)
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    if (getsockopt(s.fd, SOL_SOCKET, SO_MEMINFO, info, &size) == 0 && size > SK_MEMINFO_DROPS * sizeof info[0]) {
      drops = std::max(drops, info[SK_MEMINFO_DROPS]);
    }
#endif
    return drops;
  }

  // False when nothing more is queued.
  bool readOne(Socket& s, std::vector<Arrival>& out) {
    std::uint8_t data[65536];
    sockaddr_storage from{};
    alignas(cmsghdr) char control[512];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(s.fd, &msg, MSG_DONTWAIT);
    if (got < 0) return errno == EINTR;
    const auto size = static_cast<std::size_t>(got);
#if defined(SO_RXQ_OVFL)
    // The drops so far, counted by the kernel for this socket.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
        std::uint32_t count = 0;
        std::memcpy(&count, CMSG_DATA(c), sizeof count);
        s.dropped = std::max(s.dropped, count);
      }
    }
#endif
    if (s.kind == Socket::Kind::Raw) {
      readFrame(data, size, msg, from, out);
      return true;
    }
    Arrival a;
    a.port = s.port;
    a.payload.assign(data, data + size);
    if (s.kind == Socket::Kind::Udp4) {
      a.transport = Arrival::Transport::Udp4;
      const auto* in = reinterpret_cast<const sockaddr_in*>(&from);
      a.source.assign(reinterpret_cast<const std::uint8_t*>(&in->sin_addr),
                      reinterpret_cast<const std::uint8_t*>(&in->sin_addr) + 4);
      a.sourcePort = ntohs(in->sin_port);
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          a.destination.assign(reinterpret_cast<const std::uint8_t*>(&info.ipi_addr),
                               reinterpret_cast<const std::uint8_t*>(&info.ipi_addr) + 4);
          a.interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
        }
      }
    } else {
      a.transport = Arrival::Transport::Udp6;
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&from);
      a.source.assign(in6->sin6_addr.s6_addr, in6->sin6_addr.s6_addr + 16);
      a.sourcePort = ntohs(in6->sin6_port);
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
          in6_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          a.destination.assign(info.ipi6_addr.s6_addr, info.ipi6_addr.s6_addr + 16);
          a.interfaceIndex = info.ipi6_ifindex;
        }
      }
    }
    a.interfaceName = interfaceName(a.interfaceIndex);
    out.push_back(std::move(a));
    return true;
  }

  void readFrame(const std::uint8_t* f, std::size_t n, msghdr& msg, const sockaddr_storage& from,
                 std::vector<Arrival>& out) {
#if defined(__linux__)
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(&from);
    if (ll->sll_pkttype == PACKET_OUTGOING || n < 14) return;  // what we send is not received
    Arrival a;
    a.transport = Arrival::Transport::Frame;
    a.otherHost = ll->sll_pkttype == PACKET_OTHERHOST;
    a.interfaceIndex = static_cast<unsigned>(ll->sll_ifindex);
    a.destinationMAC.assign(f, f + 6);
    a.sourceMAC.assign(f + 6, f + 12);
    std::vector<std::uint16_t> tags;  // outermost first
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_PACKET && c->cmsg_type == PACKET_AUXDATA) {
        tpacket_auxdata aux;
        std::memcpy(&aux, CMSG_DATA(c), sizeof aux);
        // The tag the card took off, as the kernel reports it: the outer one.
        if (aux.tp_status & TP_STATUS_VLAN_VALID) tags.push_back(aux.tp_vlan_tci & 0x0FFF);
      }
    }
    std::size_t at = 12;
    std::uint16_t type = static_cast<std::uint16_t>(f[at] << 8 | f[at + 1]);
    at += 2;
    // Tags still in the frame (QinQ: 0x88A8 or 0x8100 outside, 0x8100 inside).
    while ((type == 0x8100 || type == 0x88A8) && n >= at + 4 && tags.size() < 2) {
      tags.push_back(static_cast<std::uint16_t>((f[at] << 8 | f[at + 1]) & 0x0FFF));
      type = static_cast<std::uint16_t>(f[at + 2] << 8 | f[at + 3]);
      at += 4;
    }
    if (!tags.empty()) a.vlan = tags[0];
    if (tags.size() > 1) a.innerVlan = tags[1];
    a.etherType = type;
    const std::uint8_t* p = f + at;
    const std::size_t left = n - at;
    if (type == 0x0842) {
      a.payload.assign(p, p + left);
    } else if (type == 0x0800 && left >= 20 && (p[0] >> 4) == 4 && p[9] == 17) {
      const std::size_t header = static_cast<std::size_t>(p[0] & 0x0F) * 4;
      const bool laterFragment = ((p[6] & 0x1F) << 8 | p[7]) != 0;
      // The first fragment holds the UDP header and the start of the
      // payload; the listener matches it to the datagram the socket gets.
      a.firstFragment = !laterFragment && (p[6] & 0x20) != 0;
      const std::size_t total = std::min<std::size_t>(static_cast<std::size_t>(p[2] << 8 | p[3]), left);
      if (laterFragment || header < 20 || total < header + 8) return;
      a.transport = Arrival::Transport::Udp4;
      a.source.assign(p + 12, p + 16);
      a.destination.assign(p + 16, p + 20);
      if (!udpPayload(p + header, total - header, udp4Ports_, a)) return;
    } else if (type == 0x86DD && left >= 48 && (p[0] >> 4) == 6 && p[6] == 17) {
      a.transport = Arrival::Transport::Udp6;
      a.source.assign(p + 8, p + 24);
      a.destination.assign(p + 24, p + 40);
      if (!udpPayload(p + 40, left - 40, udp6Ports_, a)) return;
    } else {
      return;
    }
    a.interfaceName = interfaceName(a.interfaceIndex);
    a.masterName = masterOf(a.interfaceName);
    out.push_back(std::move(a));
#else
    (void)f, (void)n, (void)msg, (void)from, (void)out;
#endif
  }

  // A UDP datagram seen as a frame, only with a sync in it, so ordinary
  // traffic stays out. To a port a socket of ours listens on it is a raw
  // copy: the caller pairs it with what the socket got, and one that no
  // socket got reached the card but not the program.
  static bool udpPayload(const std::uint8_t* u, std::size_t n, const std::set<std::uint16_t>& ours,
                         Arrival& a) {
    a.sourcePort = static_cast<std::uint16_t>(u[0] << 8 | u[1]);
    a.port = static_cast<std::uint16_t>(u[2] << 8 | u[3]);
    const std::size_t length = static_cast<std::size_t>(u[4] << 8 | u[5]);
    if (length < 8) return false;
    a.rawCopy = ours.count(a.port) > 0;
    const std::size_t data = std::min(length, n) - 8;
    if (!hasSync(u + 8, data)) return false;
    a.payload.assign(u + 8, u + 8 + data);
    return true;
  }

  // The bridge or bond an interface is a port of (/sys/class/net/X/master),
  // looked up once per interface.
  std::string masterOf(const std::string& name) {
    if (name.empty()) return "";
    auto it = masters_.find(name);
    if (it != masters_.end()) return it->second;
    char target[256] = {};
    const std::string link = "/sys/class/net/" + name + "/master";
    const ssize_t got = readlink(link.c_str(), target, sizeof target - 1);
    std::string master;
    if (got > 0) {
      const std::string path(target, static_cast<std::size_t>(got));
      master = path.substr(path.find_last_of('/') + 1);
    }
    return masters_[name] = master;
  }

  std::vector<Socket> sockets_;
  std::set<std::uint16_t> udp4Ports_, udp6Ports_;
  std::map<std::string, std::string> masters_;
};

}  // namespace

const bool kRawFramesRefused = false;

OpenedSource openPacketSource(const std::vector<std::uint16_t>& ports, bool raw) {
  OpenedSource opened;
  std::vector<Socket> sockets;
  auto problem = [&](const std::string& name, std::uint16_t port, int error, bool v6) {
    opened.problems.push_back({name, port, kindOf(error), errnoText(error), v6});
  };
  const int on = 1;
  for (const std::uint16_t port : ports) {
    for (const bool v6 : {false, true}) {
      const std::string name = std::string(v6 ? "udp6 " : "udp4 ") + std::to_string(port);
      const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        problem(name, port, errno, v6);
        continue;
      }
      receiveBuffer(fd);
      countDrops(fd);
      int rc;
      if (v6) {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);  // IPv4 has its own socket
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        local.sin6_addr = in6addr_any;
        local.sin6_port = htons(port);
        rc = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
      } else {
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(port);
        rc = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
      }
      if (rc != 0) {
        problem(name, port, errno, v6);
        close(fd);
        continue;
      }
      sockets.push_back({v6 ? Socket::Kind::Udp6 : Socket::Kind::Udp4, fd, port});
      opened.listening.push_back(name);
    }
  }
  if (raw) {
#if defined(__linux__)
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) {
      problem("raw", 0, errno, false);
    } else {
      setsockopt(fd, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on);
      receiveBuffer(fd);
      countDrops(fd);
      sockets.push_back({Socket::Kind::Raw, fd, 0});
      opened.listening.push_back("raw");
    }
#else
    opened.problems.push_back({"raw", 0, ListenProblem::Kind::Unsupported, "本系统没有接收原始帧的套接字"});
#endif
  }
  if (!sockets.empty()) opened.source = std::make_unique<PosixSource>(std::move(sockets));
  return opened;
}

std::optional<std::string> udpPortOwner(std::uint16_t port, bool v6) {
  // /proc/net/udp or udp6: the socket's inode by its local port, then the
  // process other than this one that has that socket open.
  std::set<std::string> inodes;
  for (const char* table : {v6 ? "/proc/net/udp6" : "/proc/net/udp"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
          inode;
      const auto colon = local.rfind(':');
      if (colon == std::string::npos || inode.empty() || inode == "0") continue;
      if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
    }
  }
  if (inodes.empty()) return std::nullopt;
  DIR* proc = opendir("/proc");
  if (!proc) return std::nullopt;
  std::optional<std::string> owner;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (pid == std::to_string(getpid())) continue;
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      char target[128] = {};
      const std::string link = fdDir + "/" + fd->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string text(target, static_cast<std::size_t>(n));
      if (text.rfind("socket:[", 0) == 0 && inodes.count(text.substr(8, text.size() - 9))) {
        std::string name;
        std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
        owner = name + " (PID " + pid + ")";
        break;
      }
    }
    closedir(fds);
    if (owner) break;
  }
  closedir(proc);
  return owner;
}

}  // namespace netrouse

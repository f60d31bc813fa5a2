/*
 * Opens one non-blocking UDP socket per port and address family, waits on them together and turns
 * each datagram into an Arrival. openPacketSource starts Winsock and hands the sockets that opened
 * to a WindowsSource, which from then on owns both them and the Winsock reference. Its receive
 * polls, then drains each ready socket through readOne, which takes the sender from the message
 * name and the destination and interface from control messages. udpPortOwner stands apart: it
 * searches the system's UDP table and needs no open source.
 */
#include "sys/listen.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "sys/interrupt.h"
#include "sys/netif.h"
#include "sys/wide.h"

namespace netrouse {
namespace {

constexpr int kReceiveBuffer = 8 << 20;  // room for a burst of packets

// Codes not listed become Other; the system's message stored beside the kind keeps the detail.
ListenProblem::Kind kindOf(int error) {
  switch (error) {
    case WSAEADDRINUSE: return ListenProblem::Kind::InUse;
    case WSAEACCES: return ListenProblem::Kind::Permission;
    case WSAEAFNOSUPPORT:
    case WSAEPROTONOSUPPORT: return ListenProblem::Kind::Unsupported;
    default: return ListenProblem::Kind::Other;
  }
}

// WSARecvMsg is an extension function that has to be fetched at run time through a socket, so each
// socket carries the pointer obtained through it.
struct Socket {
  bool v6;
  SOCKET s;
  std::uint16_t port;
  LPFN_WSARECVMSG recvMsg;
};

// Create one only after a successful WSAStartup: the destructor gives that reference back.
class WindowsSource : public PacketSource {
 public:
  explicit WindowsSource(std::vector<Socket> sockets) : sockets_(std::move(sockets)) {}
  ~WindowsSource() override {
    // The sockets are closed first, while Winsock is still started.
    for (const auto& s : sockets_) closesocket(s.s);
    WSACleanup();
  }

  std::vector<Arrival> receive(std::chrono::milliseconds wait) override {
    std::vector<Arrival> out;
    std::vector<WSAPOLLFD> fds;
    for (const auto& s : sockets_) fds.push_back({s.s, POLLRDNORM, 0});
    // In short slices: a console event does not wake a wait on sockets.
    const auto until = std::chrono::steady_clock::now() + wait;
    // A wait of 500 ms becomes slices of about 200, 200 and 100 ms, so an interrupt is noticed
    // within roughly 200 ms. A wait of 0 still polls once. After an interrupt no revents are set,
    // so the loop below reads nothing.
    while (!interrupted()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      // The lower bound matters: a negative timeout would make WSAPoll wait without limit.
      const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, 200));
      const int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), slice);
      if (ready > 0) break;
      if (ready < 0 || left.count() <= 0) return out;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLRDNORM | POLLERR))) continue;
      // At most 4096 datagrams per socket and call, so a flood can't keep the caller from
      // regaining control; the rest stay queued for the next receive.
      for (int n = 0; n < 4096; ++n) {
        if (!readOne(sockets_[i], out)) break;
      }
    }
    return out;
  }

 private:
  // Appends one datagram to out. False ends the caller's drain loop, normally because the queue is
  // empty and the non-blocking call would have had to wait.
  bool readOne(const Socket& s, std::vector<Arrival>& out) {
    // UDP's 16-bit length field counts at most 65535 bytes, header included, so an ordinary
    // datagram fits.
    char data[65536];
    sockaddr_storage from{};
    alignas(WSACMSGHDR) char control[512];
    WSABUF buffer{sizeof data, data};
    WSAMSG msg{};
    msg.name = reinterpret_cast<LPSOCKADDR>(&from);
    msg.namelen = sizeof from;
    msg.lpBuffers = &buffer;
    msg.dwBufferCount = 1;
    msg.Control = WSABUF{sizeof control, control};
    DWORD got = 0;
    if (s.recvMsg(s.s, &msg, &got, nullptr, nullptr) == SOCKET_ERROR) {
      // A datagram larger than the buffer still counts, cut short.
      if (WSAGetLastError() != WSAEMSGSIZE) return false;
      got = sizeof data;
    }
    Arrival a;
    a.port = s.port;
    a.payload.assign(data, data + got);
    // Addresses are copied as they stand, in network byte order; only the port is converted.
    if (!s.v6) {
      a.transport = Arrival::Transport::Udp4;
      const auto* in = reinterpret_cast<const sockaddr_in*>(&from);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
      a.source.assign(b, b + 4);
      a.sourcePort = ntohs(in->sin_port);
    } else {
      a.transport = Arrival::Transport::Udp6;
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&from);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
      a.source.assign(b, b + 16);
      a.sourcePort = ntohs(in6->sin6_port);
    }
    // These options were switched on when the socket was opened. If no such message comes, the
    // destination stays empty and the interface index 0, which gives an empty name.
    for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c; c = WSA_CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        IN_PKTINFO info;
        std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&info.ipi_addr);
        a.destination.assign(b, b + 4);
        a.interfaceIndex = info.ipi_ifindex;
      } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
        IN6_PKTINFO info;
        std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&info.ipi6_addr);
        a.destination.assign(b, b + 16);
        a.interfaceIndex = info.ipi6_ifindex;
      }
    }
    a.interfaceName = nameOf(a.interfaceIndex);
    out.push_back(std::move(a));
    return true;
  }

  // The interface's friendly name, from the enumeration the report uses.
  std::string nameOf(unsigned index) {
    if (index == 0) return "";
    // An unknown index reloads the whole list, so an interface that appears later is still found.
    // Known names are kept as first read, until another unknown index causes a reload.
    if (!names_.count(index)) {
      if (auto list = listInterfaces()) {
        for (const auto& ifc : *list) names_[static_cast<unsigned>(ifc.index)] = ifc.name;
      }
    }
    auto it = names_.find(index);
    return it == names_.end() ? "" : it->second;
  }

  std::vector<Socket> sockets_;
  std::map<unsigned, std::string> names_;
};

}  // namespace

const bool kRawFramesRefused = true;

// Each port and family succeeds or fails by itself: if udp6 9 can't be bound, udp4 9 is still
// listened on and the failure goes into problems.
OpenedSource openPacketSource(const std::vector<std::uint16_t>& ports, bool raw) {
  OpenedSource opened;
  WSADATA wsa;
  // WSAStartup returns its error code directly, and a failed start needs no WSACleanup.
  if (const int rc = WSAStartup(MAKEWORD(2, 2), &wsa); rc != 0) {
    opened.problems.push_back({"udp", 0, ListenProblem::Kind::Other, systemMessage(rc)});
    return opened;
  }
  std::vector<Socket> sockets;
  auto problem = [&](const std::string& name, std::uint16_t port, int error, bool v6) {
    opened.problems.push_back({name, port, kindOf(error), systemMessage(static_cast<unsigned long>(error)), v6});
  };
  const DWORD on = 1;
  const int buffer = kReceiveBuffer;
  for (const std::uint16_t port : ports) {
    for (const bool v6 : {false, true}) {
      const std::string name = std::string(v6 ? "udp6 " : "udp4 ") + std::to_string(port);
      SOCKET s = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      if (s == INVALID_SOCKET) {
        problem(name, port, WSAGetLastError(), v6);
        continue;
      }
      const auto* flag = reinterpret_cast<const char*>(&on);
      // Asks for 8 MiB (8 << 20 = 8,388,608 bytes); a refusal is ignored and the socket keeps its
      // default size.
      setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
      // Another program's socket on the port makes ours fail, not share.
      setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, flag, sizeof on);
      int rc;
      if (v6) {
        // IPv4 traffic is left to the other socket, so both can hold the same port and this one
        // does not deliver IPv4-mapped addresses.
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, flag, sizeof on);
        // Makes each datagram carry its destination address and receiving interface, which readOne
        // looks for; IP_PKTINFO below does the same for IPv4.
        setsockopt(s, IPPROTO_IPV6, IPV6_PKTINFO, flag, sizeof on);
        sockaddr_in6 local{};
        local.sin6_family = AF_INET6;
        local.sin6_addr = in6addr_any;
        local.sin6_port = htons(port);
        rc = bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local);
      } else {
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, flag, sizeof on);
        setsockopt(s, IPPROTO_IP, IP_PKTINFO, flag, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(port);
        rc = bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local);
      }
      LPFN_WSARECVMSG recvMsg = nullptr;
      GUID id = WSAID_WSARECVMSG;
      DWORD bytes = 0;
      // Skipped when bind failed, so that bind's error is still the last one when the problem is
      // recorded.
      if (rc == 0 && WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg,
                              sizeof recvMsg, &bytes, nullptr, nullptr) != 0) {
        rc = SOCKET_ERROR;
      }
      u_long nonBlocking = 1;
      // readOne relies on this: on a blocking socket the drain loop would hang once the queue was
      // empty.
      if (rc == 0) rc = ioctlsocket(s, FIONBIO, &nonBlocking);
      if (rc != 0) {
        // The error is read before closesocket, which could overwrite it.
        problem(name, port, WSAGetLastError(), v6);
        closesocket(s);
        continue;
      }
      sockets.push_back({v6, s, port, recvMsg});
      opened.listening.push_back(name);
    }
  }
  if (raw) {
    opened.problems.push_back({"raw", 0, ListenProblem::Kind::Unsupported,
                               "Windows has no packet sockets; raw frames need a capture driver"});
  }
  // With no WindowsSource to do it later, the Winsock reference is released here; source stays
  // null.
  if (sockets.empty()) {
    WSACleanup();
    return opened;
  }
  opened.source = std::make_unique<WindowsSource>(std::move(sockets));
  return opened;
}

// Finds the first other process in the table that holds the port, then its program name. No match,
// or no readable table, gives nullopt.
std::optional<std::string> udpPortOwner(std::uint16_t port, bool v6) {
  using GetTable = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, UDP_TABLE_CLASS, ULONG);
  const auto getTable = reinterpret_cast<GetTable>(iphlpapiFunction("GetExtendedUdpTable"));
  std::optional<DWORD> pid;
  const DWORD self = GetCurrentProcessId();
  for (const ULONG family : {static_cast<ULONG>(v6 ? AF_INET6 : AF_INET)}) {
    if (!getTable || pid) break;
    DWORD size = 0;
    // The first call only learns the size needed. The 1024 spare bytes allow for sockets opened
    // before the second call, which would otherwise find the buffer too small.
    getTable(nullptr, &size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
    std::vector<unsigned char> table(size + 1024);
    size = static_cast<DWORD>(table.size());
    if (getTable(table.data(), &size, FALSE, family, UDP_TABLE_OWNER_PID, 0) != NO_ERROR) continue;
    if (family == AF_INET) {
      const auto* t = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(table.data());
      for (DWORD i = 0; i < t->dwNumEntries && !pid; ++i) {
        // The table keeps the port in network byte order in the low 16 bits: port 9 reads as
        // 0x0900 on a little-endian machine, and ntohs makes it 9 again.
        if (ntohs(static_cast<u_short>(t->table[i].dwLocalPort)) == port && t->table[i].dwOwningPid != self) {
          pid = t->table[i].dwOwningPid;
        }
      }
    } else {
      const auto* t = reinterpret_cast<const MIB_UDP6TABLE_OWNER_PID*>(table.data());
      for (DWORD i = 0; i < t->dwNumEntries && !pid; ++i) {
        if (ntohs(static_cast<u_short>(t->table[i].dwLocalPort)) == port && t->table[i].dwOwningPid != self) {
          pid = t->table[i].dwOwningPid;
        }
      }
    }
  }
  if (!pid) return std::nullopt;
  // Stays "?" when the process can't be opened or its path can't be read, so the PID is still
  // reported, as in "? (PID 1234)".
  std::string name = "?";
  // The limited right is enough for the image path and is granted for more processes than full
  // query access.
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid)) {
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, path, &length)) {
      std::wstring full(path, length);
      // "C:\Tools\wake.exe" becomes "wake.exe". Without a separator, npos + 1 wraps to 0 and the
      // whole text is kept.
      name = fromWide(full.substr(full.find_last_of(L"\\/") + 1));
    }
    CloseHandle(process);
  }
  return name + " (PID " + std::to_string(*pid) + ")";
}

}  // namespace netrouse

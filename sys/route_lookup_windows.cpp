/*
 * Asks Windows which interface and next hop it would use for an IPv4 destination. routeTo tries
 * GetBestRoute2 and turns to bestRouteV4 when that function is not found or reports that it is not
 * supported; any other error goes back to the caller as text. An answer from the fallback leaves
 * the source empty, so callers must cope without one.
 */
#include "sys/route_lookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <cstring>

#include "sys/wide.h"

namespace netrouse {

namespace {

// GetBestRoute, the IPv4 call older than GetBestRoute2 (which Wine does
// not implement): the card and next hop, without the source address.
tl::expected<RouteChoice, std::string> bestRouteV4(const std::array<std::uint8_t, 4>& destination) {
  using BestRoute = DWORD(WINAPI*)(DWORD, DWORD, PMIB_IPFORWARDROW);
  const auto best = reinterpret_cast<BestRoute>(iphlpapiFunction("GetBestRoute"));
  if (!best) return tl::unexpected("GetBestRoute: " + systemMessage(ERROR_PROC_NOT_FOUND));
  DWORD to = 0;
  std::memcpy(&to, destination.data(), 4);
  MIB_IPFORWARDROW row{};
  const DWORD error = best(to, 0, &row);
  if (error != NO_ERROR) return tl::unexpected("GetBestRoute: " + systemMessage(error));
  RouteChoice r;
  r.interfaceIndex = static_cast<int>(row.dwForwardIfIndex);
  std::array<std::uint8_t, 4> hop{};
  std::memcpy(hop.data(), &row.dwForwardNextHop, 4);
  // On the link the next hop is 0.0.0.0 or the destination itself.
  if (hop != std::array<std::uint8_t, 4>{} && hop != destination) r.gateway = hop;
  return r;
}

}  // namespace

tl::expected<RouteChoice, std::string> routeTo(const std::array<std::uint8_t, 4>& destination) {
  using BestRoute = DWORD(WINAPI*)(NET_LUID*, NET_IFINDEX, const SOCKADDR_INET*, const SOCKADDR_INET*, ULONG,
                                   PMIB_IPFORWARD_ROW2, SOCKADDR_INET*);
  const auto best = reinterpret_cast<BestRoute>(iphlpapiFunction("GetBestRoute2"));
  if (!best) return bestRouteV4(destination);
  SOCKADDR_INET to{};
  to.Ipv4.sin_family = AF_INET;
  std::memcpy(&to.Ipv4.sin_addr, destination.data(), 4);
  MIB_IPFORWARD_ROW2 row{};
  SOCKADDR_INET source{};
  // No interface and no source address are given, so the system picks both; its choice of source
  // arrives in the last argument.
  const DWORD error = best(nullptr, 0, nullptr, &to, 0, &row, &source);
  // The function can be found and still not be implemented, which counts the same as its absence.
  if (error == ERROR_NOT_SUPPORTED) return bestRouteV4(destination);
  if (error != NO_ERROR) return tl::unexpected("GetBestRoute2: " + systemMessage(error));
  RouteChoice r;
  r.interfaceIndex = static_cast<int>(row.InterfaceIndex);
  // The structure starts zeroed, so a source that was not filled in fails this test and stays
  // empty instead of becoming 0.0.0.0.
  if (source.si_family == AF_INET) {
    std::array<std::uint8_t, 4> a{};
    std::memcpy(a.data(), &source.Ipv4.sin_addr, 4);
    r.source = a;
  }
  if (row.NextHop.si_family == AF_INET) {
    std::array<std::uint8_t, 4> hop{};
    std::memcpy(hop.data(), &row.NextHop.Ipv4.sin_addr, 4);
    if (hop != std::array<std::uint8_t, 4>{}) r.gateway = hop;  // 0.0.0.0: on the link
  }
  return r;
}

}  // namespace netrouse

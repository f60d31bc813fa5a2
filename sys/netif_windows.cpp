/*
 * Answers the same interface questions on Windows from the adapter list of GetAdaptersAddresses.
 * Listing, addresses and gateways each take a fresh list through readAdapters, walk its linked
 * adapters and copy out what they need. The last two find their adapter by the index that indexOf
 * computes, the same one listInterfaces stored. The list lives in the AdapterTable's buffer, so
 * the table has to stay in scope during the walk.
 */
#include "sys/netif.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <memory>

#include "sys/wide.h"

namespace netrouse {
namespace {

// Owns the memory that `first` and all the pointers reached from it lead into. Moving the table
// keeps them valid, since the heap block itself stays put. A null `first` with ERROR_SUCCESS means
// there are no adapters, so callers check `error` and then simply loop.
struct AdapterTable {
  std::unique_ptr<unsigned char[]> buffer;
  IP_ADAPTER_ADDRESSES* first = nullptr;
  ULONG error = ERROR_SUCCESS;
};

using GetAdaptersAddressesFn = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);

GetAdaptersAddressesFn getAdaptersAddresses() {
  return reinterpret_cast<GetAdaptersAddressesFn>(iphlpapiFunction("GetAdaptersAddresses"));
}

AdapterTable readAdapters(ULONG family = AF_UNSPEC,
                          ULONG flags = GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER) {
  AdapterTable t;
  const GetAdaptersAddressesFn GetAdaptersAddresses = getAdaptersAddresses();
  if (!GetAdaptersAddresses) {
    t.error = GetLastError();
    // A failed lookup must not look like success, or callers would take it for a machine without
    // adapters.
    if (t.error == ERROR_SUCCESS) t.error = ERROR_PROC_NOT_FOUND;
    return t;
  }
  ULONG size = 16 * 1024;
  // On ERROR_BUFFER_OVERFLOW the call has written the needed size into `size`, and the next pass
  // allocates that much. The list can grow between two calls, so one retry may not be enough;
  // after four attempts the overflow error is returned.
  for (int attempt = 0; attempt < 4; ++attempt) {
    t.buffer = std::make_unique<unsigned char[]>(size);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(t.buffer.get());
    t.error = GetAdaptersAddresses(family, flags, nullptr, first, &size);
    if (t.error == ERROR_SUCCESS) {
      t.first = first;
      return t;
    }
    if (t.error == ERROR_NO_DATA) {  // no adapter at all
      t.error = ERROR_SUCCESS;
      return t;
    }
    if (t.error != ERROR_BUFFER_OVERFLOW) return t;
  }
  return t;
}

int indexOf(const IP_ADAPTER_ADDRESSES* a) {
  // IfIndex is 0 for an adapter without IPv4, which is then known by its IPv6 index.
  return static_cast<int>(a->IfIndex != 0 ? a->IfIndex : a->Ipv6IfIndex);
}

unsigned flagBits(const IP_ADAPTER_ADDRESSES* a) {
  // Only the up bit comes from the adapter's current state. The others are derived from its type,
  // and a type not listed below gets none of them.
  unsigned bits = a->OperStatus == IfOperStatusUp ? unsigned{kFlagUp} : 0u;
  switch (a->IfType) {
    case IF_TYPE_ETHERNET_CSMACD:
    case IF_TYPE_ISO88025_TOKENRING:
    case IF_TYPE_IEEE80211:
    case IF_TYPE_IEEE1394:
      bits |= kFlagBroadcast | kFlagMulticast;
      break;
    case IF_TYPE_PPP:
    case IF_TYPE_TUNNEL:
      bits |= kFlagPointToPoint | kFlagMulticast;
      break;
    case IF_TYPE_SOFTWARE_LOOPBACK:
      bits |= kFlagLoopback | kFlagMulticast;
      break;
    case IF_TYPE_ATM:
      bits |= kFlagBroadcast | kFlagPointToPoint | kFlagMulticast;
      break;
    default:
      break;
  }
  return bits;
}

std::vector<std::uint8_t> bytesOf(const SOCKET_ADDRESS& sa) {
  const sockaddr* p = sa.lpSockaddr;
  if (!p) return {};
  if (p->sa_family == AF_INET) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(
        &reinterpret_cast<const sockaddr_in*>(p)->sin_addr);
    return {b, b + 4};
  }
  if (p->sa_family == AF_INET6) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(
        &reinterpret_cast<const sockaddr_in6*>(p)->sin6_addr);
    return {b, b + 16};
  }
  return {};
}

// Fills the mask from the left, up to 8 bits a byte. Prefix 20 over 4 bytes takes 8, 8 and 4:
// 0xFF00 >> 4 is 0xFF0, whose low byte is F0, so the mask is FF FF F0 00. A prefix longer than the
// address just gives all ones.
std::vector<std::uint8_t> prefixMask(std::size_t bytes, unsigned prefix) {
  std::vector<std::uint8_t> mask(bytes, 0);
  for (std::size_t i = 0; i < bytes && prefix > 0; ++i) {
    const unsigned take = prefix >= 8 ? 8 : prefix;
    mask[i] = static_cast<std::uint8_t>(0xFF00u >> take);
    prefix -= take;
  }
  return mask;
}

}  // namespace

tl::expected<std::vector<NetInterface>, std::string> listInterfaces() {
  std::vector<NetInterface> list;
  AdapterTable t = readAdapters();
  if (t.error != ERROR_SUCCESS) {
    // Fixed form of the message: operation, network and system call.
    return tl::unexpected("route ip+net: getadaptersaddresses: " + systemMessage(t.error));
  }
  for (auto* a = t.first; a; a = a->Next) {
    NetInterface ifc;
    ifc.index = indexOf(a);
    ifc.mtu = a->Mtu == 0xFFFFFFFFul ? -1 : static_cast<std::int64_t>(a->Mtu);
    ifc.name = fromWide(a->FriendlyName ? a->FriendlyName : L"");
    ifc.hardwareAddr.assign(a->PhysicalAddress, a->PhysicalAddress + a->PhysicalAddressLength);
    ifc.flags = flagBits(a);
    list.push_back(std::move(ifc));
  }
  return list;
}

std::vector<std::uint8_t> permanentAddress(const NetInterface&) { return {}; }

tl::expected<std::vector<std::vector<std::uint8_t>>, std::string> interfaceGateways(const NetInterface& ifc) {
  // Gateways are left out of the list unless asked for by flag; the skip flags keep out entries
  // that are not read here.
  AdapterTable t = readAdapters(AF_INET, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST |
                                             GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER);
  if (t.error != ERROR_SUCCESS) return tl::unexpected("GetAdaptersAddresses: " + systemMessage(t.error));
  std::vector<std::vector<std::uint8_t>> gateways;
  for (auto* a = t.first; a; a = a->Next) {
    if (indexOf(a) != ifc.index) continue;
    for (auto* g = a->FirstGatewayAddress; g; g = g->Next) {
      std::vector<std::uint8_t> ip = bytesOf(g->Address);
      if (ip.size() == 4) gateways.push_back(std::move(ip));
    }
    // The index names one adapter, so the walk ends at the first match. An index that matches none
    // gives an empty list, not an error.
    break;
  }
  return gateways;
}

std::optional<std::vector<AddressEntry>> interfaceAddresses(const NetInterface& ifc) {
  AdapterTable t = readAdapters();
  if (t.error != ERROR_SUCCESS) return std::nullopt;
  std::vector<AddressEntry> entries;
  for (auto* a = t.first; a; a = a->Next) {
    if (indexOf(a) != ifc.index) continue;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      AddressEntry e;
      e.kind = AddressEntry::Kind::Prefixed;
      e.ip = bytesOf(u->Address);
      if (e.ip.empty()) continue;
      // The address length sets the mask length, so IPv4 gets 4 bytes and IPv6 gets 16.
      e.mask = prefixMask(e.ip.size(), u->OnLinkPrefixLength);
      entries.push_back(std::move(e));
    }
    for (auto* any = a->FirstAnycastAddress; any; any = any->Next) {
      AddressEntry e;
      e.kind = AddressEntry::Kind::Bare;
      e.ip = bytesOf(any->Address);
      if (!e.ip.empty()) entries.push_back(std::move(e));
    }
    break;
  }
  return entries;
}

}  // namespace netrouse

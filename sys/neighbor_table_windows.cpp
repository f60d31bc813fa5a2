/*
 * Reads the Windows neighbour table and copies its IPv4 rows into entries of the program's own,
 * with the states translated to NUD bits by stateBits. Both system functions are looked up at run
 * time, and a failed lookup or a failed call comes back as error text.
 */
#include "sys/neighbor_table.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "sys/wide.h"

namespace netrouse {
namespace {

std::uint16_t stateBits(NL_NEIGHBOR_STATE state) {
  switch (state) {
    case NlnsIncomplete: return kNudIncomplete;
    case NlnsProbe: return kNudProbe;
    case NlnsDelay: return kNudDelay;
    case NlnsStale: return kNudStale;
    case NlnsReachable: return kNudReachable;
    case NlnsPermanent: return kNudPermanent;
    case NlnsUnreachable: return kNudFailed;
    default: return 0;  // "UNKNOWN"
  }
}

}  // namespace

tl::expected<std::vector<NeighborEntry>, std::string> neighborTable() {
  using GetTable = DWORD(WINAPI*)(ADDRESS_FAMILY, PMIB_IPNET_TABLE2*);
  using FreeTable = void(WINAPI*)(PVOID);
  const auto get = reinterpret_cast<GetTable>(iphlpapiFunction("GetIpNetTable2"));
  const auto release = reinterpret_cast<FreeTable>(iphlpapiFunction("FreeMibTable"));
  // Both are needed before the first call: a table obtained without FreeMibTable could not be
  // given back.
  if (!get || !release) return tl::unexpected("GetIpNetTable2: " + systemMessage(ERROR_PROC_NOT_FOUND));
  MIB_IPNET_TABLE2* table = nullptr;
  const DWORD error = get(AF_INET, &table);
  if (error != NO_ERROR) return tl::unexpected("GetIpNetTable2: " + systemMessage(error));
  std::vector<NeighborEntry> entries;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPNET_ROW2& row = table->Table[i];
    if (row.Address.si_family != AF_INET) continue;
    NeighborEntry e;
    e.interfaceIndex = static_cast<int>(row.InterfaceIndex);
    const auto* ip = reinterpret_cast<const std::uint8_t*>(&row.Address.Ipv4.sin_addr);
    e.address.assign(ip, ip + 4);
    // A length larger than the row's fixed array counts as 0, which leaves linkAddress empty as
    // for an unresolved entry.
    const ULONG length = row.PhysicalAddressLength <= IF_MAX_PHYS_ADDRESS_LENGTH ? row.PhysicalAddressLength : 0;
    e.linkAddress.assign(row.PhysicalAddress, row.PhysicalAddress + length);
    e.state = stateBits(row.State);
    entries.push_back(std::move(e));
  }
  // The entries hold copies of the bytes, so nothing points into the table any more.
  release(table);
  return entries;
}

}  // namespace netrouse

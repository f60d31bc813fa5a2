/*
 * Wraps the calls to the system so that their answers are also recorded, or serves the same calls
 * from a saved run. A recording function calls the inner one, stores question and answer, and
 * returns the inner result unchanged; a replaying function asks the same question of the saved
 * records and decodes what it gets. Both sides must agree on kinds, request members and answer
 * members, because a replay finds a record by the text of its request. The recorder must outlive
 * the functions that write to it, while the replay is shared by its functions and so is its memory
 * of which answers were given.
 */
#include "collect/evidence_sources.h"

#include "collect/evidence_codec.h"

namespace netrouse {
namespace {

Json interfaceOf(const NetInterface& i) {
  return Json{{"index", i.index}, {"mtu", i.mtu}, {"name", i.name}, {"mac", hexText(i.hardwareAddr)}, {"flags", i.flags}};
}

// Gives nothing unless each member is present with its type, so no interface is returned half
// filled.
std::optional<NetInterface> interfaceFrom(const Json& j) {
  NetInterface i;
  const auto index = integerIn(j, "index"), mtu = integerIn(j, "mtu"), flags = integerIn(j, "flags");
  const auto name = textIn(j, "name");
  const auto mac = j.is_object() && j.contains("mac") ? bytesOfHex(j["mac"]) : std::nullopt;
  if (!index || !mtu || !flags || !name || !mac) return std::nullopt;
  i.index = static_cast<int>(*index);
  i.mtu = *mtu;
  i.name = *name;
  i.hardwareAddr = *mac;
  i.flags = static_cast<unsigned>(*flags);
  return i;
}

// The interface a question is about, by what identifies it.
Json aboutInterface(const NetInterface& i) { return Json{{"index", i.index}, {"name", i.name}}; }

// These words are stored in saved files and addressesFrom compares against them, so renaming one
// changes how older files are read.
const char* kindWord(AddressEntry::Kind k) {
  switch (k) {
    case AddressEntry::Kind::Prefixed: return "prefixed";
    case AddressEntry::Kind::Bare: return "bare";
    case AddressEntry::Kind::Other: return "other";
  }
  return "other";
}

Json addressesOf(const std::vector<AddressEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) out.push_back(Json{{"kind", kindWord(e.kind)}, {"ip", hexText(e.ip)}, {"mask", hexText(e.mask)}});
  return out;
}

std::optional<std::vector<AddressEntry>> addressesFrom(const Json& j) {
  if (!j.is_array()) return std::nullopt;
  std::vector<AddressEntry> out;
  for (const auto& e : j) {
    const auto kind = textIn(e, "kind");
    const auto ip = e.is_object() && e.contains("ip") ? bytesOfHex(e["ip"]) : std::nullopt;
    const auto mask = e.is_object() && e.contains("mask") ? bytesOfHex(e["mask"]) : std::nullopt;
    if (!kind || !ip || !mask) return std::nullopt;
    AddressEntry a;
    // A word it does not know, such as "foo", becomes Other, whereas a missing kind has already
    // voided the whole list above.
    a.kind = *kind == "prefixed" ? AddressEntry::Kind::Prefixed : *kind == "bare" ? AddressEntry::Kind::Bare
                                                                                   : AddressEntry::Kind::Other;
    a.ip = *ip;
    a.mask = *mask;
    out.push_back(std::move(a));
  }
  return out;
}

// The replayed firmwareType reads these words back, so the two places must change together.
const char* firmwareWord(FirmwareType t) {
  switch (t) {
    case FirmwareType::BIOS: return "bios";
    case FirmwareType::UEFI: return "uefi";
    case FirmwareType::Unknown: return "unknown";
  }
  return "unknown";
}

// Has the signature that listOrError expects of its decoder. A result of nothing becomes the error
// for an incomplete record there, so one bad interface costs the whole list.
std::optional<std::vector<NetInterface>> interfacesFrom(const Json& j) {
  if (!j.is_array()) return std::nullopt;
  std::vector<NetInterface> out;
  for (const auto& e : j) {
    auto i = interfaceFrom(e);
    if (!i) return std::nullopt;
    out.push_back(*i);
  }
  return out;
}

std::optional<std::vector<std::vector<std::uint8_t>>> gatewaysFrom(const Json& j) {
  if (!j.is_array()) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& e : j) {
    auto b = bytesOfHex(e);
    if (!b) return std::nullopt;
    out.push_back(*b);
  }
  return out;
}

}  // namespace

Sources recordingSources(Sources inner, EvidenceRecorder& recorder) {
  Sources s;
  // Captured as a pointer by value, so copies of the returned Sources all write to the same
  // recorder. Each function also holds its own copy of inner, so the caller's object may go away.
  EvidenceRecorder* r = &recorder;
  s.system = [inner, r] {
    const HostSystem h = inner.system ? inner.system() : HostSystem{};
    r->record("system", Json::object(), Json{{"os", h.os}, {"arch", h.arch}});
    return h;
  };
  // hostName, now, listInterfaces and interfaceAddresses are wrapped without a test, so inner must
  // provide them.
  s.hostName = [inner, r] {
    const auto name = inner.hostName();
    // A result of nothing is recorded too, so the saved file tells a question without an answer
    // from one that was never asked.
    r->record("host-name", Json::object(), name ? Json{{"name", *name}} : Json{{"none", true}});
    return name;
  };
  s.now = [inner, r] {
    const UtcTime t = inner.now();
    // The raw tick count is stored and the replay turns it back with UtcTicks, so a change of the
    // tick unit would shift the times in files already saved.
    r->record("clock", Json::object(), Json{{"utc_ticks", t.time_since_epoch().count()}});
    return t;
  };
  s.listInterfaces = [inner, r] {
    auto list = inner.listInterfaces();
    Json answer;
    if (list) {
      // Set to an array before the loop, so a machine without interfaces is saved as an empty
      // list. Without this the answer would stay null and replay as an incomplete record.
      answer["interfaces"] = Json::array();
      for (const auto& i : *list) answer["interfaces"].push_back(interfaceOf(i));
    } else {
      answer["error"] = list.error();
    }
    r->record("interfaces", Json::object(), answer);
    return list;
  };
  s.interfaceAddresses = [inner, r](const NetInterface& ifc) {
    auto entries = inner.interfaceAddresses(ifc);
    r->record("addresses", aboutInterface(ifc), entries ? Json{{"entries", addressesOf(*entries)}} : Json{{"none", true}});
    return entries;
  };
  // This and the seams below are wrapped only where inner has them, so a caller that tests for one
  // sees the same as it would without recording.
  if (inner.interfaceGateways) {
    s.interfaceGateways = [inner, r](const NetInterface& ifc) {
      auto gateways = inner.interfaceGateways(ifc);
      Json answer;
      if (gateways) {
        answer["gateways"] = Json::array();
        for (const auto& g : *gateways) answer["gateways"].push_back(hexText(g));
      } else {
        answer["error"] = gateways.error();
      }
      r->record("gateways", aboutInterface(ifc), answer);
      return gateways;
    };
  }
  if (inner.neighborTable) {
    s.neighborTable = [inner, r] {
      auto table = inner.neighborTable();
      r->record("neighbors", Json::object(),
                table ? Json{{"entries", neighborsOf(*table)}} : Json{{"error", table.error()}});
      return table;
    };
  }
  if (inner.elevated) {
    s.elevated = [inner, r] {
      const auto e = inner.elevated();
      r->record("elevated", Json::object(), e ? Json{{"value", *e}} : Json{{"none", true}});
      return e;
    };
  }
  if (inner.firmwareType) {
    s.firmwareType = [inner, r] {
      const auto f = inner.firmwareType();
      r->record("firmware-type", Json::object(), f ? Json{{"value", firmwareWord(*f)}} : Json{{"none", true}});
      return f;
    };
  }
  return s;
}

// interfaceGateways, neighborTable, elevated and firmwareType are set here even if the saved run
// lacked them. A question it never recorded then gives kNotInEvidence or nothing, depending on the
// return type.
Sources replayedSources(std::shared_ptr<const EvidenceReplay> replay) {
  Sources s;
  s.system = [replay] {
    const auto a = replay->answer("system", Json::object());
    return HostSystem{a ? textIn(*a, "os").value_or("unknown") : "unknown",
                      a ? textIn(*a, "arch").value_or("unknown") : "unknown"};
  };
  s.hostName = [replay]() -> std::optional<std::string> {
    const auto a = replay->answer("host-name", Json::object());
    return a ? textIn(*a, "name") : std::nullopt;
  };
  s.now = [replay] {
    const auto a = replay->answer("clock", Json::object());
    // The function has to return some time, so a missing or unreadable clock record gives tick 0.
    return UtcTime(UtcTicks(a ? integerIn(*a, "utc_ticks").value_or(0) : 0));
  };
  s.listInterfaces = [replay] {
    // Yields the decoded list, the error text the saved run got, or a message of its own where the
    // record is missing or incomplete.
    return listOrError<std::vector<NetInterface>>(replay->answer("interfaces", Json::object()), "interfaces",
                                                  interfacesFrom);
  };
  s.interfaceAddresses = [replay](const NetInterface& ifc) -> std::optional<std::vector<AddressEntry>> {
    // The question holds index and name alone: an interface whose mtu or flags differ still finds
    // its record, one with another index does not.
    const auto a = replay->answer("addresses", aboutInterface(ifc));
    // A saved "none" and a missing record both end here as nothing. An empty entries array is
    // different: it decodes to an empty list.
    if (!a || !a->is_object() || !a->contains("entries")) return std::nullopt;
    return addressesFrom((*a)["entries"]);
  };
  s.interfaceGateways = [replay](const NetInterface& ifc) {
    return listOrError<std::vector<std::vector<std::uint8_t>>>(replay->answer("gateways", aboutInterface(ifc)),
                                                               "gateways", gatewaysFrom);
  };
  s.neighborTable = [replay] {
    return listOrError<std::vector<NeighborEntry>>(replay->answer("neighbors", Json::object()), "entries",
                                                   neighborsFrom);
  };
  s.elevated = [replay]() -> std::optional<bool> {
    const auto a = replay->answer("elevated", Json::object());
    return a ? booleanIn(*a, "value") : std::nullopt;
  };
  s.firmwareType = [replay]() -> std::optional<FirmwareType> {
    const auto a = replay->answer("firmware-type", Json::object());
    const auto word = a ? textIn(*a, "value") : std::nullopt;
    if (!word) return std::nullopt;
    if (*word == "bios") return FirmwareType::BIOS;
    if (*word == "uefi") return FirmwareType::UEFI;
    // Both "unknown" and a word not listed above give Unknown; nothing is returned only where no
    // word was saved.
    return FirmwareType::Unknown;
  };
  return s;
}

namespace {

// The whole datagram is the question, so another port or a single changed payload byte no longer
// matches the saved record.
Json sendQuestion(const std::array<std::uint8_t, 4>& source, const std::array<std::uint8_t, 4>& destination,
                  std::uint16_t port, const std::vector<std::uint8_t>& payload) {
  return Json{{"source", hexText({source.begin(), source.end()})},
              {"destination", hexText({destination.begin(), destination.end()})},
              {"port", port},
              {"payload", hexText(payload)}};
}

}  // namespace

DatagramSender recordingSender(DatagramSender inner, EvidenceRecorder& recorder) {
  EvidenceRecorder* r = &recorder;
  return [inner, r](const std::array<std::uint8_t, 4>& source, const std::array<std::uint8_t, 4>& destination,
                    std::uint16_t port, const std::vector<std::uint8_t>& payload) -> tl::expected<void, DatagramError> {
    // The datagram really goes out here. The record is made afterwards because it holds the
    // outcome, either a sent mark or the failed stage with its error text.
    auto sent = inner(source, destination, port, payload);
    Json answer = sent ? Json{{"sent", true}}
                       : Json{{"stage", sent.error().stage == DatagramError::Stage::Open ? "open" : "send"},
                              {"error", sent.error().text}};
    r->record("send", sendQuestion(source, destination, port, payload), answer);
    return sent;
  };
}

// Sending the same datagram repeatedly takes the outcomes in their saved order: if three sends
// ended as success, failure and success, the replay gives them in that order, and a fourth repeats
// the last.
DatagramSender replayedSender(std::shared_ptr<const EvidenceReplay> replay) {
  return [replay](const std::array<std::uint8_t, 4>& source, const std::array<std::uint8_t, 4>& destination,
                  std::uint16_t port, const std::vector<std::uint8_t>& payload) -> tl::expected<void, DatagramError> {
    // Nothing leaves this machine: the saved run's outcome is the answer.
    const auto a = replay->answer("send", sendQuestion(source, destination, port, payload));
    // A datagram the saved run never sent is reported as a failure to open, not as a success.
    if (!a) return tl::unexpected(DatagramError{DatagramError::Stage::Open, kNotInEvidence});
    if (booleanIn(*a, "sent").value_or(false)) return {};
    // Reached when sent is absent, false or not a boolean. A stage other than "send", or none at
    // all, counts as Open, and a missing error text becomes an empty one.
    return tl::unexpected(DatagramError{textIn(*a, "stage") == "send" ? DatagramError::Stage::Send
                                                                       : DatagramError::Stage::Open,
                                        textIn(*a, "error").value_or("")});
  };
}

}  // namespace netrouse

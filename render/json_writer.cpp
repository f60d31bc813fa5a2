#include "render/json_writer.h"

#include "report/owner_words.h"

#include <cstdio>
#include <vector>

#include "util/utf8.h"

// The document is the program's interface to scripts and network-management
// systems: member names, order, omissions, null against [] and the escapes
// are fixed on purpose, and tests compare whole documents byte for byte.

namespace netrouse {
namespace {

// Writes members and elements one per line, indented two spaces per level.
class Writer {
 public:
  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // Must be followed by exactly one value or container: the flag set here lets that value follow
  // on the same line without a comma.
  void key(std::string_view k) {
    next();
    out_ += jsonQuote(k);
    out_ += ": ";
    pendingValue_ = true;
  }
  void string(std::string_view s) { value(jsonQuote(s)); }
  void integer(std::int64_t v) { value(std::to_string(v)); }
  void boolean(bool v) { value(v ? "true" : "false"); }
  void null() { value("null"); }

  void stringList(const std::vector<std::string>& list) {
    beginArray();
    for (const auto& s : list) string(s);
    endArray();
  }

  // Hands the text over by move, so it is the last call on a Writer, after every container has
  // been closed.
  std::string take() { return std::move(out_); }

 private:
  // Runs before every key, element and opening bracket. After a key it writes nothing; elsewhere
  // it ends the previous element and indents the next.
  void next() {
    if (pendingValue_) {  // a value right after its key
      pendingValue_ = false;
      return;
    }
    if (!counts_.empty()) {
      // The count is read before it is raised, so the first entry gets a bare line break and later
      // ones a comma as well. At the top level no container is open and nothing is written.
      out_ += counts_.back()++ ? ",\n" : "\n";
      out_.append(2 * counts_.size(), ' ');
    }
  }
  void value(std::string_view text) {
    next();
    out_ += text;
  }
  void open(char c) {
    // Called before the push, so that the new container counts as an entry of its parent and is
    // indented at the parent's level.
    next();
    out_ += c;
    counts_.push_back(0);
  }
  void close(char c) {
    // An empty container closes on the same line, as {} or []. With entries, the bracket goes on a
    // line of its own at the parent's indentation, hence the pop before the size is used.
    const bool any = counts_.back() > 0;
    counts_.pop_back();
    if (any) {
      out_ += '\n';
      out_.append(2 * counts_.size(), ' ');
    }
    out_ += c;
  }

  std::string out_;
  // One entry per open container, innermost last: how many members or elements it has so far. The
  // size is also the nesting depth.
  std::vector<int> counts_;
  bool pendingValue_ = false;
};

// Members with the omit-if-empty rule.
void optText(Writer& w, std::string_view k, const std::string& v) {
  if (!v.empty()) {
    w.key(k);
    w.string(v);
  }
}
// Unlike optText, writes the member even when the value is empty, so a reader can rely on its
// presence.
void text(Writer& w, std::string_view k, std::string_view v) {
  w.key(k);
  w.string(v);
}
void flag(Writer& w, std::string_view k, bool v) {
  w.key(k);
  w.boolean(v);
}
void number(Writer& w, std::string_view k, std::int64_t v) {
  w.key(k);
  w.integer(v);
}
void optList(Writer& w, std::string_view k, const std::vector<std::string>& v) {
  if (!v.empty()) {
    w.key(k);
    w.stringList(v);
  }
}

void writeCheck(Writer& w, const Check& c) {
  w.beginObject();
  text(w, "id", c.id);
  text(w, "status", statusWord(c.status));
  text(w, "severity", severityWord(c.severity));
  text(w, "title", c.title);
  optText(w, "evidence", c.evidence);
  optText(w, "action", c.action);
  w.endObject();
}

void writeChecks(Writer& w, const std::vector<Check>& checks) {
  w.key("checks");
  w.beginArray();
  for (const auto& c : checks) writeCheck(w, c);
  w.endArray();
}

void writeHost(Writer& w, const HostReport& h) {
  w.key("host");
  w.beginObject();
  text(w, "hostname", h.hostname);
  text(w, "os", h.os);
  text(w, "arch", h.arch);
  optText(w, "kernel", h.kernel);
  optText(w, "edition", h.edition);
  optText(w, "build", h.build);
  if (h.elevated) flag(w, "elevated", *h.elevated);
  // Only in a replay, so that a run of the machine itself keeps its members.
  if (h.replayedFrom) {
    w.key("replayed_from");
    w.beginObject();
    text(w, "file", h.replayedFrom->file);
    text(w, "saved_by", h.replayedFrom->savedBy);
    text(w, "saved_at", h.replayedFrom->savedAt);
    w.endObject();
  }
  w.endObject();
}

void writeAddress(Writer& w, const AddressReport& a) {
  w.beginObject();
  text(w, "address", a.address);
  text(w, "cidr", a.cidr);
  optText(w, "network", a.network);
  optText(w, "broadcast", a.broadcast);
  w.endObject();
}

void writeVLAN(Writer& w, const VLANReport& v) {
  w.key("vlan");
  w.beginObject();
  flag(w, "detected", v.detected);
  if (v.id) number(w, "id", *v.id);
  optText(w, "parent", v.parent);
  optText(w, "source", v.source);
  optText(w, "note", v.note);
  w.endObject();
}

void writeWake(Writer& w, const WakeReport& k) {
  w.key("wake");
  w.beginObject();
  text(w, "support", supportWord(k.support));
  text(w, "current", wakeStateWord(k.current));
  flag(w, "magic_packet_supported", k.magicPacketSupported);
  flag(w, "magic_packet_enabled", k.magicPacketEnabled);
  optText(w, "source", k.source);
  optList(w, "details", k.details);
  optText(w, "raw", k.raw);
  w.endObject();
}

void writeInterface(Writer& w, const InterfaceReport& i) {
  w.beginObject();
  text(w, "name", i.name);
  optText(w, "hardware_addr", i.hardwareAddr);
  w.key("flags");
  w.stringList(i.flags);
  // Zero stands for no known value here and is left out.
  if (i.mtu != 0) number(w, "mtu", i.mtu);
  flag(w, "up", i.up);
  flag(w, "loopback", i.loopback);
  w.key("addresses");
  // Three states are kept apart: a list with entries, an empty list as [], and no list at all as
  // null.
  if (i.addresses) {
    w.beginArray();
    for (const auto& a : *i.addresses) writeAddress(w, a);
    w.endArray();
  } else {
    w.null();
  }
  optText(w, "gateway", i.gateway);
  writeVLAN(w, i.vlan);
  writeWake(w, i.wake);
  w.endObject();
}

void writeFirmware(Writer& w, const FirmwareReport& f) {
  w.key("firmware");
  w.beginObject();
  optText(w, "vendor", f.vendor);
  optText(w, "version", f.version);
  optText(w, "release_date", f.releaseDate);
  optText(w, "boot_mode", f.bootMode);
  optText(w, "source", f.source);
  text(w, "wol_setting", f.wolSetting);
  // Settings vanish when there are none, whereas notes below are always present, as a list or as
  // null.
  if (!f.settings.empty()) {
    w.key("settings");
    w.beginArray();
    for (const auto& s : f.settings) {
      w.beginObject();
      text(w, "name", s.name);
      optText(w, "value", s.value);
      text(w, "status", s.status);
      text(w, "source", s.source);
      text(w, "confidence", s.confidence);
      optText(w, "note", s.note);
      w.endObject();
    }
    w.endArray();
  }
  w.key("notes");
  if (f.notes) {
    w.stringList(*f.notes);
  } else {
    w.null();
  }
  w.endObject();
}

void writeWindows(Writer& w, const WindowsReport& r) {
  w.key("windows");
  w.beginObject();
  optText(w, "edition", r.edition);
  optText(w, "version", r.version);
  optText(w, "build", r.build);
  optText(w, "secure_boot", r.secureBoot);
  optText(w, "fast_startup", r.fastStartup);
  optList(w, "sleep_states", r.sleepStates);
  optList(w, "last_wake", r.lastWake);
  optList(w, "wake_programmable", r.wakeProgrammable);
  optList(w, "wake_armed", r.wakeArmed);
  if (!r.adapters.empty()) {
    w.key("adapters");
    w.beginArray();
    for (const auto& a : r.adapters) {
      w.beginObject();
      text(w, "name", a.name);
      optText(w, "description", a.description);
      optText(w, "status", a.status);
      optText(w, "physical", a.physical);
      optText(w, "pnp_device_id", a.pnpDeviceID);
      optText(w, "link_speed", a.linkSpeed);
      optText(w, "wake_on_magic_packet", a.wakeOnMagicPacket);
      optText(w, "wake_on_pattern", a.wakeOnPattern);
      optText(w, "power_management", a.powerManagement);
      optText(w, "advanced_wake_property", a.advancedWakeProperty);
      w.endObject();
    }
    w.endArray();
  }
  optList(w, "notes", r.notes);
  w.endObject();
}

void writeOwner(Writer& w, const WakeOwnerReport& o) {
  w.beginObject();
  text(w, "owner", ownerWord(o.owner));
  optText(w, "file", o.file);
  // A line number is written only when positive, so an owner without one gets no misleading 0.
  if (o.line > 0) number(w, "line", o.line);
  optText(w, "setting", settingText(o));
  text(w, "effect", bootWakeWord(o.effect));
  // The connection to modify, or the netplan definition to edit.
  optText(w, "profile", o.profile.empty() ? o.netplanID : o.profile);
  optText(w, "note", ownerNotes(o));
  w.endObject();
}

void writeLinux(Writer& w, const LinuxReport& r) {
  w.key("linux");
  w.beginObject();
  optText(w, "distribution", r.distribution);
  optList(w, "sleep_states", r.sleepStates);
  optList(w, "mem_sleep", r.memSleep);
  optText(w, "mem_sleep_default", r.memSleepDefault);
  w.key("tlp");
  w.beginObject();
  flag(w, "installed", r.tlp.installed);
  // The details depend on the first member: without TLP the object holds just "installed": false.
  if (r.tlp.installed) {
    text(w, "wol_disable", r.tlp.wolDisable);
    // Says where the value was read, such as "tlp.conf:12", or "default" when no file set it.
    text(w, "source", r.tlp.file.empty() ? "default" : r.tlp.file + ":" + std::to_string(r.tlp.line));
  }
  w.endObject();
  w.key("interfaces");
  w.beginArray();
  for (const auto& i : r.interfaces) {
    w.beginObject();
    text(w, "name", i.name);
    optText(w, "kind", i.kind);
    optText(w, "wol_supported", i.wakeSupported);
    optText(w, "wol_enabled", i.wakeEnabled);
    optText(w, "wol_error", i.wakeError);
    optText(w, "device_wakeup", i.deviceWakeup);
    optText(w, "acpi_wakeup", i.acpiWakeup);
    optText(w, "permanent_mac", i.permanentMAC);
    optText(w, "addr_assign_type", i.addressAssignment);
    text(w, "next_boot", nextBootWord(i.nextBoot));
    // The number is a zero-based index into the owners array written below, so that array must
    // keep the order of i.owners. An index past its end is dropped.
    if (i.decider && *i.decider < i.owners.size()) {
      number(w, "next_boot_owner", static_cast<std::int64_t>(*i.decider));
    }
    w.key("owners");
    w.beginArray();
    for (const auto& o : i.owners) writeOwner(w, o);
    w.endArray();
    w.endObject();
  }
  w.endArray();
  w.endObject();
}

void writeTarget(Writer& w, const TargetReport& t) {
  w.key("target");
  w.beginObject();
  optText(w, "mac", t.mac);
  optText(w, "mac_source", t.macSource);
  optText(w, "ip", t.ip);
  if (t.vlanID) number(w, "vlan_id", *t.vlanID);
  optText(w, "selected_interface", t.selectedInterface);
  optText(w, "neighbor_mac", t.neighborMAC);
  optText(w, "neighbor_state", t.neighborState);
  optText(w, "neighbor_source", t.neighborSource);
  // Optional like the VLAN id: no member means the question was not answered, false means another
  // subnet.
  if (t.sameSubnet) flag(w, "same_subnet", *t.sameSubnet);
  optText(w, "suggested_broadcast", t.suggestedBroadcast);
  optText(w, "requested_broadcast", t.requestedBroadcast);
  flag(w, "mac_valid", t.macValid);
  flag(w, "ip_valid", t.ipValid);
  writeChecks(w, t.checks);
  if (t.sendStatus) text(w, "send_status", statusWord(*t.sendStatus));
  optText(w, "send_message", t.sendMessage);
  w.endObject();
}

}  // namespace



tl::expected<std::string, std::string> encodeReportJSON(const Report& r) {
  const std::string generated = formatRFC3339(r.generatedAt);
  // Checked before anything is written, so a failure returns only the message and never part of a
  // document.
  if (generated.empty()) return tl::unexpected(std::string("generated_at: year outside of range [0,9999]"));
  Writer w;
  w.beginObject();
  w.key("generated_at");
  w.string(generated);
  writeHost(w, r.host);
  w.key("interfaces");
  // As with the addresses of one interface, null means there is no list and [] means it is empty.
  if (r.interfaces) {
    w.beginArray();
    for (const auto& i : *r.interfaces) writeInterface(w, i);
    w.endArray();
  } else {
    w.null();
  }
  writeFirmware(w, r.firmware);
  writeWindows(w, r.windows);
  // The Linux and target parts appear only when the report has them, while the Windows object is
  // written on every system, as {} if all its members are empty.
  if (r.linux) writeLinux(w, *r.linux);
  if (r.target) writeTarget(w, *r.target);
  writeChecks(w, r.checks);
  w.endObject();
  // The text ends with the closing brace; a caller that wants a final line break adds it.
  return w.take();
}

}  // namespace netrouse

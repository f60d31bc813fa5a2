#include "render/json_writer.h"

#include <cstdio>
#include <vector>

#include "util/utf8.h"

// The document is the program's interface to scripts and network-management
// systems: member names, order, omissions, null against [] and the escapes
// are fixed on purpose, and tests compare whole documents byte for byte.

namespace netrouse {
namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

// Writes members and elements one per line, indented two spaces per level.
class Writer {
 public:
  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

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

  std::string take() { return std::move(out_); }

 private:
  void next() {
    if (pendingValue_) {  // a value right after its key
      pendingValue_ = false;
      return;
    }
    if (!counts_.empty()) {
      out_ += counts_.back()++ ? ",\n" : "\n";
      out_.append(2 * counts_.size(), ' ');
    }
  }
  void value(std::string_view text) {
    next();
    out_ += text;
  }
  void open(char c) {
    next();
    out_ += c;
    counts_.push_back(0);
  }
  void close(char c) {
    const bool any = counts_.back() > 0;
    counts_.pop_back();
    if (any) {
      out_ += '\n';
      out_.append(2 * counts_.size(), ' ');
    }
    out_ += c;
  }

  std::string out_;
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
  text(w, "id", c.ID);
  text(w, "status", statusWord(c.Status));
  text(w, "severity", severityWord(c.Severity));
  text(w, "title", c.Title);
  optText(w, "evidence", c.Evidence);
  optText(w, "action", c.Action);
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
  text(w, "hostname", h.Hostname);
  text(w, "os", h.OS);
  text(w, "arch", h.Arch);
  optText(w, "kernel", h.Kernel);
  optText(w, "edition", h.Edition);
  optText(w, "build", h.Build);
  w.endObject();
}

void writeAddress(Writer& w, const AddressReport& a) {
  w.beginObject();
  text(w, "address", a.Address);
  text(w, "cidr", a.CIDR);
  optText(w, "network", a.Network);
  optText(w, "broadcast", a.Broadcast);
  w.endObject();
}

void writeVLAN(Writer& w, const VLANReport& v) {
  w.key("vlan");
  w.beginObject();
  flag(w, "detected", v.Detected);
  if (v.ID) number(w, "id", *v.ID);
  optText(w, "parent", v.Parent);
  optText(w, "source", v.Source);
  optText(w, "note", v.Note);
  w.endObject();
}

void writeWake(Writer& w, const WakeReport& k) {
  w.key("wake");
  w.beginObject();
  text(w, "support", supportWord(k.Support));
  text(w, "current", wakeStateWord(k.Current));
  flag(w, "magic_packet_supported", k.MagicPacketSupported);
  flag(w, "magic_packet_enabled", k.MagicPacketEnabled);
  optText(w, "source", k.Source);
  optList(w, "details", k.Details);
  optText(w, "raw", k.Raw);
  w.endObject();
}

void writeInterface(Writer& w, const InterfaceReport& i) {
  w.beginObject();
  text(w, "name", i.Name);
  optText(w, "hardware_addr", i.HardwareAddr);
  w.key("flags");
  w.stringList(i.Flags);
  if (i.MTU != 0) number(w, "mtu", i.MTU);
  flag(w, "up", i.Up);
  flag(w, "loopback", i.Loopback);
  w.key("addresses");
  if (i.Addresses) {
    w.beginArray();
    for (const auto& a : *i.Addresses) writeAddress(w, a);
    w.endArray();
  } else {
    w.null();
  }
  optText(w, "gateway", i.Gateway);
  writeVLAN(w, i.VLAN);
  writeWake(w, i.Wake);
  w.endObject();
}

void writeFirmware(Writer& w, const FirmwareReport& f) {
  w.key("firmware");
  w.beginObject();
  optText(w, "vendor", f.Vendor);
  optText(w, "version", f.Version);
  optText(w, "release_date", f.ReleaseDate);
  optText(w, "boot_mode", f.BootMode);
  optText(w, "source", f.Source);
  text(w, "wol_setting", f.WOLSetting);
  if (!f.Settings.empty()) {
    w.key("settings");
    w.beginArray();
    for (const auto& s : f.Settings) {
      w.beginObject();
      text(w, "name", s.Name);
      optText(w, "value", s.Value);
      text(w, "status", s.Status);
      text(w, "source", s.Source);
      text(w, "confidence", s.Confidence);
      optText(w, "note", s.Note);
      w.endObject();
    }
    w.endArray();
  }
  w.key("notes");
  if (f.Notes) {
    w.stringList(*f.Notes);
  } else {
    w.null();
  }
  w.endObject();
}

void writeWindows(Writer& w, const WindowsReport& r) {
  w.key("windows");
  w.beginObject();
  optText(w, "edition", r.Edition);
  optText(w, "version", r.Version);
  optText(w, "build", r.Build);
  optText(w, "secure_boot", r.SecureBoot);
  optText(w, "fast_startup", r.FastStartup);
  optList(w, "sleep_states", r.SleepStates);
  optList(w, "last_wake", r.LastWake);
  optList(w, "wake_programmable", r.WakeProgrammable);
  optList(w, "wake_armed", r.WakeArmed);
  if (!r.Adapters.empty()) {
    w.key("adapters");
    w.beginArray();
    for (const auto& a : r.Adapters) {
      w.beginObject();
      text(w, "name", a.Name);
      optText(w, "description", a.Description);
      optText(w, "status", a.Status);
      optText(w, "physical", a.Physical);
      optText(w, "pnp_device_id", a.PNPDeviceID);
      optText(w, "link_speed", a.LinkSpeed);
      optText(w, "wake_on_magic_packet", a.WakeOnMagicPacket);
      optText(w, "wake_on_pattern", a.WakeOnPattern);
      optText(w, "power_management", a.PowerManagement);
      optText(w, "advanced_wake_property", a.AdvancedWakeProperty);
      w.endObject();
    }
    w.endArray();
  }
  optList(w, "notes", r.Notes);
  w.endObject();
}

void writeOwner(Writer& w, const WakeOwnerReport& o) {
  w.beginObject();
  text(w, "owner", o.Owner);
  optText(w, "file", o.File);
  if (o.Line > 0) number(w, "line", o.Line);
  optText(w, "setting", o.Setting);
  text(w, "effect", bootWakeWord(o.Effect));
  optText(w, "profile", o.Profile);
  optText(w, "note", o.Note);
  w.endObject();
}

void writeLinux(Writer& w, const LinuxReport& r) {
  w.key("linux");
  w.beginObject();
  optText(w, "distribution", r.Distribution);
  optList(w, "sleep_states", r.SleepStates);
  optList(w, "mem_sleep", r.MemSleep);
  optText(w, "mem_sleep_default", r.MemSleepDefault);
  w.key("tlp");
  w.beginObject();
  flag(w, "installed", r.TLP.Installed);
  optText(w, "wol_disable", r.TLP.WOLDisable);
  optText(w, "source", r.TLP.Source);
  w.endObject();
  w.key("interfaces");
  w.beginArray();
  for (const auto& i : r.Interfaces) {
    w.beginObject();
    text(w, "name", i.Name);
    optText(w, "kind", i.Kind);
    optText(w, "wol_supported", i.WakeSupported);
    optText(w, "wol_enabled", i.WakeEnabled);
    optText(w, "wol_error", i.WakeError);
    optText(w, "device_wakeup", i.DeviceWakeup);
    optText(w, "acpi_wakeup", i.ACPIWakeup);
    optText(w, "permanent_mac", i.PermanentMAC);
    optText(w, "addr_assign_type", i.AddressAssignment);
    text(w, "next_boot", nextBootWord(i.NextBoot));
    if (i.Decider && *i.Decider < i.Owners.size()) {
      number(w, "next_boot_owner", static_cast<std::int64_t>(*i.Decider));
    }
    w.key("owners");
    w.beginArray();
    for (const auto& o : i.Owners) writeOwner(w, o);
    w.endArray();
    w.endObject();
  }
  w.endArray();
  optList(w, "notes", r.Notes);
  w.endObject();
}

void writeTarget(Writer& w, const TargetReport& t) {
  w.key("target");
  w.beginObject();
  optText(w, "mac", t.MAC);
  optText(w, "mac_source", t.MACSource);
  optText(w, "ip", t.IP);
  if (t.VLANID) number(w, "vlan_id", *t.VLANID);
  optText(w, "selected_interface", t.SelectedInterface);
  optText(w, "neighbor_mac", t.NeighborMAC);
  optText(w, "neighbor_state", t.NeighborState);
  optText(w, "neighbor_source", t.NeighborSource);
  if (t.SameSubnet) flag(w, "same_subnet", *t.SameSubnet);
  optText(w, "suggested_broadcast", t.SuggestedBroadcast);
  optText(w, "requested_broadcast", t.RequestedBroadcast);
  flag(w, "mac_valid", t.MACValid);
  flag(w, "ip_valid", t.IPValid);
  writeChecks(w, t.Checks);
  if (t.SendStatus) text(w, "send_status", statusWord(*t.SendStatus));
  optText(w, "send_message", t.SendMessage);
  w.endObject();
}

}  // namespace

std::string jsonQuote(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char c = decodeUtf8(s, i);
    if (!c.valid) {
      out += "\\ufffd";
    } else if (c.code == '"' || c.code == '\\') {
      out += '\\';
      out += static_cast<char>(c.code);
    } else if (c.code == '\b') {
      out += "\\b";
    } else if (c.code == '\f') {
      out += "\\f";
    } else if (c.code == '\n') {
      out += "\\n";
    } else if (c.code == '\r') {
      out += "\\r";
    } else if (c.code == '\t') {
      out += "\\t";
    } else if (c.code < 0x20 || c.code == '<' || c.code == '>' || c.code == '&') {
      out += "\\u00";
      out += kHex[c.code >> 4];
      out += kHex[c.code & 0xF];
    } else if (c.code == 0x2028 || c.code == 0x2029) {
      out += c.code == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, c.width));
    }
    i += c.width;
  }
  out += '"';
  return out;
}

std::string formatRFC3339(const TimePoint& t) {
  std::int64_t days = t.unixSeconds / 86400;
  std::int64_t secs = t.unixSeconds % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  std::int64_t year;
  unsigned month, day;
  civilFromDays(days, year, month, day);
  if (year < 0 || year > 9999) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(year),
                month, day, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  std::string out = buf;
  if (t.nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanos % 1000000000u));
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  out += 'Z';
  return out;
}

tl::expected<std::string, std::string> encodeReportJSON(const Report& r) {
  const std::string generated = formatRFC3339(r.GeneratedAt);
  if (generated.empty()) return tl::unexpected(std::string("generated_at: year outside of range [0,9999]"));
  Writer w;
  w.beginObject();
  w.key("generated_at");
  w.string(generated);
  writeHost(w, r.Host);
  w.key("interfaces");
  if (r.Interfaces) {
    w.beginArray();
    for (const auto& i : *r.Interfaces) writeInterface(w, i);
    w.endArray();
  } else {
    w.null();
  }
  writeFirmware(w, r.Firmware);
  writeWindows(w, r.Windows);
  if (r.Linux) writeLinux(w, *r.Linux);
  if (r.Target) writeTarget(w, *r.Target);
  writeChecks(w, r.Checks);
  w.endObject();
  return w.take();
}

}  // namespace netrouse

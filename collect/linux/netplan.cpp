// netplan: the ethernets of /{lib,etc,run}/netplan/*.yaml. A file in /run
// hides one of the same name in /etc, which hides one in /lib; the files
// are then merged in file-name order, later keys over earlier ones.
// netplan turns wakeonlan into a .link file for networkd and into a
// keyfile for NetworkManager.
#include <yaml-cpp/yaml.h>

#include <map>

#include "util/address.h"
#include "collect/linux/owners.h"
#include "util/glob.h"

namespace netrouse {
namespace {

bool isYAMLName(std::string_view name) { return name.ends_with(".yaml") && name[0] != '.'; }

int lineOf(const YAML::Node& n) { return n.Mark().line + 1; }

std::optional<std::string> scalar(const YAML::Node& map, const char* key) {
  const YAML::Node n = map[key];
  if (!n || !n.IsScalar()) return std::nullopt;
  return n.Scalar();
}

// YAML 1.1 booleans as netplan reads them.
std::optional<bool> boolean(const std::string& text) {
  static const char* const kTrue[] = {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON", "y", "Y"};
  static const char* const kFalse[] = {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF", "n", "N"};
  for (const char* t : kTrue) {
    if (text == t) return true;
  }
  for (const char* f : kFalse) {
    if (text == f) return false;
  }
  return std::nullopt;
}

// One file's network section into the merged definitions.
void mergeFile(const std::string& path, const YAML::Node& root, std::string& globalRenderer,
               std::map<std::string, NetplanDefinition>& defs) {
  const YAML::Node network = root["network"];
  if (!network || !network.IsMap()) return;
  if (auto r = scalar(network, "renderer")) globalRenderer = *r;
  const YAML::Node ethernets = network["ethernets"];
  if (!ethernets || !ethernets.IsMap()) return;
  for (const auto& item : ethernets) {
    if (!item.first.IsScalar() || !item.second.IsMap()) continue;
    const std::string id = item.first.Scalar();
    const YAML::Node& body = item.second;
    NetplanDefinition& d = defs[id];
    d.id = id;
    d.file = path;
    d.line = lineOf(item.first);
    if (auto r = scalar(body, "renderer")) d.renderer = *r;
    if (const YAML::Node w = body["wakeonlan"]; w && w.IsScalar()) {
      d.wakeonlan = boolean(w.Scalar());
      d.wakeonlanFile = path;
      d.wakeonlanLine = lineOf(w);
    }
    if (const YAML::Node m = body["match"]; m && m.IsMap()) {
      d.hasMatch = true;
      d.matchName = scalar(m, "name").value_or("");
      d.matchMAC = scalar(m, "macaddress").value_or("");
      d.matchDriver = scalar(m, "driver").value_or("");
    }
    if (body["set-name"] || body["mtu"]) d.otherLinkSettings = true;
  }
}

bool matches(const NetplanDefinition& d, const LinkFacts& link) {
  if (!d.hasMatch) return d.id == link.name;
  if (!d.matchName.empty() && !globMatch(d.matchName, link.name)) return false;
  if (!d.matchMAC.empty()) {
    const std::string mac = normalizeMAC(d.matchMAC).value_or("");
    if (mac.empty() || (mac != link.mac && mac != link.permanentMAC)) return false;
  }
  if (!d.matchDriver.empty() && !globMatch(d.matchDriver, link.driver)) return false;
  return true;
}

}  // namespace

NetplanConfig readNetplan(const RootedFiles& files) {
  NetplanConfig c;
  c.installed = files.exists("/usr/sbin/netplan") || files.exists("/usr/bin/netplan");
  std::string globalRenderer;
  std::map<std::string, NetplanDefinition> defs;
  for (const auto& path : mergedFolders(files, {"/run/netplan", "/etc/netplan", "/lib/netplan"},
                                        isYAMLName, c.folders)) {
    auto text = files.read(path);
    if (!text) {
      c.unreadable.push_back({path, {}, text.error()});
      continue;
    }
    try {
      mergeFile(path, YAML::Load(*text), globalRenderer, defs);
    } catch (const YAML::Exception& e) {
      c.unreadable.push_back({path, {}, std::string("YAML 无法解析：") + e.what()});
    }
  }
  for (auto& [id, d] : defs) {
    if (d.renderer.empty()) d.renderer = globalRenderer.empty() ? "networkd" : globalRenderer;
    c.ethernets.push_back(std::move(d));
  }
  return c;
}

void netplanOwners(const NetplanConfig& netplan, const NMConfig& nm, const LinkFacts& link,
                   std::string_view renderer, std::vector<WakeOwnerReport>& owners) {
  if (!netplan.installed) return;
  const bool forNM = renderer == "NetworkManager";
  if (forNM) {
    // Whichever renderer they name, they could be the last word.
    for (const auto& f : netplan.folders) owners.push_back(unknownOwner("netplan", f.path, f.error));
    for (const auto& f : netplan.unreadable) owners.push_back(unknownOwner("netplan", f.path, f.error));
  }
  for (const auto& d : netplan.ethernets) {
    if ((d.renderer == "NetworkManager") != forNM || !matches(d, link)) continue;
    WakeOwnerReport o;
    o.owner = "netplan";
    o.file = d.wakeonlan ? d.wakeonlanFile : d.file;
    o.line = d.wakeonlan ? d.wakeonlanLine : d.line;
    o.profile = d.id;
    o.setting = "ethernets." + d.id + ".wakeonlan: " +
                (d.wakeonlan ? (*d.wakeonlan ? "true" : "false") : std::string("未设置")) +
                "（renderer " + d.renderer + "）";
    if (!forNM) {
      if (d.wakeonlan || d.otherLinkSettings) {
        o.effect = d.wakeonlan.value_or(false) ? BootWake::On : BootWake::Off;
        o.note = std::string("netplan 生成的 .link 文件写入 WakeOnLan=") +
                 (o.effect == BootWake::On ? "magic" : "off");
      } else {
        o.note = "wakeonlan 未设置且无 set-name/mtu，netplan 不生成 .link 文件";
      }
    } else if (!nm.installed) {
      o.note = "renderer 为 NetworkManager，但 NetworkManager 未安装";
    } else if (d.wakeonlan.value_or(false)) {
      // netplan writes wake-on-lan=1, NetworkManager's "default".
      o.note = "netplan 为 NetworkManager 写入 wake-on-lan=1（default）";
      resolveNMDefault(nm, o);
    } else {
      o.effect = BootWake::Off;
      o.note = "netplan 为 NetworkManager 写入 wake-on-lan=0";
    }
    owners.push_back(std::move(o));
  }
}

}  // namespace netrouse

/*
 * Merges the ethernets of netplan's YAML files by ID and works out which .link files and
 * NetworkManager keyfiles would come from them. Reading collects the texts and hands them to the
 * parser, which folds each file into one map and settles renderers only after the last file.
 * Rendering writes the predicted files as text and sends them through the parsers of those
 * formats, so a prediction has the same types as a file from disk. The remaining functions match a
 * definition to a card, trace a /run path back to its definition, and rewrite an owner report to
 * point at the YAML.
 */
#include "collect/linux/netplan.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>

#include "util/address.h"
#include "util/glob.h"
#include "util/text.h"

namespace netrouse {
namespace {

const char* const kLinkFolder = "/run/systemd/network";
const char* const kProfileFolder = "/run/NetworkManager/system-connections";

// The suffix test comes first: it guarantees a non-empty name before name[0] is read.
bool isYAMLName(std::string_view name) { return name.ends_with(".yaml") && name[0] != '.'; }

// yaml-cpp counts lines from 0, reports and editors from 1.
int lineOf(const YAML::Node& n) { return n.Mark().line + 1; }

// The map is const so that looking up a missing key yields an undefined node and adds nothing. A
// key with no value is null, not a scalar, and so counts as absent too.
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
  // Any other text, "1" or "tRuE" for example, is neither true nor false and leaves the setting
  // unset.
  return std::nullopt;
}

// The keys that make netplan write a .link file, wakeonlan: true aside.
bool isLinkSetting(const std::string& key) {
  return key == "set-name" || key == "mtu" || key.ends_with("-offload");
}

struct Definition {
  NetplanDefinition d;
  std::string ownRenderer, typeRenderer;
};

// One file's network section into the merged definitions.
void mergeFile(const std::string& path, const YAML::Node& root, std::string& globalRenderer,
               std::map<std::string, Definition>& defs) {
  const YAML::Node network = root["network"];
  if (!network || !network.IsMap()) return;
  // Taken before the ethernets check, so a file that holds nothing but a renderer still sets the
  // global one.
  if (auto r = scalar(network, "renderer")) globalRenderer = *r;
  const YAML::Node ethernets = network["ethernets"];
  if (!ethernets || !ethernets.IsMap()) return;
  const std::string typeRenderer = scalar(ethernets, "renderer").value_or("");
  for (const auto& item : ethernets) {
    if (!item.first.IsScalar() || !item.second.IsMap()) continue;
    const std::string id = item.first.Scalar();
    const YAML::Node& body = item.second;
    // Finds the entry an earlier file made or starts a new one. Below, only keys present in this
    // file overwrite, so a later file with just wakeonlan keeps the earlier match; file and line
    // move to the latest file that names the ID.
    Definition& def = defs[id];
    NetplanDefinition& d = def.d;
    d.id = id;
    d.file = path;
    d.line = lineOf(item.first);
    if (!typeRenderer.empty()) def.typeRenderer = typeRenderer;
    if (auto r = scalar(body, "renderer")) def.ownRenderer = *r;
    if (const YAML::Node w = body["wakeonlan"]; w && w.IsScalar()) {
      // A word that is no boolean clears the value of an earlier file, since the result is
      // assigned even when empty.
      d.wakeonlan = boolean(w.Scalar());
      d.wakeonlanFile = path;
      d.wakeonlanLine = lineOf(w);
    }
    if (const YAML::Node m = body["match"]; m && m.IsMap()) {
      // A later match replaces the earlier one as a whole: name and MAC fall back to empty and the
      // drivers are cleared, even if the new match gives only one of them.
      d.hasMatch = true;
      d.matchName = scalar(m, "name").value_or("");
      d.matchMAC = scalar(m, "macaddress").value_or("");
      d.matchDrivers.clear();
      if (const YAML::Node drivers = m["driver"]) {
        if (drivers.IsScalar()) d.matchDrivers.push_back(drivers.Scalar());
        if (drivers.IsSequence()) {
          for (const auto& one : drivers) {
            if (one.IsScalar()) d.matchDrivers.push_back(one.Scalar());
          }
        }
      }
    }
    if (auto name = scalar(body, "set-name")) d.setName = *name;
    // Only ever set, never reset: one link setting in any of the files is enough for the merged
    // definition.
    for (const auto& key : body) {
      if (key.first.IsScalar() && isLinkSetting(key.first.Scalar())) d.linkSettings = true;
    }
  }
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The .link file the generator writes: its [Match] from the definition's
// match (no match: the ID as the original name), WakeOnLan=magic for
// wakeonlan: true and off otherwise.
LinkFile linkFor(const NetplanDefinition& d) {
  // For the ID enp3s0 with only an mtu, this gives OriginalName=enp3s0 and WakeOnLan=off. Unset
  // and false both come out as off.
  std::string text = "[Match]\n";
  if (!d.hasMatch) text += "OriginalName=" + d.id + "\n";
  if (!d.matchName.empty()) text += "OriginalName=" + d.matchName + "\n";
  if (!d.matchMAC.empty()) text += "PermanentMACAddress=" + d.matchMAC + "\n";
  if (!d.matchDrivers.empty()) text += "Driver=" + joinTexts(d.matchDrivers, " ") + "\n";
  text += std::string("\n[Link]\nWakeOnLan=") + (d.wakeonlan.value_or(false) ? "magic" : "off") + "\n";
  return parseLinkFile(std::string(kLinkFolder) + "/10-netplan-" + d.id + ".link", text);
}

bool isGlob(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

// The keyfile the generator writes for NetworkManager: wake-on-lan=1
// (NetworkManager's default) for wakeonlan: true, 0 otherwise; the card
// named by set-name, else by the ID, a plain name or the MAC it matches,
// and a glob as a [match] pattern.
NMProfile profileFor(const NetplanDefinition& d) {
  std::string text = "[connection]\nid=netplan-" + d.id + "\ntype=ethernet\n";
  if (!d.setName.empty()) {
    text += "interface-name=" + d.setName + "\n";
  } else if (!d.hasMatch) {
    text += "interface-name=" + d.id + "\n";
  } else if (!d.matchName.empty() && !isGlob(d.matchName)) {
    text += "interface-name=" + d.matchName + "\n";
  }
  text += std::string("\n[ethernet]\nwake-on-lan=") + (d.wakeonlan.value_or(false) ? "1" : "0") + "\n";
  // With set-name the profile is tied to the new name alone, so neither the MAC nor a glob is
  // added as a further restriction.
  if (!d.matchMAC.empty() && d.setName.empty()) text += "mac-address=" + d.matchMAC + "\n";
  if (isGlob(d.matchName) && d.setName.empty()) text += "\n[match]\ninterface-name=" + d.matchName + ";\n";
  NMProfile p = parseNMProfile(std::string(kProfileFolder) + "/netplan-" + d.id + ".nmconnection", text);
  // Marks text that was built here and not read from disk, so that networkManagerOwners adds no
  // note on who read the keyfile.
  p.predicted = true;
  return p;
}

}  // namespace

NetplanConfig readNetplan(const RootedFiles& files) {
  std::vector<NetplanText> texts;
  std::vector<ConfigFile> unreadable;
  std::vector<FolderError> folderErrors;
  std::int64_t newest = 0;
  const std::vector<std::string> folders = {"/run/netplan", "/etc/netplan", "/lib/netplan"};
  for (const auto& folder : folders) {
    // The folders' own times count because removing a file changes its folder but leaves no file
    // to look at.
    if (auto st = files.status(folder)) newest = std::max(newest, st->modified);
  }
  for (const auto& path : mergedFolders(files, folders, isYAMLName, folderErrors)) {
    if (auto st = files.status(path)) newest = std::max(newest, st->modified);
    auto text = files.read(path);
    if (!text) {
      unreadable.push_back({path, {}, text.error()});
      continue;
    }
    texts.push_back({path, std::move(*text)});
  }
  // Starts from a fresh config, so the fields known only from the disk have to be filled in after
  // this call. Read failures then go ahead of the parse failures it found.
  NetplanConfig c = parseNetplan(texts);
  c.installed = files.exists("/usr/sbin/netplan") || files.exists("/usr/bin/netplan");
  c.newest = newest;
  c.folders = std::move(folderErrors);
  c.unreadable.insert(c.unreadable.begin(), unreadable.begin(), unreadable.end());
  return c;
}

NetplanConfig parseNetplan(const std::vector<NetplanText>& files) {
  NetplanConfig c;
  std::string globalRenderer;
  std::map<std::string, Definition> defs;
  for (const auto& [path, text] : files) {
    try {
      // The text is parsed in full before mergeFile runs, so a file with a syntax error is listed
      // as unreadable and adds nothing to the definitions, while the other files still count.
      mergeFile(path, YAML::Load(text), globalRenderer, defs);
    } catch (const YAML::Exception& e) {
      c.unreadable.push_back({path, {}, ReadError{ReadProblem::Other, std::string("YAML: ") + e.what()}});
    }
  }
  // The map puts the definitions in order of ID, not in the order of the files.
  for (auto& [id, def] : defs) {
    NetplanDefinition d = std::move(def.d);
    d.renderer = !def.ownRenderer.empty()    ? def.ownRenderer
                 : !def.typeRenderer.empty() ? def.typeRenderer
                 : !globalRenderer.empty()   ? globalRenderer
                                             : "networkd";
    if (d.renderer == "NetworkManager" && !d.matchDrivers.empty()) {
      d.generatorError = "NetworkManager definitions do not support matching by driver";  // the generator's words
    }
    c.ethernets.push_back(std::move(d));
  }
  return c;
}

bool netplanMatches(const NetplanDefinition& d, const LinkFacts& link) {
  // Without a match the ID is compared literally, not as a glob. With one, each criterion given
  // must hold, and an empty match fits every card.
  if (!d.hasMatch) return d.id == link.name;
  if (!d.matchName.empty() && !globMatch(d.matchName, link.name)) return false;
  if (!d.matchMAC.empty()) {
    const std::string mac = normalizeMAC(d.matchMAC).value_or("");
    // A MAC that cannot be normalized matches no card; otherwise either the current or the
    // permanent address will do.
    if (mac.empty() || (mac != link.mac && mac != link.permanentMAC)) return false;
  }
  if (!d.matchDrivers.empty() &&
      std::none_of(d.matchDrivers.begin(), d.matchDrivers.end(),
                   [&](const std::string& g) { return globMatch(g, link.driver); })) {
    return false;
  }
  return true;
}

// The source pointers point into netplan.ethernets, at the same index as the link or profile they
// belong to. The config must outlive the result, and its vector must not change meanwhile.
NetplanOutput renderNetplan(const NetplanConfig& netplan) {
  NetplanOutput out;
  if (!netplan.installed) return out;
  for (const auto& d : netplan.ethernets) {
    // Either renderer gets a .link file, and only for these settings.
    if (d.wakeonlan.value_or(false) || d.linkSettings) {
      out.links.push_back(linkFor(d));
      out.linkSources.push_back(&d);
    }
    if (d.renderer == "NetworkManager") {
      out.profiles.push_back(profileFor(d));
      out.profileSources.push_back(&d);
    }
  }
  return out;
}

const NetplanDefinition* netplanSource(const NetplanConfig& netplan, const std::string& path) {
  const std::string name = fileName(path);
  for (const auto& d : netplan.ethernets) {
    // rfind with position 0 tests for a prefix. So /run/systemd/network/10-netplan-lan.link leads
    // to the definition lan, while the same name under /etc leads to none.
    if (path.rfind(kLinkFolder, 0) == 0 && name == "10-netplan-" + d.id + ".link") return &d;
    if (path.rfind(kProfileFolder, 0) == 0 && name == "netplan-" + d.id + ".nmconnection") return &d;
  }
  return nullptr;
}

void tieToNetplan(WakeOwnerReport& o, const NetplanDefinition& d, bool predicted) {
  o.netplanID = d.id;
  // Points at the wakeonlan line if there is a value, else at the line of the ID, where the key
  // could be added.
  o.netplanFile = d.wakeonlan ? d.wakeonlanFile : d.file;
  o.netplanLine = d.wakeonlan ? d.wakeonlanLine : d.line;
  o.netplanRenderer = d.renderer;
  const std::string where = o.netplanFile + ":" + std::to_string(o.netplanLine);
  if (!predicted) {
    o.notes.insert(o.notes.begin(), {OwnerReason::LinkGeneratedByNetplan, where});
    return;
  }
  // Predicted: the owner is the YAML, which is what the admin edits.
  const bool link = o.owner == WakeOwner::SystemdLink;
  o.notes.insert(o.notes.begin(), link ? OwnerNote{OwnerReason::NetplanWritesLink, d.wakeonlan.value_or(false) ? "magic" : "off"}
                                       : OwnerNote{OwnerReason::NetplanWritesKeyfile, d.wakeonlan.value_or(false) ? "1" : "0"});
  o.owner = WakeOwner::Netplan;
  o.file = o.netplanFile;
  o.line = o.netplanLine;
  o.setting = d.wakeonlan ? "ethernets." + d.id + ".wakeonlan: " + (*d.wakeonlan ? "true" : "false") : "";
  o.profile.clear();
  // Inserted last to stand first: the renderer, then what netplan writes, then the notes the
  // report already had.
  o.notes.insert(o.notes.begin(), {OwnerReason::NetplanRenderer, d.renderer});
}

}  // namespace netrouse

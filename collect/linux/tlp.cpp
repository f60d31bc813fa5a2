// TLP: WOL_DISABLE (default Y) switches Wake-on-LAN off on every Ethernet
// card whenever TLP applies its settings. /etc/tlp.d/*.conf are read in
// file-name order, /etc/tlp.conf last; the last value wins.
#include "collect/linux/owners.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

std::string unquote(std::string_view v) {
  v = trimSpace(v);
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return std::string(trimSpace(v));
}

}  // namespace

TLPReport readTLP(const RootedFiles& files, std::vector<std::string>& notes) {
  TLPReport t;
  t.installed = files.exists("/usr/sbin/tlp") || files.exists("/usr/bin/tlp");
  if (!t.installed) return t;
  t.wolDisable = "Y";
  t.source = "default";
  std::vector<FolderError> errors;
  std::vector<std::string> paths = mergedFolders(files, {"/etc/tlp.d"}, isConfName, errors);
  if (files.exists("/etc/tlp.conf")) {
    paths.push_back("/etc/tlp.conf");
  } else if (files.exists("/etc/default/tlp")) {
    paths.push_back("/etc/default/tlp");  // TLP before 1.3
  }
  for (const auto& e : errors) notes.push_back("TLP：无法读取 " + e.path + "（" + e.error + "）");
  for (const auto& path : paths) {
    auto text = files.read(path);
    if (!text) {
      notes.push_back("TLP：无法读取 " + path + "（" + text.error() + "）");
      continue;
    }
    int number = 0;
    for (std::string_view raw : splitLines(*text)) {
      ++number;
      const std::string_view line = trimSpace(raw);
      if (line.rfind("WOL_DISABLE=", 0) != 0) continue;
      const std::string v = toUpper(unquote(line.substr(12)));
      if (v != "Y" && v != "N") continue;  // TLP ignores other values
      t.wolDisable = v;
      t.source = path + ":" + std::to_string(number);
    }
  }
  return t;
}

void tlpOwners(const TLPReport& tlp, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  if (!tlp.installed || link.type != "ether" || !link.kind.empty()) return;
  WakeOwnerReport o;
  o.owner = "tlp";
  if (tlp.source != "default") {
    const std::size_t colon = tlp.source.rfind(':');
    o.file = tlp.source.substr(0, colon);
    o.line = std::stoll(tlp.source.substr(colon + 1));
    o.setting = "WOL_DISABLE=" + tlp.wolDisable;
  } else {
    o.setting = "WOL_DISABLE 未设置（TLP 默认 Y）";
  }
  if (tlp.wolDisable == "Y") {
    o.effect = BootWake::Off;
    o.note = "TLP 对所有有线网卡关闭 WoL";
  } else {
    o.note = "TLP 不改动 WoL";
  }
  owners.push_back(std::move(o));
}

}  // namespace netrouse

/*
 * Judges from a firewall policy whether inbound UDP reaches the given ports, and words the result
 * for a person and as JSON. judgeFirewall settles the overall state first and looks at single
 * ports only when the firewall is on and no active profile blocks everything. For each port,
 * passageIn weighs the rules within one profile, and the worst profile decides. That comparison
 * relies on PortPassage being declared from worst to best, so its enumerators must not be
 * reordered. firewallText and firewallJSON read only the finished finding.
 */
#include "listen/firewall_verdict.h"

#include <algorithm>

#include "render/json_line.h"
#include "util/port_list.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

constexpr int kUdp = 17;
// An IP protocol number fits in one byte, so 256 cannot collide with a real protocol.
constexpr int kAnyProtocol = 256;

const char* profileLabel(FirewallProfile p) {
  switch (p) {
    case FirewallProfile::Domain: return "域";
    case FirewallProfile::Private: return "专用";
    case FirewallProfile::Public: return "公用";
  }
  return "";
}
const char* profileWord(FirewallProfile p) {  // netsh's and the JSON's
  switch (p) {
    case FirewallProfile::Domain: return "domain";
    case FirewallProfile::Private: return "private";
    case FirewallProfile::Public: return "public";
  }
  return "";
}
const char* passageWord(PortPassage p) {
  switch (p) {
    case PortPassage::Blocked: return "blocked";
    case PortPassage::NoRule: return "no-rule";
    case PortPassage::PartlyBlocked: return "partly-blocked";
    case PortPassage::Conditional: return "conditional";
    case PortPassage::Allowed: return "allowed";
  }
  return "";
}

// An empty field counts as no restriction, like "*". The word passed as all is compared without
// regard to case, so "all" equals "All".
bool anyValue(const std::string& v, const char* all) {
  const std::string_view t = trimSpace(v);
  return t.empty() || t == "*" || equalFold(t, all);
}

// Decides only whether a rule concerns this profile, program and port. Limits on addresses, source
// ports or interfaces do not rule it out here; unconditional() looks at those afterwards.
bool appliesTo(const FirewallRule& r, FirewallProfile profile, const std::string& program, std::uint16_t port) {
  if (!r.enabled || !r.inbound) return false;
  // A service rule (even "*") holds only for services; the listener is a program.
  if (!trimSpace(r.serviceName).empty()) return false;
  if (r.protocol != kUdp && r.protocol != kAnyProtocol) return false;
  if (std::find(r.profiles.begin(), r.profiles.end(), profile) == r.profiles.end()) return false;
  // An empty application means any program. The paths are compared without regard to case, as
  // Windows file names usually are.
  if (!r.application.empty() && !equalFold(r.application, program)) return false;
  return localPortsCover(r.localPorts, port);
}

// Whether the rule holds for every packet to the port, or only for those
// to some local address, from some senders or source ports, or on some
// interfaces.
bool unconditional(const FirewallRule& r) {
  return anyValue(r.localAddresses, "*") && anyValue(r.remoteAddresses, "*") && anyValue(r.remotePorts, "*") &&
         anyValue(r.interfaceTypes, "All") && r.interfaces.empty();
}

// Weighs the rules for one port in one profile. A full block ends the search at once, whatever
// allow rules came before it, while a limited block is only remembered until all rules have been
// seen.
PortFinding passageIn(const FirewallPolicy& policy, const FirewallProfileState& profile, std::uint16_t port) {
  // The starting point is the profile's default, with an empty rule name. firewallText later uses
  // that empty name to say that the port is allowed by default and not by a rule.
  PortFinding f{port, profile.defaultInboundAllow ? PortPassage::Allowed : PortPassage::NoRule, ""};
  const FirewallRule* partBlock = nullptr;
  for (const auto& r : policy.rules) {
    if (!appliesTo(r, profile.profile, policy.program, port)) continue;
    if (!r.allow) {
      if (unconditional(r)) return {port, PortPassage::Blocked, r.name};
      // The first limited block is the one named. The loop must go on, since a later rule may
      // block the port completely, and that is the stronger finding.
      if (!partBlock) partBlock = &r;
      continue;
    }
    const PortPassage p = unconditional(r) ? PortPassage::Allowed : PortPassage::Conditional;
    if (f.rule.empty() || p > f.passage) f = {port, p, r.name};
  }
  // Without anything letting it in, the part a block rule names changes nothing.
  if (partBlock && f.passage != PortPassage::NoRule) return {port, PortPassage::PartlyBlocked, partBlock->name};
  return f;
}

std::string profileLabels(const std::vector<FirewallProfile>& profiles) {
  std::string out;
  for (auto p : profiles) {
    if (!out.empty()) out += "、";
    out += profileLabel(p);
  }
  return out.empty() ? "无" : out;
}

}  // namespace

// Goes through the comma-separated items and treats a single port as a range with equal ends. An
// item that cannot be read is skipped without spoiling the others: "x,9" still covers 9.
bool localPortsCover(const std::string& localPorts, std::uint16_t port) {
  if (anyValue(localPorts, "*")) return true;
  const std::string_view all = localPorts;
  for (std::size_t pos = 0; pos <= all.size();) {
    // When no comma is left, find gives npos and min turns it into the length. For "7,9" the items
    // end at 1 and 3, so pos becomes 2 and then 4, which is past the length and ends the loop.
    const std::size_t comma = std::min(all.find(',', pos), all.size());
    const std::string_view t = trimSpace(all.substr(pos, comma - pos));
    pos = comma + 1;
    const auto dash = t.find('-');
    const std::string_view low = trimSpace(t.substr(0, dash));
    const std::string_view high = dash == std::string_view::npos ? low : trimSpace(t.substr(dash + 1));
    auto number = [](std::string_view s) -> long {
      // Five digits are enough for 65535 and cannot overflow a long. A number such as 99999 gets
      // through but matches nothing, because port has only 16 bits.
      if (s.empty() || s.size() > 5) return -1;
      long v = 0;
      for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
      }
      return v;
    };
    // An open range such as "9-" has an empty upper end, which gives -1, so the item covers
    // nothing.
    const long a = number(low), b = number(high);
    if (a >= 0 && b >= 0 && a <= port && port <= b) return true;
  }
  return false;
}

FirewallFinding judgeFirewall(const tl::expected<FirewallPolicy, std::string>& policy,
                              const std::vector<std::uint16_t>& ports) {
  FirewallFinding f;
  if (!policy) {
    f.error = policy.error();
    return f;
  }
  f.program = policy->program;
  std::vector<const FirewallProfileState*> on;
  for (const auto& p : policy->active) {
    if (p.enabled) on.push_back(&p);
  }
  if (on.empty()) {
    f.state = FirewallFinding::State::Off;
    for (const auto& p : policy->active) f.profiles.push_back(p.profile);
    return f;
  }
  for (const auto* p : on) f.profiles.push_back(p->profile);
  // One such profile is enough. Allow rules cannot help against this setting, so the ports are
  // left unjudged and the list stays empty.
  if (std::any_of(on.begin(), on.end(), [](const FirewallProfileState* p) { return p->blockAllInbound; })) {
    f.state = FirewallFinding::State::BlocksAll;
    return f;
  }
  f.state = FirewallFinding::State::On;
  for (std::uint16_t port : ports) {
    PortFinding worst{port, PortPassage::Allowed, ""};
    bool first = true;
    for (const auto* p : on) {
      PortFinding here = passageIn(*policy, *p, port);
      // A smaller value is a worse passage, and on a tie the earlier profile's rule is kept. The
      // first finding must be taken unconditionally: an Allowed one is not smaller than the
      // Allowed placeholder, so the name of its rule would be lost.
      if (first || here.passage < worst.passage) worst = here;
      first = false;
    }
    f.ports.push_back(worst);
  }
  return f;
}

std::string firewallText(const FirewallFinding& f) {
  const std::string profiles = "当前网络配置文件（" + profileLabels(f.profiles) + "）";
  switch (f.state) {
    case FirewallFinding::State::Unread:
      return "Windows 防火墙: 未能读取（" + f.error +
             "）；请在“Windows Defender 防火墙 > 高级设置 > 入站规则”中核对监听的 UDP 端口。\n";
    case FirewallFinding::State::Off:
      return "Windows 防火墙: " + profiles + "的防火墙已关闭，不会拦截 UDP。\n";
    case FirewallFinding::State::BlocksAll:
      return "Windows 防火墙: " + profiles +
             "设为阻止所有传入连接（包括允许的应用），UDP 包到不了本程序；请在“Windows Defender 防火墙”中取消该选项。\n";
    case FirewallFinding::State::On: break;
  }
  std::string text = "Windows 防火墙: " + profiles + "已开启";
  // Collects the ports that a new allow rule would help: those without a rule and those allowed
  // only under conditions. Blocked and partly blocked ports stay out, since a block rule wins over
  // an allow rule.
  std::vector<std::uint16_t> missing;
  for (const auto& p : f.ports) {
    text += "；UDP " + std::to_string(p.port);
    switch (p.passage) {
      case PortPassage::Allowed:
        text += p.rule.empty() ? " 默认允许入站" : " 有允许的入站规则（" + p.rule + "）";
        break;
      case PortPassage::Conditional:
        text += " 只在规则“" + p.rule + "”限定的地址、端口或接口上允许";
        missing.push_back(p.port);
        break;
      case PortPassage::NoRule:
        text += " 没有允许的入站规则";
        missing.push_back(p.port);
        break;
      case PortPassage::Blocked:
        text += " 被入站规则“" + p.rule + "”阻止（阻止规则优先，须先停用它）";
        break;
      case PortPassage::PartlyBlocked:
        text += " 在入站规则“" + p.rule + "”限定的地址、端口或接口上被阻止（阻止规则优先，请核对该规则）";
        break;
    }
  }
  text += "。\n";
  if (!missing.empty()) {
    // The command takes the profiles as one comma-separated value, so the rule covers just the
    // profiles that were judged.
    std::string profileList;
    for (auto p : f.profiles) {
      if (!profileList.empty()) profileList += ",";
      profileList += profileWord(p);
    }
    // Only this program, only UDP, only these ports, only these profiles.
    text += "  以管理员身份运行以下命令可只为本程序放行这些端口:\n  netsh advfirewall firewall add rule name=\"netrouse-listen UDP " +
            portListText(missing, ",") + "\" dir=in action=allow protocol=UDP localport=" + portListText(missing, ",") +
            " program=\"" + f.program + "\" profile=" + profileList + "\n";
  }
  return text;
}

std::string firewallJSON(const FirewallFinding& f) {
  JsonLine j;
  const char* state = f.state == FirewallFinding::State::Unread      ? "unread"
                      : f.state == FirewallFinding::State::Off       ? "off"
                      : f.state == FirewallFinding::State::BlocksAll ? "block-all-inbound"
                                                                     : "on";
  j.text("state", state);
  if (f.state == FirewallFinding::State::Unread) {
    j.text("error", f.error);
    return j.str();
  }
  std::vector<std::string> profiles;
  for (auto p : f.profiles) profiles.push_back(profileWord(p));
  j.texts("profiles", profiles);
  if (f.state == FirewallFinding::State::On) {
    std::string ports = "[";
    for (const auto& p : f.ports) {
      JsonLine one;
      // An empty rule name leaves the "rule" member out, as for a port that has no rule.
      one.integer("port", p.port).text("passage", passageWord(p.passage)).optText("rule", p.rule);
      // The text starts as "[", so a length above 1 means that an entry is already there and a
      // comma is needed.
      if (ports.size() > 1) ports += ",";
      ports += one.str();
    }
    // The array is already JSON text, so it goes in raw; as a text member it would be quoted.
    j.raw("ports", ports + "]");
  }
  return j.str();
}

}  // namespace netrouse

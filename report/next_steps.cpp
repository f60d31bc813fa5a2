#include "report/next_steps.h"

#include <algorithm>
#include <string_view>

#include "report/queries.h"

namespace netrouse {
namespace {

// The order of fixing (see the header).
enum class FixStage { CommandLine, Card, CardSettings, SystemSettings, Firmware, Path };

bool startsWith(std::string_view id, std::string_view prefix) { return id.substr(0, prefix.size()) == prefix; }

// Check IDs name what a check is about; per-card and per-setting IDs carry
// a name after their prefix.
FixStage stageOf(std::string_view id) {
  // A target option that is no address: what the run judged is not the target.
  for (const char* p : {"target-mac", "target-mac-valid", "target-ip", "broadcast"}) {
    if (id == p) return FixStage::CommandLine;
  }
  for (const char* p : {"interfaces", "active-interface", "selected-interface"}) {
    if (id == p) return FixStage::Card;
  }
  if (id == "bios-wol" || id == "standby-power" || startsWith(id, "bios-setting-")) return FixStage::Firmware;
  for (const char* p : {"fast-startup", "sleep-states", "s2idle-suspend", "secure-boot", "windows-"}) {
    if (startsWith(id, p)) return FixStage::SystemSettings;
  }
  for (const char* p : {"target-", "neighbor-", "switch-broadcast", "send-wol"}) {
    if (startsWith(id, p)) return FixStage::Path;
  }
  // wake-*, physical-*, powercfg-*, permanent-mac-*, device-wakeup-*,
  // tlp-wol, wol-persist-*, and any other card setting.
  return FixStage::CardSettings;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The target as the companions' command lines take it; placeholders for
// what the report does not know.
std::string targetIP(const Report& r) { return r.target && r.target->ipValid ? r.target->ip : "目标IP"; }
std::string targetMAC(const Report& r) { return r.target && r.target->macValid ? r.target->mac : "目标MAC"; }

// Without a target the run is about this machine, the one to be woken: the
// first active card's address with its prefix, and its MAC.
struct ThisCard {
  std::string cidr = "本机IP/前缀长度";
  std::string mac = "本机MAC";
};
ThisCard thisCard(const Report& r) {
  if (!r.interfaces) return {};
  for (const auto& i : *r.interfaces) {
    if (!i.isActive() || !i.addresses) continue;
    for (const auto& a : ipv4Addresses(i)) {
      if (a.cidr.find('/') != std::string::npos) return {a.cidr, i.hardwareAddr};
    }
  }
  return {};
}

// Which way of sending reaches the target is proved on the target itself,
// by the listener, against the probe sent from the sender.
std::string probeStep(const Report& r) {
  if (!r.target) {
    const ThisCard card = thisCard(r);
    return "在这台机器上运行 netrouse-listen --probe，再在发送魔术包的电脑上运行 netrouse-wake --probe --ip " + card.cidr +
           " " + card.mac + "：探测结果说明哪种发送方式能到达这里";
  }
  return "在目标上运行 netrouse-listen --probe，再在本机运行 netrouse-wake --probe --ip " + targetIP(r) + "/前缀长度 " +
         targetMAC(r) + "：探测结果说明哪种发送方式能到达";
}

// Checks about the path, settled by the companions.
std::string settleStep(const Check& c, const Report& r) {
  if (c.id == "switch-broadcast" || c.id == "target-subnet" || c.id == "target-vlan") return probeStep(r);
  if (c.id == "send-wol" && c.status == CheckStatus::Pass) {
    // The sender cannot see whether its packet arrived, nor whether it woke.
    return "在目标上运行 netrouse-listen 看魔术包是否到达；或在本机运行 netrouse-wake --ip " + targetIP(r) +
           " --wait 120 " + targetMAC(r) + "，看目标是否开机";
  }
  if (c.id == "send-wol") return probeStep(r);
  return "";
}

int severityRank(CheckSeverity s) { return static_cast<int>(s); }

}  // namespace

NextSteps planNextSteps(const Report& report) {
  NextSteps out;
  std::vector<const Check*> fix, warn;
  for (const auto& c : report.checks) {
    switch (c.status) {
      case CheckStatus::Fail: fix.push_back(&c); break;
      case CheckStatus::Warn: warn.push_back(&c); break;
      case CheckStatus::Manual: out.manual.push_back({c.title, firstLine(c.action), settleStep(c, report)}); break;
      case CheckStatus::Pass:
        ++out.passed;
        // A packet sent is not a packet arrived: only the target can tell.
        if (c.id == "send-wol") out.manual.push_back({"魔术包是否到达、目标是否醒来", "", settleStep(c, report)});
        break;
      case CheckStatus::Info: break;
    }
  }
  const auto byOrder = [](const Check* a, const Check* b) {
    const auto sa = stageOf(a->id), sb = stageOf(b->id);
    if (sa != sb) return sa < sb;
    return severityRank(a->severity) < severityRank(b->severity);
  };
  std::stable_sort(fix.begin(), fix.end(), byOrder);
  std::stable_sort(warn.begin(), warn.end(), byOrder);
  for (const Check* c : fix) out.fix.push_back({c->title, firstLine(c->action), settleStep(*c, report)});
  for (const Check* c : warn) out.warn.push_back({c->title, firstLine(c->action), settleStep(*c, report)});
  return out;
}

}  // namespace netrouse

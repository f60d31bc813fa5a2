/*
 * Turns a WakeRun into an exit status, text for a person or one JSON line, without changing the
 * run or writing anything out. The outcome is not stored: wakeResult works it out from the run's
 * fields, and the status, the closing text and the JSON all ask it, so they agree. The text has
 * two halves, what was sent and what came of it, so that a caller can show the first before a long
 * wait and the second after it.
 */
#include "wake/wake_report.h"

#include "render/json_line.h"

namespace netrouse {
namespace {

// There is no default case, so a compiler can warn when a new kind lacks a label; a value outside
// the cases gives an empty label.
const char* kindLabel(DestinationKind kind) {
  switch (kind) {
    case DestinationKind::SubnetBroadcast: return "子网广播";
    case DestinationKind::LimitedBroadcast: return "受限广播";
    case DestinationKind::Unicast: return "单播，经路由器";
    case DestinationKind::DirectedBroadcast: return "定向广播，须路由器转发";
    case DestinationKind::Given: return "指定的广播地址";
    case DestinationKind::AllNodes: return "IPv6 所有节点组播";
    case DestinationKind::EthernetBroadcast: return "以太网广播帧";
  }
  return "";
}

// For Tcp the label leaves out the port, which callers append from the sighting.
const char* seenLabel(SeenBy by) {
  switch (by) {
    case SeenBy::Neighbor: return "邻居表（ARP）中的条目变为可达";
    case SeenBy::Icmp: return "ICMP 回显有应答";
    case SeenBy::Tcp: return "TCP 端口有应答";
  }
  return "";
}

// Takes four bits at a time from the top, so leading zeros stay: 0x0842 gives 0, 8, 4 and 2.
std::string hex4(std::uint16_t v) {
  static const char* digits = "0123456789abcdef";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xF];
  return out;
}

// "eth0 192.168.1.5 → 192.168.1.255:9（子网广播）"
std::string streamText(const WakeSend& s) {
  // An empty name means that the routing table picks the interface, and the text says so instead
  // of leaving a gap.
  std::string where = s.interfaceName.empty() ? "（由路由表选择接口）" : s.interfaceName;
  // Appended piece by piece: GCC 12 warns wrongly on `" " + string`.
  if (const std::string source = sourceText(s); !source.empty()) where.append(" ").append(source);
  where.append(" → ").append(destinationText(s));
  // A frame has an EtherType and no port. An IPv6 address has colons of its own, so its port
  // follows a word; an IPv4 port follows a plain colon.
  if (s.spec.kind == ChannelSpec::Kind::Ethernet) {
    where.append(" EtherType ").append(hex4(s.spec.etherType));
  } else if (s.spec.kind == ChannelSpec::Kind::Udp6) {
    where.append(" 端口 ").append(std::to_string(s.spec.port));
  } else {
    where.append(":").append(std::to_string(s.spec.port));
  }
  // A probe's stream is named as the listener names it.
  return where.append("（").append(s.probe ? probeWayLabel(s.probe->way) : kindLabel(s.kind)).append("）");
}

// Comparing with the first stream is enough, since a second target must differ from it somewhere.
// With no streams the loop body never runs, so front() is not called on an empty list.
bool severalTargets(const std::vector<WakeStream>& streams) {
  for (const auto& s : streams) {
    if (s.send.target != streams.front().send.target) return true;
  }
  return false;
}

// Adds up all streams, so one packet on one stream is enough for the run to count as having sent.
int packetsSent(const WakeRun& run) {
  int n = 0;
  for (const auto& s : run.streams) n += s.tally.sent;
  return n;
}

std::string macText(const MACBytes& mac) { return hardwareAddrText(std::vector<std::uint8_t>(mac.begin(), mac.end())); }

}  // namespace

// Boils the run down to four yes-or-no facts: something was sent, a target was watched, it
// answered before the first packet, it answered afterwards.
WakeResult wakeResult(const WakeRun& run) {
  return decideWakeResult(!run.dryRun && packetsSent(run) > 0, run.watched.has_value(), run.before.has_value(),
                          run.seen.has_value());
}

// The dry run has to be handled first: wakeResult calls it NotSent, which would turn a successful
// trial into the NothingSent status.
int wakeExitStatus(const WakeRun& run) {
  if (run.dryRun) return WakeExit::Sent;
  switch (wakeResult(run)) {
    case WakeResult::Sent:
    case WakeResult::Woke: return WakeExit::Sent;
    case WakeResult::NoAnswer: return WakeExit::NoAnswer;
    case WakeResult::NotSent: return WakeExit::NothingSent;
    case WakeResult::AlreadyAwake: return WakeExit::AlreadyAwake;
  }
  return WakeExit::NothingSent;
}

std::string wakeSentText(const WakeRun& run) {
  std::string text;
  if (run.dryRun) text += "试运行：以下魔术包都不会发送。\n";
  if (!run.probeId.empty()) {
    text += "路径探测 " + run.probeId + "：每种方式与端口各一个带标记的魔术包（在目标上用 netrouse-listen --probe 查看哪些到达）\n";
  }
  const bool several = severalTargets(run.streams);
  for (std::size_t i = 0; i < run.streams.size(); ++i) {
    const WakeSend& s = run.streams[i].send;
    // A heading goes before the first stream and, with several targets, wherever the target
    // differs from the stream before. This relies on a target's streams standing together: the
    // order A, B, A would print A's heading twice.
    if (i == 0 || (several && s.target != run.streams[i - 1].send.target)) {
      text += "目标 " + macText(s.target) + ":\n";
    }
    text += "  " + streamText(s) + ": ";
    // The size of round 0 stands for every round of the stream.
    const std::string size = "每个 " + std::to_string(roundPayload(s, 0).size()) + " 字节";
    if (run.dryRun) {
      text += "将发送 " + std::to_string(run.count) + " 个，" + size;
      if (run.count > 1) text += "，间隔 " + std::to_string(run.intervalMs) + " 毫秒";
      text += "\n";
      // A dry run's tallies are empty, so the part below about packets sent and errors is passed
      // over.
      continue;
    }
    const SendTally& t = run.streams[i].tally;
    // A stream can both send and fail: with 2 of 3 sent and an error, the line gives the count and
    // size, then a semicolon and the error. With none sent, only the error appears.
    if (t.sent > 0) text += "已发送 " + std::to_string(t.sent) + "/" + std::to_string(run.count) + " 个，" + size;
    if (!t.error.empty()) text += std::string(t.sent > 0 ? "；" : "") + "失败: " + t.error;
    text += "\n";
  }
  if (!run.linkLocalSkipped.empty()) text += "注意: " + run.linkLocalSkipped + "。\n";
  return text;
}

std::string wakeResultText(const WakeRun& run) {
  if (run.dryRun) return "";
  std::string text;
  for (const auto& n : run.notes) text += "注意: " + n + "\n";

  // Stays empty without --wait; only the results of a wait use it.
  const std::string who = run.watched ? ipv4Text(*run.watched) : "";
  switch (wakeResult(run)) {
    case WakeResult::NotSent:
      text += "结果: 一个包也没有发出（原因见上）。\n";
      break;
    case WakeResult::Sent:
      // What a probe found is read on the target, so this points to the listener instead of
      // suggesting --wait.
      if (!run.probeId.empty()) {
        text += "结果: 已发出 " + std::to_string(packetsSent(run)) + " 个探测包。目标上 netrouse-listen --probe 的结论会说明"
                "哪种方式能到达。\n";
        break;
      }
      text += "结果: 已发出 " + std::to_string(packetsSent(run)) +
              " 个魔术包。没有等待目标开机：加 --ip 与 --wait 秒数，可确认它是否醒来。\n";
      break;
    case WakeResult::Woke:
      // Reading seen without a check relies on Woke being the result only when seen is set;
      // AlreadyAwake relies on before in the same way.
      text += "结果: 目标 " + who + " 已开机：" + seenLabel(run.seen->by);
      if (run.seen->by == SeenBy::Tcp) text += "（" + std::to_string(run.seen->port) + "）";
      text += "，距第一个包 " + std::to_string(run.seen->sinceFirstMs) + " 毫秒。\n";
      if (run.seen->by == SeenBy::Neighbor) {
        // A card with ARP offload answers ARP for a sleeping machine.
        text += "  （邻居表只说明有网卡应答了 ARP；开启 ARP 卸载的网卡在睡眠时也会应答。要确认系统已运行，可加 --check tcp:端口。）\n";
      }
      break;
    case WakeResult::AlreadyAwake:
      text += "结果: 目标 " + who + " 在发送魔术包之前就已应答（" + seenLabel(run.before->by);
      // Appended, not `" " + string`: GCC 12 warns wrongly on the latter.
      if (run.before->by == SeenBy::Tcp) text.append(" ").append(std::to_string(run.before->port));
      text += "）：它已经开机，无法证明魔术包能唤醒它。要验证唤醒，请先让它进入睡眠或关机。\n";
      break;
    case WakeResult::NoAnswer:
      // An interrupted wait did not last its full time, so the text must not claim that the
      // seconds passed.
      text += run.interrupted ? "结果: 等待被中断，目标 " + who + " 还没有应答。\n"
                              : "结果: " + std::to_string(run.waitSeconds) + " 秒内目标 " + who + " 没有应答。\n";
      text +=
          "下一步:\n"
              "  1. 在目标开机时运行 netrouse-listen，看上面这些包中哪些能到达它；\n"
              "  2. 在目标上运行 netrouse，看它为什么没有被唤醒。\n";
      break;
  }
  return text;
}

std::string wakeText(const WakeRun& run) { return wakeSentText(run) + wakeResultText(run); }

// Appends to the caller's document without closing it, so the order of the calls here is the order
// of the members.
void addWakeMembers(JsonLine& doc, const WakeRun& run) {
  std::string sent = "[";
  for (const auto& [s, tally] : run.streams) {
    JsonLine one;
    one.text("target", macText(s.target))
        .optText("interface", s.interfaceName)
        .optText("source", sourceText(s))
        .text("destination", destinationText(s))
        .text("way", destinationKindWord(s.kind));
    if (s.spec.kind == ChannelSpec::Kind::Ethernet) {
      one.integer("ethertype", s.spec.etherType);
    } else {
      one.integer("port", s.spec.port);
    }
    // A dry run's count is what would be sent; "dry_run" says nothing was.
    one.integer("count", run.dryRun ? run.count : tally.sent)
        .integer("bytes", static_cast<std::int64_t>(roundPayload(s, 0).size()));
    if (!run.dryRun) one.optText("error", tally.error);
    // The tag has its own words for the ways, so a probe's stream carries both: a raw frame is
    // "ethernet-broadcast" above and "raw" in here.
    if (s.probe) {
      JsonLine probe;
      probe.text("way", probeWayWord(s.probe->way)).integer("port", s.probe->port);
      one.raw("probe", probe.str());
    }
    // Longer than the opening bracket means that an element is already there, so a comma goes
    // before each one but the first.
    if (sent.size() > 1) sent += ",";
    sent += one.str();
  }
  if (run.dryRun) doc.boolean("dry_run", true);
  doc.optText("probe_id", run.probeId);
  doc.raw("sent", sent + "]").text("result", wakeResultWord(wakeResult(run)));
  // An answer before the first packet takes precedence over a later one, and no time to wake is
  // given, as the packets did not cause it.
  if (run.before) {
    doc.text("seen_by", seenByWord(run.before->by));
    if (run.before->by == SeenBy::Tcp) doc.integer("tcp_port", run.before->port);
  } else if (run.seen) {
    doc.text("seen_by", seenByWord(run.seen->by));
    if (run.seen->by == SeenBy::Tcp) doc.integer("tcp_port", run.seen->port);
    doc.integer("time_to_wake_ms", run.seen->sinceFirstMs);
  }
  std::vector<std::string> notes = run.notes;
  // The reason for skipped ways goes first, matching the text, where it closes the sent half ahead
  // of the notes.
  if (!run.linkLocalSkipped.empty()) notes.insert(notes.begin(), run.linkLocalSkipped);
  if (!notes.empty()) doc.texts("notes", notes);
  if (run.interrupted) doc.boolean("interrupted", true);
}

std::string wakeJSON(const WakeRun& run) {
  JsonLine doc;
  addWakeMembers(doc, run);
  return doc.str() + "\n";
}

}  // namespace netrouse

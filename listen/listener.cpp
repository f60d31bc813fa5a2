#include "listen/listener.h"

#include "listen/firewall_verdict.h"

#include <algorithm>

#include "util/text.h"
#include "render/json_line.h"
#include "render/json_writer.h"

namespace netrouse {
namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

const char* kindWord(const std::string& kind) {
  if (kind == "broadcast") return "广播";
  if (kind == "multicast") return "组播";
  if (kind == "unicast") return "单播";
  return "目的地址未知";
}

TimePoint toTimePoint(UtcTime t) {
  const auto since = t.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  return {seconds.count(), static_cast<std::uint32_t>(
                               std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

double secondsBetween(const TimePoint& a, const TimePoint& b) {
  return static_cast<double>(b.unixSeconds - a.unixSeconds) +
         (static_cast<double>(b.nanos) - static_cast<double>(a.nanos)) / 1e9;
}

std::string describeVerdict(const MagicPayload& m) {
  switch (m.verdict) {
    case MagicPayload::Verdict::Valid: return "有效魔术包";
    case MagicPayload::Verdict::NoSync: return "不是魔术包：没有 6 个 0xFF 的同步头";
    case MagicPayload::Verdict::TooFewRepetitions:
      return "不是魔术包：同步头后目标 MAC 只连续出现 " + std::to_string(m.repetitions) +
             " 次，不足 16 次";
    case MagicPayload::Verdict::RepetitionsDisagree:
      return "不是魔术包：第 " + std::to_string(m.repetitions + 1) + " 个 MAC 副本与第一个不同";
  }
  return "";
}

}  // namespace

ListenSession::ListenSession(ListenConfig config, std::vector<LocalInterface> local,
                             ListenOutputs outputs)
    : config_(std::move(config)), local_(std::move(local)), outputs_(std::move(outputs)) {}

void ListenSession::emitJSON(const std::string& line) {
  if (config_.json) outputs_.out(line + "\n");
  if (outputs_.file) outputs_.file(line + "\n");
}

std::string describeFailure(const ListenFailure& f) {
  const ListenProblem& p = f.problem;
  const bool raw = p.socket == "raw";
  switch (p.kind) {
    case ListenProblem::Kind::InUse:
      return "无法监听 " + p.socket + "：端口已被" + (f.owner ? " " + *f.owner + " " : "其他程序") +
             "占用；请用 --ports 换一个端口，或停止该服务。";
    case ListenProblem::Kind::Permission:
      if (raw) return "无法接收原始帧：需要 root 权限或 CAP_NET_RAW（" + p.text + "）；继续只监听 UDP。";
      return "无法监听 " + p.socket + "：权限不足（" + p.text +
             "）。Linux 上绑定 1024 以下的端口需要 root 或 CAP_NET_BIND_SERVICE；Windows 上该端口可能被"
             "系统保留或被其他程序独占。";
    case ListenProblem::Kind::Unsupported:
      return (raw ? "无法接收原始帧：" : "无法监听 " + p.socket + "：") + "系统不支持（" + p.text + "）。";
    case ListenProblem::Kind::Other:
      break;
  }
  return (raw ? "无法接收原始帧：" : "无法监听 " + p.socket + "：") + p.text + "。";
}

void ListenSession::start(const std::vector<std::string>& listening,
                          const std::vector<ListenFailure>& failures) {
  listening_ = listening;
  failures_ = failures;
  for (const auto& f : failures) outputs_.err(describeFailure(f) + "\n");
  if (!config_.json && !listening.empty()) {
    outputs_.out("正在监听 " + joinTexts(listening, "、") + (config_.timeout > 0 ? "，最多 " + std::to_string(config_.timeout) + " 秒"
                                                           : "") +
                 "；按 Ctrl+C 结束。\n");
  }
}

PacketRecord ListenSession::judge(const Arrival& a, TimePoint time) const {
  PacketRecord r;
  r.time = time;
  r.length = a.payload.size();
  r.port = a.port;
  r.interfaceName = a.interfaceName;
  r.vlan = a.vlan;
  r.sourcePort = a.sourcePort;
  r.sourceMAC = hardwareAddrText(a.sourceMAC);
  if (a.transport == Arrival::Transport::Frame) {
    r.transport = "ethertype-0x0842";
    r.destination = hardwareAddrText(a.destinationMAC);
    if (a.destinationMAC.size() == 6) {
      const bool all = std::all_of(a.destinationMAC.begin(), a.destinationMAC.end(),
                                   [](std::uint8_t b) { return b == 0xFF; });
      r.destinationKind = all ? "broadcast" : (a.destinationMAC[0] & 1) ? "multicast" : "unicast";
    }
  } else {
    r.transport = a.transport == Arrival::Transport::Udp4 ? "udp4" : "udp6";
    if (!a.source.empty()) r.source = ipText(IPBytes(a.source.begin(), a.source.end()));
    if (!a.destination.empty()) {
      const IPBytes d(a.destination.begin(), a.destination.end());
      r.destination = ipText(d);
      if (auto v4 = ipv4Form(d)) {
        bool broadcast = *v4 == IPv4{255, 255, 255, 255};
        for (const auto& ifc : local_) {
          for (const auto& e : ifc.addresses) {
            if (e.kind != AddressEntry::Kind::Prefixed) continue;
            if (auto b = ipv4Broadcast(e.ip, e.mask); b && *b == *v4 && *b != ipv4Form(e.ip)) {
              broadcast = true;
            }
          }
        }
        r.destinationKind = broadcast ? "broadcast" : ((*v4)[0] >= 224 && (*v4)[0] <= 239) ? "multicast"
                                                                                           : "unicast";
      } else {
        r.destinationKind = d.size() == 16 && d[0] == 0xFF ? "multicast" : "unicast";
      }
    }
  }
  r.magic = parseMagicPayload(a.payload);
  if (r.magic.target) {
    const MACBytes& t = *r.magic.target;
    r.targetMAC = hardwareAddrText(std::vector<std::uint8_t>(t.begin(), t.end()));
    for (const auto& ifc : local_) {
      if (std::equal(t.begin(), t.end(), ifc.mac.begin(), ifc.mac.end())) {
        r.localInterface = ifc.name;
        r.localMatch = "current";
        break;
      }
      if (std::equal(t.begin(), t.end(), ifc.permanentMac.begin(), ifc.permanentMac.end())) {
        r.localInterface = ifc.name;
        r.localMatch = "permanent";
        break;
      }
    }
  }
  r.counted = r.magic.verdict == MagicPayload::Verdict::Valid &&
              (!config_.mac || (r.magic.target && *r.magic.target == *config_.mac));
  return r;
}

void ListenSession::flushFold() {
  if (folded_ > 0 && !config_.json) {
    outputs_.out("  （同一来源 2 秒内又收到 " + std::to_string(folded_) + " 个相同的包）\n");
  }
  folded_ = 0;
}

void ListenSession::tick(TimePoint now) {
  if (folded_ > 0 && secondsBetween(foldLast_, now) > 2.0) flushFold();
}

void ListenSession::onArrival(const Arrival& a, TimePoint time) {
  const PacketRecord r = judge(a, time);
  ++received_;
  if (r.magic.verdict == MagicPayload::Verdict::Valid) ++magic_;
  if (r.counted) ++matched_;

  JsonLine j;
  j.text("type", "packet")
      .text("time", formatRFC3339(r.time))
      .text("transport", r.transport)
      .optText("source", r.source);
  if (r.sourcePort) j.integer("source_port", r.sourcePort);
  j.optText("source_mac", r.sourceMAC)
      .optText("destination", r.destination)
      .optText("destination_kind", r.destinationKind);
  if (r.port) j.integer("port", r.port);
  j.optText("interface", r.interfaceName);
  if (r.vlan) j.integer("vlan", *r.vlan);
  j.integer("length", static_cast<std::int64_t>(r.length))
      .boolean("magic", r.magic.verdict == MagicPayload::Verdict::Valid)
      .optText("reason", verdictWord(r.magic.verdict))
      .optText("target_mac", r.targetMAC)
      .optText("local_interface", r.localInterface)
      .optText("local_match", r.localMatch)
      .optText("secureon", hex(r.magic.password))
      .boolean("counted", r.counted);
  emitJSON(j.str());
  if (config_.json) return;

  // Senders often repeat a packet: identical ones from one source within
  // two seconds share one line.
  const std::string key = r.transport + "|" + r.source + "|" + r.sourceMAC + "|" +
                          std::string(a.payload.begin(), a.payload.end());
  if (key == foldKey_ && secondsBetween(foldLast_, time) <= 2.0) {
    ++folded_;
    foldLast_ = time;
    return;
  }
  flushFold();
  foldKey_ = key;
  foldLast_ = time;

  std::string line = "[" + formatRFC3339(r.time) + "] " + r.transport + " ";
  if (!r.source.empty()) {
    line += r.source + ":" + std::to_string(r.sourcePort);
  } else {
    line += r.sourceMAC;
  }
  if (!r.sourceMAC.empty() && !r.source.empty()) line += "（MAC " + r.sourceMAC + "）";
  line += " → " + (r.destination.empty() ? std::string("?") : r.destination) + "（" +
          kindWord(r.destinationKind) + "）";
  if (r.port) line += "，端口 " + std::to_string(r.port);
  if (!r.interfaceName.empty()) line += "，接口 " + r.interfaceName;
  if (r.vlan) line += "，VLAN " + std::to_string(*r.vlan);
  line += "：" + describeVerdict(r.magic);
  if (r.magic.verdict == MagicPayload::Verdict::Valid) {
    line += "，目标 MAC " + r.targetMAC;
    if (r.localMatch == "current") {
      line += "（本机网卡 " + r.localInterface + "）";
    } else if (r.localMatch == "permanent") {
      line += "（本机网卡 " + r.localInterface + " 的永久地址）";
    } else {
      line += "（不是本机网卡）";
    }
    line += "，SecureOn " + (r.magic.password.empty()
                                 ? std::string("无")
                                 : hex(r.magic.password) + "（" + std::to_string(r.magic.password.size()) +
                                       " 字节）");
    if (!r.counted) line += "，不是 --mac 指定的目标，未计入";
  }
  line += "，" + std::to_string(r.length) + " 字节\n";
  outputs_.out(line);
}

int ListenSession::finish(Ending ending) {
  flushFold();
  const int status = ending == Ending::NoSocket ? 3 : (matched_ > 0 ? 0 : 1);
  const char* word = ending == Ending::Count     ? "count"
                     : ending == Ending::Timeout ? "timeout"
                     : ending == Ending::Interrupt ? "interrupt"
                                                   : "no-socket";
  std::string failed = "[";
  for (const auto& f : failures_) {
    JsonLine j;
    j.text("socket", f.problem.socket);
    const char* kind = f.problem.kind == ListenProblem::Kind::InUse        ? "in-use"
                       : f.problem.kind == ListenProblem::Kind::Permission ? "permission"
                       : f.problem.kind == ListenProblem::Kind::Unsupported ? "unsupported"
                                                                            : "other";
    j.text("reason", kind).text("message", f.problem.text);
    if (f.owner) j.text("owner", *f.owner);
    if (failed.size() > 1) failed += ',';
    failed += j.str();
  }
  failed += "]";
  // Nothing matched while listening: whether the firewall lets the ports in.
  std::optional<FirewallFinding> firewall;
  if (matched_ == 0 && (ending == Ending::Timeout || ending == Ending::Interrupt) && firewall_) {
    if (auto policy = firewall_()) firewall = judgeFirewall(*policy, config_.ports);
  }
  JsonLine summary;
  summary.text("type", "summary")
      .texts("listening", listening_)
      .raw("failed", failed)
      .integer("received", received_)
      .integer("magic", magic_)
      .integer("matched", matched_)
      .text("ended", word)
      .integer("status", status);
  if (firewall) summary.raw("firewall", firewallJSON(*firewall));
  emitJSON(summary.str());
  if (!config_.json && ending != Ending::NoSocket) {
    std::string text = "共收到 " + std::to_string(received_) + " 个包，其中有效魔术包 " +
                       std::to_string(magic_) + " 个，计入 " + std::to_string(matched_) + " 个";
    if (config_.mac) {
      text += "（只计发给 " + hardwareAddrText(std::vector<std::uint8_t>(config_.mac->begin(), config_.mac->end())) +
              " 的）";
    }
    text += "。\n";
    if (ending == Ending::Interrupt) text += "已中断。\n";
    if (matched_ > 0) {
      text += "结论: 魔术包到达了这台机器；若它关机后仍不能唤醒，请检查网卡、驱动和 BIOS 设置"
              "（见 netrouse 的诊断报告）。\n";
    } else if (ending == Ending::Timeout || ending == Ending::Interrupt) {
      text += "结论: 没有收到匹配的魔术包。常见原因：广播没有转发到这个网段或 VLAN、防火墙拦截了 UDP 端口、"
              "发送端用错了端口、广播地址或目标 MAC。\n";
      if (firewall) text += firewallText(*firewall);
    }
    outputs_.out(text);
  }
  return status;
}

int runListenSession(ListenSession& session, PacketSource& source, const ListenConfig& config,
                     const std::function<UtcTime()>& now, const std::function<bool()>& interrupted) {
  const UtcTime start = now();
  const auto deadline = start + std::chrono::seconds(config.timeout);
  while (true) {
    if (session.done()) return session.finish(ListenSession::Ending::Count);
    if (interrupted()) return session.finish(ListenSession::Ending::Interrupt);
    auto wait = std::chrono::milliseconds(500);
    if (config.timeout > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
      if (left.count() <= 0) return session.finish(ListenSession::Ending::Timeout);
      wait = std::min(wait, left);
    }
    for (const Arrival& a : source.receive(wait)) {
      session.onArrival(a, toTimePoint(now()));
      if (session.done()) break;
    }
    session.tick(toTimePoint(now()));
  }
}

}  // namespace netrouse

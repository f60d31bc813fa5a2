/*
 * Turns the arrivals of one listening run into text lines, JSON lines, counts and an exit status.
 * runListenSession drives the loop: it reads batches from the source, passes them through an
 * ArrivalMerger and hands the results to the session, which judges, counts, reports and finally
 * sums up. start has to come before the first arrival, because the failures it stores shape both
 * the probe results and the conclusion. The counters filled in along the way decide the status and
 * the wording at the end. A failed write is remembered per output, which stops further writes to
 * that output.
 */
#include "listen/listener.h"

#include "listen/arrival_merger.h"

#include <algorithm>

#include "util/byte_text.h"
#include "util/text.h"
#include "util/unicode.h"
#include "render/json_line.h"
#include "render/json_writer.h"

namespace netrouse {
namespace {

// What a line says about a raw copy that no socket got.
std::string undeliveredText(Arrival::Undelivered why) {
  switch (why) {
    // Empty, so packetLine can append the result without a test of its own.
    case Arrival::Undelivered::No: return "";
    case Arrival::Undelivered::Unexplained: return "，到达网卡但未交给程序（防火墙或地址不符）";
    case Arrival::Undelivered::QueueFull: return "，到达网卡，但 UDP 接收队列已满，被内核丢弃（不是防火墙）";
    case Arrival::Undelivered::Fragment:
      return "，到达网卡的只是第一个分片，没有完整的数据报交给程序（其余分片未到，或被拦截）";
  }
  return "";
}

const char* kindWord(AddressedTo kind) {
  switch (kind) {
    case AddressedTo::Broadcast: return "广播";
    case AddressedTo::Multicast: return "组播";
    case AddressedTo::Unicast: return "单播";
    // Breaks to the shared fallback below, so the words in packetLine's brackets are never empty.
    case AddressedTo::Unknown: break;
  }
  return "目的地址未知";
}

std::string describeVerdict(const MagicPayload& m) {
  switch (m.verdict) {
    case MagicPayload::Verdict::Valid: return "有效魔术包";
    case MagicPayload::Verdict::NoSync: return "不是魔术包：没有 6 个 0xFF 的同步头";
    case MagicPayload::Verdict::TooFewRepetitions:
      return "不是魔术包：同步头后目标 MAC 只连续出现 " + std::to_string(m.repetitions) +
             " 次，不足 16 次";
    case MagicPayload::Verdict::RepetitionsDisagree:
      // The stored number plus one names the differing copy: with repetitions at 3 the text speaks
      // of the 4th.
      return "不是魔术包：第 " + std::to_string(m.repetitions + 1) + " 个 MAC 副本与第一个不同";
  }
  return "";
}

}  // namespace

ListenSession::ListenSession(ListenConfig config, std::vector<LocalInterface> local,
                             ListenOutputs outputs)
    : config_(std::move(config)), local_(std::move(local)), outputs_(std::move(outputs)) {}

// The first failure is kept in outFailed_ and silences standard output from then on, so the error
// is told once. The output function returns an empty string on success, which leaves outFailed_
// empty and the next call free to write.
void ListenSession::say(const std::string& text) {
  if (!outFailed_.empty()) return;
  outFailed_ = outputs_.out(text);
  if (!outFailed_.empty()) outputs_.err("写入标准输出失败：" + outFailed_ + "；报告不完整，监听已停止。\n");
}

// One line goes to two places under separate rules: to standard output under JSON mode alone, to
// the output file in either mode. A failure of one does not stop the other.
void ListenSession::emitJSON(const std::string& line) {
  if (config_.json) say(line + "\n");
  // The function is empty when no output file was asked for, and calling it then would throw, so
  // it is tested first. A file that failed once is not written again, which also keeps the message
  // below to one.
  if (outputs_.file && fileFailed_.empty()) {
    fileFailed_ = outputs_.file(line + "\n");
    if (!fileFailed_.empty()) {
      outputs_.err("写入 --output 文件失败：" + fileFailed_ + "；文件中的记录不完整，监听已停止。\n");
    }
  }
}

namespace {

// The socket's name is tested before the IPv6 flag, so a raw problem is Raw whatever that flag
// holds; any other name counts as UDP.
ProbeSocket socketOf(const ListenProblem& p) {
  return p.socket == "raw" ? ProbeSocket::Raw : p.v6 ? ProbeSocket::Udp6 : ProbeSocket::Udp4;
}

// Why a socket is missing, in a few words: the probe's conclusion says it
// as such, the start message with the system's text and advice around it.
std::string failureReason(const ListenFailure& f) {
  const ListenProblem& p = f.problem;
  switch (p.kind) {
    case ListenProblem::Kind::InUse:
      // With an owner called "dnsd" this reads 端口已被 dnsd 占用, without one 端口已被其他程序占用. The owner is
      // not escaped here; describeFailure does that for the terminal.
      return "端口已被" + (f.owner ? " " + *f.owner + " " : std::string("其他程序")) + "占用";
    case ListenProblem::Kind::Permission:
      return socketOf(p) == ProbeSocket::Raw ? "需要 root 权限或 CAP_NET_RAW" : "权限不足";
    case ListenProblem::Kind::Unsupported:
      return "系统不支持";
    case ListenProblem::Kind::Other:
      break;
  }
  // An unclassified problem has no words of ours, so the system's text is the reason itself.
  return p.text;
}

}  // namespace

// Builds one message from what could not be opened, the short reason and, where there is some,
// advice. udpListening matters to a refused raw socket alone: it decides whether the message may
// promise that the run goes on with UDP.
std::string describeFailure(const ListenFailure& f, ListenPlatform platform, bool udpListening) {
  const ListenProblem& p = f.problem;
  const bool raw = socketOf(p) == ProbeSocket::Raw;
  const std::string prefix = raw ? "无法接收原始帧：" : "无法监听 " + p.socket + "：";
  const std::string reason = failureReason(f);
  switch (p.kind) {
    case ListenProblem::Kind::InUse:
      // The holder's name comes from the system: shown with its control
      // characters escaped.
      return prefix + escapeControls(reason) + "；请用 --ports 换一个端口，或停止该服务。";
    case ListenProblem::Kind::Permission:
      if (raw) return prefix + reason + "（" + p.text + "）" + (udpListening ? "；继续只监听 UDP。" : "。");
      return prefix + reason + "（" + p.text + "）。" +
             (platform == ListenPlatform::Windows ? "该端口可能被系统保留或被其他程序独占。"
                                                  : "绑定 1024 以下的端口需要 root 或 CAP_NET_BIND_SERVICE。");
    case ListenProblem::Kind::Unsupported:
      return prefix + reason + "（" + p.text + "）。";
    case ListenProblem::Kind::Other:
      break;
  }
  // No system text in brackets here, unlike the cases above: for Other the reason already is that
  // text.
  return prefix + reason + "。";
}

// Works backwards from failures_: a configured port without a recorded failure counts as heard.
// With ports 7 and 9 and a failure for UDP over IPv6 on 9, udp4 becomes {7, 9} and udp6 {7}.
// Called before start it would report every configured port as heard.
ProbeHearing ListenSession::hearing() const {
  ProbeHearing h;
  // Gives an iterator to the matching failure; the end iterator means the socket has none. A raw
  // failure matches whatever its port, since the raw socket is not opened per port in this report.
  auto failed = [&](ProbeSocket socket, std::uint16_t port) {
    return std::find_if(failures_.begin(), failures_.end(), [&](const ListenFailure& f) {
      return socketOf(f.problem) == socket && (socket == ProbeSocket::Raw || f.problem.port == port);
    });
  };
  for (const std::uint16_t port : config_.ports) {
    if (failed(ProbeSocket::Udp4, port) == failures_.end()) h.udp4.push_back(port);
    if (failed(ProbeSocket::Udp6, port) == failures_.end()) h.udp6.push_back(port);
  }
  h.raw = config_.raw && failed(ProbeSocket::Raw, 0) == failures_.end();
  // Each failure is also a gap with its reason, so a probe that was not seen can be told from one
  // that could not have been.
  for (const auto& f : failures_) h.gaps.push_back({socketOf(f.problem), f.problem.port, failureReason(f)});
  // A raw socket that was never asked for has no entry in failures_, so its gap is added by hand.
  // One that was asked for and failed is already in the list from the loop above.
  if (!config_.raw) {
    h.gaps.push_back({ProbeSocket::Raw, 0,
                      platform_ == ListenPlatform::Windows ? "Windows 上接收原始帧需要抓包驱动" : "没有用 --raw"});
  }
  return h;
}

// Stores both lists for the summary, then speaks: failures and the MAC warning go to standard
// error, the listening line to standard output. The platform has to be set beforehand, since it
// picks the advice in the failure messages.
void ListenSession::start(const std::vector<std::string>& listening,
                          const std::vector<ListenFailure>& failures) {
  listening_ = listening;
  failures_ = failures;
  // A prefix test, so entries such as "udp4 9" match while "raw" does not.
  const bool udp = std::any_of(listening.begin(), listening.end(),
                               [](const std::string& s) { return s.rfind("udp", 0) == 0; });
  for (const auto& f : failures) outputs_.err(describeFailure(f, platform_, udp) + "\n");
  if (config_.mac) {
    const std::vector<std::uint8_t> mac(config_.mac->begin(), config_.mac->end());
    // Most likely a MAC copied from another machine: said at once, and the
    // run goes on, since the admin may mean it.
    if (!ownMAC(mac, local_)) {
      outputs_.err("注意: --mac " + hardwareAddrText(mac) +
                   " 不是本机任何网卡的地址（当前或永久）；是否抄错了 MAC？仍会计入发给它的魔术包。\n");
    }
  }
  // Without an open socket there is nothing to announce; in JSON mode this prose would break the
  // line format.
  if (!config_.json && !listening.empty()) {
    // What will end the run, in the order it may happen.
    std::string ends;
    if (config_.count > 0) {
      ends = "收到 " + std::to_string(config_.count) + " 个匹配的魔术包";
    }
    if (config_.timeout > 0) {
      ends += (ends.empty() ? "" : "、") + std::to_string(config_.timeout) + " 秒后";
    }
    // A count of 1 and a timeout of 30 give 收到 1 个匹配的魔术包、30 秒后或按 Ctrl+C 时结束. With both at zero the
    // 或 is dropped and Ctrl+C stands alone.
    ends += (ends.empty() ? "" : "或") + std::string("按 Ctrl+C 时结束");
    // The raw socket by what it receives (the JSON keeps the socket's name).
    std::vector<std::string> shown = listening;
    std::replace(shown.begin(), shown.end(), std::string("raw"), std::string("原始帧"));
    say("正在监听 " + joinTexts(shown, "、") + "；" + ends + "。\n");
  }
}

PacketRecord ListenSession::judge(const Arrival& a, TimePoint time) const {
  return judgeArrival(a, time, config_, local_);
}

// Prints the number of repeats under the packet line they belong to, so it has to run before any
// other packet line or the summary is written. In JSON mode onArrival never folds, so there is
// nothing pending to print.
void ListenSession::flushFold() {
  if (folded_ > 0 && !config_.json) {
    say("  （同一来源 2 秒内又收到 " + std::to_string(folded_) + " 个相同的包）\n");
  }
  folded_ = 0;
}

// Lets a pending repeat count appear once the sender falls silent, without waiting for the next
// packet. The limit mirrors the one in folds: exactly 2.0 seconds can still join, anything later
// cannot.
void ListenSession::tick(TimePoint now) {
  if (folded_ > 0 && secondsBetween(foldLast_, now) > 2.0) flushFold();
}

// Changes the record as well as the counters, so it has to run before the probe tracking and both
// kinds of output, which read undelivered.
void ListenSession::count(PacketRecord& r) {
  // A raw copy no socket got, while the UDP queue dropped as many: the
  // kernel's overflow, not a firewall (each drop explains one copy).
  if (r.undelivered == Arrival::Undelivered::Unexplained && dropped_ && queueFull_ < dropped_->datagrams) {
    // With two datagrams dropped and three unexplained copies, the first two become QueueFull and
    // the third stays Unexplained. This relies on the drop count having been noted before the
    // arrivals are delivered.
    r.undelivered = Arrival::Undelivered::QueueFull;
    ++queueFull_;
  }
  ++received_;
  if (r.magic.verdict == MagicPayload::Verdict::Valid) ++magic_;
  if (r.counted()) ++matched_;
  // Taken after the relabelling above, so a copy put down to the full queue is not included.
  // conclusionText compares this with matched_ to see whether any counted packet got through to a
  // socket.
  if (r.counted() && r.undelivered == Arrival::Undelivered::Unexplained) ++matchedUnexplained_;
  // Keeps the card names of the first such packet for the conclusion. The test has to stand before
  // the increment below, or the count would no longer be zero. The names are escaped now because
  // the conclusion prints them as they are.
  if (r.why == NotCounted::OtherCard && notCounted(NotCounted::OtherCard) == 0) {
    otherCardTarget_ = escapeControls(r.localInterface);
    otherCardSeen_ = escapeControls(r.otherCard);
  }
  // The enum value is the array index; the slot for None stays at zero.
  if (r.why != NotCounted::None) ++notCounted_[static_cast<std::size_t>(r.why)];
}

// The probe counts only what the listener counts.
std::optional<ProbeCount> ListenSession::trackProbe(const PacketRecord& r) {
  // No value means an untagged packet, and neither output then says anything about a probe.
  if (!r.probe) return std::nullopt;
  const std::int64_t arrivalMs = unixMillis(r.time);
  ProbeArrival seen;
  // A bare frame has no IP source, so its source MAC stands in for it.
  seen.source = r.source.empty() ? r.sourceMAC : r.source;
  seen.destination = r.destination;
  seen.interfaceName = r.interfaceName;
  // The queue's overflow still shows the port open to the program.
  seen.delivered = r.undelivered == Arrival::Undelivered::No || r.undelivered == Arrival::Undelivered::QueueFull;
  ProbeUncounted notCounted{r.probe->stream, "", ""};
  if (!r.counted()) {
    // counted() needs a valid packet and no reason against it. Not counted while why is None
    // therefore leaves one cause: what follows the tag is not a valid magic packet.
    notCounted.why = r.why == NotCounted::None ? "not-magic" : notCountedWord(r.why);
    notCounted.text = r.why == NotCounted::None ? "其后不是有效的魔术包" : notCountedText(r);
  }
  return probes_.add(*r.probe, seen, arrivalMs, notCounted);
}

namespace {

std::string packetJSON(const PacketRecord& r, std::optional<ProbeCount> probeCount) {
  JsonLine j;
  j.text("type", "packet")
      .text("time", formatRFC3339(r.time))
      .text("transport", transportWord(r.transport))
      .optText("source", r.source);
  // Zero means no port, as with a bare frame, and the field is left out. The VLAN fields further
  // down test presence instead, so a tag with VLAN 0 is still written.
  if (r.sourcePort) j.integer("source_port", r.sourcePort);
  j.optText("source_mac", r.sourceMAC)
      .optText("destination", r.destination)
      .optText("destination_kind", addressedToWord(r.destinationKind));
  if (r.port) j.integer("port", r.port);
  j.optText("interface", r.interfaceName);
  if (r.vlan) j.integer("vlan", *r.vlan);
  if (r.innerVlan) j.integer("inner_vlan", *r.innerVlan);
  j.integer("length", static_cast<std::int64_t>(r.length))
      .boolean("magic", r.magic.verdict == MagicPayload::Verdict::Valid)
      .optText("reason", verdictWord(r.magic.verdict))
      .optText("target_mac", r.targetMAC)
      .optText("local_interface", r.localInterface)
      .optText("local_match", localMatchWord(r.localMatch))
      .optText("secureon", hexText(r.magic.password))
      .boolean("counted", r.counted())
      .optText("not_counted", notCountedWord(r.why));
  // Both fields appear just for a copy no socket got; a normal arrival carries neither.
  if (r.undelivered != Arrival::Undelivered::No) {
    j.boolean("reached_program", false).text("undelivered", undeliveredWord(r.undelivered));
  }
  if (r.probe) {
    JsonLine probe;
    probe.text("id", r.probe->id).text("way", probeWayWord(r.probe->stream.way)).integer("port", r.probe->stream.port)
        .integer("copy", r.probe->copy).integer("copies", r.probe->copies);
    // A repeat or an old packet is not a new arrival of its probe.
    if (probeCount == ProbeCount::Repeat) probe.text("ignored", "repeat");
    if (probeCount == ProbeCount::Stale) probe.text("ignored", "stale");
    j.raw("probe", probe.str());
  }
  return j.str();
}

}  // namespace

// Senders often repeat a packet: identical ones from one source within
// two seconds share one line. True when this one joined the line before.
bool ListenSession::folds(const PacketRecord& r, const Arrival& a, TimePoint time) {
  // Only packets that agree on everything the line shows fold together.
  const std::string key = std::string(transportWord(r.transport)) + "|" + r.source + "|" + std::to_string(r.sourcePort) + "|" + r.sourceMAC +
                          "|" + r.destination + "|" + std::to_string(r.port) + "|" +
                          (r.vlan ? std::to_string(*r.vlan) : "-") + "|" + r.interfaceName + "|" +
                          undeliveredWord(r.undelivered) + "|" + std::string(a.payload.begin(), a.payload.end());
  // The key contains separators and so is never empty, which keeps the first packet from matching
  // the initial empty key.
  if (key == foldKey_ && secondsBetween(foldLast_, time) <= 2.0) {
    ++folded_;
    // The window slides with each repeat: identical packets at 0, 1.5 and 3.0 seconds all share
    // one line, although the last is 3 seconds after the first.
    foldLast_ = time;
    return true;
  }
  // Has to come before the key changes hands: the pending count belongs to the previous line and
  // must be printed ahead of the new one.
  flushFold();
  foldKey_ = key;
  foldLast_ = time;
  return false;
}

namespace {

// `offset`: the local time zone's at the packet's time, in seconds.
std::string packetLine(const PacketRecord& r, std::optional<ProbeCount> probeCount, std::int32_t offset) {
  std::string line = "[" + formatLocalTime(r.time, offset) + "] " + transportWord(r.transport) + " ";
  if (!r.source.empty()) {
    // An IPv6 address is bracketed before its port: [2001:db8::1]:5555.
    line += (r.source.find(':') != std::string::npos ? "[" + r.source + "]" : r.source) + ":" +
            std::to_string(r.sourcePort);
  } else {
    // A bare frame shows its MAC in place of an address and port.
    line += r.sourceMAC;
  }
  // A raw copy of a UDP packet has both an IP address and a MAC. A bare frame has shown its MAC
  // already, so it is not repeated.
  if (!r.sourceMAC.empty() && !r.source.empty()) line += "（MAC " + r.sourceMAC + "）";
  line += " → " + (r.destination.empty() ? std::string("?") : r.destination) + "（" +
          kindWord(r.destinationKind) + "）";
  if (r.port) line += "，端口 " + std::to_string(r.port);
  // Interface names come from the system: control characters escaped.
  if (!r.interfaceName.empty()) line += "，接口 " + escapeControls(r.interfaceName);
  if (r.vlan) line += "，VLAN " + std::to_string(*r.vlan);
  if (r.innerVlan) line += "（内层 VLAN " + std::to_string(*r.innerVlan) + "）";
  line += undeliveredText(r.undelivered);
  line += "：" + describeVerdict(r.magic);
  // Target, card, SecureOn and the reason for not counting are shown for a valid packet alone;
  // otherwise the verdict text has already said what is wrong.
  if (r.magic.verdict == MagicPayload::Verdict::Valid) {
    line += "，目标 MAC " + r.targetMAC;
    if (r.localMatch == LocalMatch::Current) {
      line += "（本机网卡 " + escapeControls(r.localInterface) + "）";
    } else if (r.localMatch == LocalMatch::Permanent) {
      line += "（本机网卡 " + escapeControls(r.localInterface) + " 的永久地址）";
    } else {
      line += "（不是本机网卡）";
    }
    line += "，SecureOn " + (r.magic.password.empty()
                                 ? std::string("无")
                                 : hexText(r.magic.password) + "（" + std::to_string(r.magic.password.size()) +
                                       " 字节）");
    if (r.why != NotCounted::None) line += "，" + notCountedText(r) + "，未计入";
  }
  line += "，" + std::to_string(r.length) + " 字节";
  if (r.probe) {
    // The second of three copies reads 第 2/3 个.
    line += "，探测 " + r.probe->id + " 的" + probeStreamLabel(r.probe->stream) + "（第 " +
            std::to_string(r.probe->copy) + "/" + std::to_string(r.probe->copies) + " 个）";
    if (probeCount == ProbeCount::Repeat) line += "，同一个包又收到一次（重复或重放），探测只算一次";
    if (probeCount == ProbeCount::Stale) line += "，发送时间与本机时钟相差超过 10 分钟（旧包或重放），探测不计入";
  }
  return line + "\n";
}

}  // namespace

// The order matters: count may relabel the record, trackProbe needs that label, and the JSON line
// and the text line need both results.
void ListenSession::onArrival(const Arrival& a, TimePoint time) {
  PacketRecord r = judge(a, time);
  count(r);
  const std::optional<ProbeCount> probeCount = trackProbe(r);
  emitJSON(packetJSON(r, probeCount));
  // The JSON line is already out at this point, so the output file holds every repeat that the
  // text folds away. In JSON mode folds is not called and its state stays untouched.
  if (config_.json || folds(r, a, time)) return;
  // Without an offset function the time is shown in UTC.
  say(packetLine(r, probeCount, localOffset_ ? localOffset_(r.time) : 0));
}

std::string ListenSession::notCountedConclusion(NotCounted why) const {
  const std::int64_t n = notCounted(why);
  // An empty result lets conclusionText try each reason in turn and append whatever comes back.
  if (n == 0) return "";
  const std::string got = "  收到 " + std::to_string(n) + " 个";
  switch (why) {
    case NotCounted::None: return "";
    case NotCounted::SelfSent: return got + "本机自己发出的魔术包：它们没有经过网络，不能证明路径。\n";
    case NotCounted::OtherCard:
      return got + "发给本机网卡 " + otherCardTarget_ + " 的魔术包，却是从网卡 " + otherCardSeen_ +
             " 收到的：没有证明目标网卡所在的网络能把它送到。\n";
    case NotCounted::NotLocalCard: return got + "发给其他机器（不是本机网卡）的魔术包：请核对发送端用的目标 MAC。\n";
    case NotCounted::OtherHost: return got + "目的 MAC 是其他主机的帧：它们不是发给这台机器的。\n";
    case NotCounted::OtherMAC: return got + "不是发给 --mac 指定目标的魔术包。\n";
  }
  return "";
}

// The words of the summary's "ended" field.
const char* endingWord(ListenSession::Ending ending) {
  switch (ending) {
    case ListenSession::Ending::Count: return "count";
    case ListenSession::Ending::Timeout: return "timeout";
    case ListenSession::Ending::Interrupt: return "interrupt";
    case ListenSession::Ending::NoSocket: return "no-socket";
    case ListenSession::Ending::OutputFailed: return "output-failed";
  }
  return "";
}

namespace {

const char* problemWord(ListenProblem::Kind kind) {
  switch (kind) {
    case ListenProblem::Kind::InUse: return "in-use";
    case ListenProblem::Kind::Permission: return "permission";
    case ListenProblem::Kind::Unsupported: return "unsupported";
    case ListenProblem::Kind::Other: return "other";
  }
  return "other";
}

// The summary's "failed": each socket that could not be opened.
std::string failuresJSON(const std::vector<ListenFailure>& failures) {
  std::string failed = "[";
  for (const auto& f : failures) {
    JsonLine j;
    j.text("socket", f.problem.socket).text("reason", problemWord(f.problem.kind)).text("message", f.problem.text);
    if (f.owner) j.text("owner", *f.owner);
    // Longer than the opening bracket means an entry is already there, so the comma goes between
    // entries and an empty list gives [].
    if (failed.size() > 1) failed += ',';
    failed += j.str();
  }
  return failed + "]";
}

}  // namespace

// Seen by no socket: the UDP queue's drops that no raw copy explains.
std::uint64_t ListenSession::neverSeen() const {
  // With 5 datagrams dropped and 2 of them matched to raw copies, 3 were never seen. The minimum
  // keeps the unsigned subtraction from wrapping round, and without any drop figures the answer is
  // zero.
  return dropped_ ? dropped_->datagrams - std::min(queueFull_, dropped_->datagrams) : 0;
}

std::string ListenSession::summaryJSON(const char* word, int status,
                                       const std::optional<FirewallFinding>& firewall) const {
  JsonLine summary;
  summary.text("type", "summary")
      .texts("listening", listening_)
      .raw("failed", failuresJSON(failures_))
      .integer("received", received_)
      .integer("magic", magic_)
      .integer("matched", matched_)
      .text("ended", word)
      .integer("status", status);
  JsonLine why;
  bool any = false;
  // Starts at 1 to pass over None, whose word is empty and could not serve as a JSON key.
  for (std::size_t i = 1; i < kNotCountedKinds; ++i) {
    if (notCounted_[i] == 0) continue;
    why.integer(notCountedWord(static_cast<NotCounted>(i)), notCounted_[i]);
    any = true;
  }
  // The object is added if at least one reason occurred; the drop figures below are likewise left
  // out at zero.
  if (any) summary.raw("not_counted", why.str());
  if (neverSeen() > 0) summary.integer("dropped", static_cast<std::int64_t>(neverSeen()));
  if (queueFull_ > 0) summary.integer("queue_full", static_cast<std::int64_t>(queueFull_));
  if (dropped_ && dropped_->frames > 0) summary.integer("frames_dropped", static_cast<std::int64_t>(dropped_->frames));
  if (firewall) summary.raw("firewall", firewallJSON(*firewall));
  return summary.str();
}

// The counts and the drops, in words.
std::string ListenSession::countsText(Ending ending) const {
  std::string text;
  text += "共收到 " + std::to_string(received_) + " 个包，其中有效魔术包 " +
                     std::to_string(magic_) + " 个，计入 " + std::to_string(matched_) + " 个";
  if (config_.mac) {
    text += "（只计发给 " + hardwareAddrText(std::vector<std::uint8_t>(config_.mac->begin(), config_.mac->end())) +
            " 的）";
  }
  text += "。\n";
  if (ending == Ending::Interrupt) text += "已中断。\n";
  // These packets are missing from the totals above, while the queue-full ones in the next
  // sentence are part of them. The two numbers therefore never describe the same packet.
  if (neverSeen() > 0) {
    text += "内核因接收队列已满丢弃了 " + std::to_string(neverSeen()) + " 个包，它们没有被检查，也不在上面的统计中。\n";
  }
  if (queueFull_ > 0) {
    text += "上面的统计中有 " + std::to_string(queueFull_) +
            " 个包只有抓包看到：UDP 接收队列已满，内核丢弃了它们（不是防火墙，程序来不及读取）。\n";
  }
  if (dropped_ && dropped_->frames > 0) {
    text += "抓包的队列已满，漏看了 " + std::to_string(dropped_->frames) +
            " 个帧：发往监听端口的包仍由 UDP 套接字统计，只有抓包才能看到的包（以太网帧、其他端口）可能不在上面。\n";
  }
  return text;
}

// What the run proved, or why it proved nothing.
std::string ListenSession::conclusionText(Ending ending, const std::optional<FirewallFinding>& firewall) const {
  std::string text;
  // Holds if not one counted packet reached a socket. With 3 matched and 3 unexplained this text
  // is used; with 3 matched and 2 unexplained one was delivered or lost to the full queue, and the
  // next branch applies.
  if (matched_ > 0 && matchedUnexplained_ == matched_) {
    text += "结论: 魔术包到达了这台机器的网卡（睡眠时网卡会被它唤醒），但没有交给程序：本机防火墙拦截了它，"
            "或它的目的地址不是本机的（旧的 IP、其他网段的广播）。网络路径没有问题。\n";
  } else if (matched_ > 0) {
    // The last test is on the ending because a run stopped by a failed output did not listen to
    // its end, so it gets no conclusion about the network.
    text += "结论: 魔术包到达了这台机器；若它关机后仍不能唤醒，请检查网卡、驱动和 BIOS 设置"
            "（见 netrouse 的诊断报告）。\n";
  } else if (ending == Ending::Timeout || ending == Ending::Interrupt) {
    text += "结论: 没有收到能证明路径的魔术包。\n";
    // What was seen and why it proves nothing, before the usual causes.
    if (!failures_.empty()) {
      // Named before the other causes, because silence on a socket that was never open says
      // nothing about the path.
      std::vector<std::string> sockets;
      for (const auto& f : failures_) sockets.push_back(f.problem.socket);
      text += "  未能监听 " + joinTexts(sockets, "、") + "：发到那里的包收不到，结论不包括它们。\n";
    }
    // The likeliest mistakes first.
    for (const NotCounted why : {NotCounted::SelfSent, NotCounted::OtherCard, NotCounted::NotLocalCard,
                                 NotCounted::OtherHost, NotCounted::OtherMAC}) {
      text += notCountedConclusion(why);
    }
    text += "  常见原因：广播没有转发到这个网段或 VLAN、防火墙拦截了 UDP 端口、发送端用错了端口、广播地址或目标 MAC。\n";
    if (firewall) text += firewallText(*firewall);
  }
  return text;
}

int ListenSession::finish(Ending ending) {
  // Comes first so that a pending repeat count still appears under its packet line, ahead of the
  // probe results and the summary.
  flushFold();
  // A report that could not be written is no proof, whatever it held.
  const int status = ending == Ending::OutputFailed || outputFailed() ? ListenExit::ReportNotWritten
                     : ending == Ending::NoSocket                      ? ListenExit::CannotListen
                     : matched_ > 0                                    ? ListenExit::Arrived
                                                                       : ListenExit::NoneArrived;
  // Nothing matched while listening: whether the firewall lets the ports in.
  std::optional<FirewallFinding> firewall;
  if (matched_ == 0 && (ending == Ending::Timeout || ending == Ending::Interrupt) && firewall_) {
    // The reader itself may give nothing, in which case the report leaves the firewall out.
    if (auto policy = firewall_()) firewall = judgeFirewall(*policy, config_.ports);
  }
  // hearing() tells the probe results which sockets were open, so this depends on the failures
  // stored by start.
  const std::vector<ProbeResult> probes = probes_.results(hearing());
  for (const auto& p : probes) emitJSON(probeJSON(p));
  emitJSON(summaryJSON(endingWord(ending), status, firewall));
  // With no socket open there are no counts worth printing in prose; start has already put the
  // failures on standard error. The JSON summary above is still written.
  if (!config_.json && ending != Ending::NoSocket) {
    std::string text;
    for (const auto& p : probes) text += probeText(p);
    if (config_.probe && probes.empty()) text += "路径探测: 没有收到 netrouse-wake --probe 的探测包。\n";
    say(text + countsText(ending) + conclusionText(ending, firewall));
  }
  // Standard output failed: the counts still go where they can.
  if (!outFailed_.empty()) {
    outputs_.err("到停止时共收到 " + std::to_string(received_) + " 个包，其中有效魔术包 " + std::to_string(magic_) +
                 " 个，计入 " + std::to_string(matched_) + " 个。\n");
  }
  return status;
}

// Runs until the count is reached, an output fails, the user interrupts or the time is up, and
// returns the status from finish. The wall clock stamps the packets, while the monotonic clock
// measures the deadline, so a change of the system time cannot shorten or lengthen the run.
int runListenSession(ListenSession& session, PacketSource& source, const ListenConfig& config,
                     const std::function<UtcTime()>& now, const std::function<bool()>& interrupted,
                     const MonotonicClock& monotonic) {
  const auto start = monotonic();
  // Equal to the start when the timeout is 0; the loop does not look at it then.
  const auto deadline = start + std::chrono::seconds(config.timeout);
  auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(monotonic() - start); };
  ArrivalMerger merger;
  // Checks before each arrival, so once the session is done the rest of a batch is dropped
  // unjudged. If the first of three packets completes the count, the other two do not show up in
  // the totals.
  auto deliver = [&](const std::vector<Arrival>& arrivals) {
    for (const Arrival& a : arrivals) {
      if (session.done()) return;
      session.onArrival(a, timePointOf(now()));
    }
  };
  // Raw copies still held arrived before the end: they count for the verdict.
  auto end = [&](ListenSession::Ending ending) {
    // Noted before the held copies are released, so count can still put them down to a full queue.
    session.noteDropped(source.dropped());
    if (!session.done()) deliver(merger.flush());
    // The ending passed in is just a proposal. If a copy released by the flush completes the
    // count, a timeout is reported as "count", and a failed output overrides both.
    if (session.outputFailed()) ending = ListenSession::Ending::OutputFailed;
    else if (session.done()) ending = ListenSession::Ending::Count;
    return session.finish(ending);
  };
  while (true) {
    if (session.done()) return end(ListenSession::Ending::Count);
    if (interrupted()) return end(ListenSession::Ending::Interrupt);
    // The longest single wait, so an interrupt or a pending repeat count is noticed about twice a
    // second even when nothing arrives.
    auto wait = std::chrono::milliseconds(500);
    if (config.timeout > 0) {
      // The cast cuts off fractions: with less than one millisecond left this is 0 and the run
      // ends.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - monotonic());
      if (left.count() <= 0) {
        // What is already queued arrived in time: it is read before the verdict.
        for (int round = 0; round < 256 && !session.done(); ++round) {
          // A zero wait takes what is queued without waiting for more, and the limit of 256 rounds
          // keeps a steady flow of packets from holding the run open past its time.
          std::vector<Arrival> queued = source.receive(std::chrono::milliseconds(0));
          if (queued.empty()) break;
          auto ready = merger.feed(std::move(queued), elapsed());
          session.noteDropped(source.dropped());
          deliver(ready);
        }
        return end(ListenSession::Ending::Timeout);
      }
      // With 120 ms left the wait is 120 ms, not 500, so a quiet source does not carry the run
      // past its deadline.
      wait = std::min(wait, left);
    }
    auto ready = merger.feed(source.receive(wait), elapsed());
    // Has to stand before deliver: count compares the drops noted here with the unexplained raw
    // copies of this very batch.
    session.noteDropped(source.dropped());
    deliver(ready);
    session.tick(timePointOf(now()));
  }
}

}  // namespace netrouse

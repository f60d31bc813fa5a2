/*
 * Tests the sender without touching the network: a Recorder stands in for the UDP call, keeps what
 * it was given and returns a preset result. machine() and validTarget() build a report and a
 * target that together pass the checks in sendWOL, and each test changes only what it is about.
 * The call count and the attempted flag together tell a refusal from a send that failed.
 */
#include "send/sender.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/printers.h"
#include "util/magic_packet.h"

namespace netrouse {
namespace {

// The function from sender() captures this, so the Recorder must outlive it and stay in place.
struct Recorder {
  int calls = 0;
  IPv4 source{}, destination{};
  std::uint16_t port = 0;
  std::vector<std::uint8_t> payload;
  // Holds success by default; a test assigns an error here before the send to make it fail.
  tl::expected<void, DatagramError> result;
  DatagramSender sender() {
    return [this](const IPv4& s, const IPv4& d, std::uint16_t p, const std::vector<std::uint8_t>& b) {
      ++calls;
      source = s;
      destination = d;
      port = p;
      payload = b;
      return result;
    };
  }
};

// Two interfaces, so that a wrong choice shows up as source 10.0.0.9. The selected one lists an
// IPv6 address first, which sendWOL has to pass over to reach 192.168.1.5.
Report machine() {
  Report r;
  InterfaceReport a;
  a.name = "Ethernet";
  a.addresses = std::vector<AddressReport>{{"fe80::1", "fe80::1/64", "", ""},
                                           {"192.168.1.5", "192.168.1.5/24", "192.168.1.0/24", "192.168.1.255"}};
  InterfaceReport b;
  b.name = "Wi-Fi";
  b.addresses = std::vector<AddressReport>{{"10.0.0.9", "10.0.0.9/8", "10.0.0.0/8", "10.255.255.255"}};
  r.interfaces = std::vector<InterfaceReport>{a, b};
  return r;
}

// The MAC and the broadcast are given both as text and as parsed values: sendWOL sends the parsed
// ones and takes only the MAC's text, for its message. A test that changes one form leaves the
// other as it is.
TargetInspection validTarget() {
  TargetInspection t;
  t.report.mac = "00:11:22:33:44:55";
  t.report.macValid = true;
  t.report.selectedInterface = "Ethernet";
  t.report.suggestedBroadcast = "192.168.1.255";
  t.mac = MACBytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  t.suggestedBroadcast = IPv4{192, 168, 1, 255};
  return t;
}

TEST(SendWOL, SendsFromTheSelectedInterface) {
  Recorder rec;
  SendOutcome s = sendWOL(machine(), validTarget(), TargetRequest{}, rec.sender());
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(rec.source, (IPv4{192, 168, 1, 5}));
  EXPECT_EQ(rec.destination, (IPv4{192, 168, 1, 255}));
  // No port was set, so this is TargetRequest's default.
  EXPECT_EQ(rec.port, 9);
  EXPECT_EQ(rec.payload, magicPacket({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(s.status, CheckStatus::Pass);
  EXPECT_EQ(s.message, "已向 192.168.1.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。");
  EXPECT_TRUE(s.attempted);
}

TEST(SendWOL, BroadcastOptionAndSourceFallback) {
  TargetInspection t = validTarget();
  t.report.selectedInterface = "";  // nothing chosen: any local address
  t.requestedBroadcast = IPv4{10, 0, 0, 255};
  TargetRequest q;
  // For sendWOL this text only has to be non-empty: that makes it take requestedBroadcast, set
  // above, over the suggested 192.168.1.255.
  q.broadcast = "::ffff:10.0.0.255";
  // The highest port accepted; 65536 is among the refusals below.
  q.port = 65535;
  Recorder rec;
  sendWOL(machine(), t, q, rec.sender());
  EXPECT_EQ(rec.source, (IPv4{0, 0, 0, 0}));
  EXPECT_EQ(rec.destination, (IPv4{10, 0, 0, 255}));
  EXPECT_EQ(rec.port, 65535);
}

TEST(SendWOL, RefusalsSendNothing) {
  const struct {
    std::function<void(TargetInspection&, TargetRequest&)> change;
    std::string message;
  } cases[] = {
      {[](TargetInspection& t, TargetRequest&) { t.report.macValid = false; }, "目标 MAC 无效，未发送。"},
      {[](TargetInspection& t, TargetRequest&) { t.suggestedBroadcast.reset(); },
       "没有有效的 IPv4 广播地址，未发送。"},
      // A --broadcast that is not IPv4 is used as typed: the derived one is not.
      {[](TargetInspection&, TargetRequest& q) { q.broadcast = "abc"; }, "没有有效的 IPv4 广播地址，未发送。"},
      {[](TargetInspection&, TargetRequest& q) { q.port = 0; }, "UDP 端口无效: 0，未发送。"},
      {[](TargetInspection&, TargetRequest& q) { q.port = -1; }, "UDP 端口无效: -1，未发送。"},
      {[](TargetInspection&, TargetRequest& q) { q.port = 65536; }, "UDP 端口无效: 65536，未发送。"},
      {[](TargetInspection& t, TargetRequest& q) {
         // Two faults at once: the MAC is tested before the port, so its message is the one
         // returned.
         t.report.macValid = false;
         q.port = 0;
       },
       "目标 MAC 无效，未发送。"},
  };
  for (const auto& k : cases) {
    // Target, request and Recorder are fresh for each case, so no change or call count carries
    // over.
    TargetInspection t = validTarget();
    TargetRequest q;
    k.change(t, q);
    Recorder rec;
    SendOutcome s = sendWOL(machine(), t, q, rec.sender());
    EXPECT_EQ(rec.calls, 0) << k.message;
    EXPECT_EQ(s.status, CheckStatus::Fail);
    EXPECT_EQ(s.message, k.message);
    EXPECT_FALSE(s.attempted);
  }
}

TEST(SendWOL, SocketErrorsAreAFailedAttempt) {
  // Both stages count as attempted, even where the socket did not open, because the sender was
  // called. Only the wording differs.
  for (auto stage : {DatagramError::Stage::Open, DatagramError::Stage::Send}) {
    Recorder rec;
    rec.result = tl::unexpected(DatagramError{stage, "Permission denied"});
    SendOutcome s = sendWOL(machine(), validTarget(), TargetRequest{}, rec.sender());
    const std::string want = stage == DatagramError::Stage::Open
                                 ? "打开 UDP socket 失败: Permission denied"
                                 : "发送到 192.168.1.255:9 失败: Permission denied";
    EXPECT_EQ(s.status, CheckStatus::Fail);
    EXPECT_EQ(s.message, want);
    EXPECT_TRUE(s.attempted);
  }
}

}  // namespace
}  // namespace netrouse

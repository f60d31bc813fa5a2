/*
 * Tests packet building and sending without touching the network. A Recorder takes the place of
 * the socket, keeping the arguments of the last call and answering with a preset result. machine
 * and validTarget build a report and a target that send successfully, and each sendWOL test
 * changes only what it is about. The tests then look at three places: what the Recorder saw, the
 * target's status and message, and the report's checks.
 */
#include "target/sender.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

struct Recorder {
  int calls = 0;
  IPv4 source{}, destination{};
  std::uint16_t port = 0;
  std::vector<std::uint8_t> payload;
  DatagramResult result;
  // The returned function captures this, so the Recorder must outlive it and stay where it is.
  // Tests that leave result at its default expect a successful send.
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

Report machine() {
  Report r;
  InterfaceReport a;
  a.Name = "Ethernet";
  a.Addresses = std::vector<AddressReport>{{"fe80::1", "fe80::1/64", "", ""},
                                           {"192.168.1.5", "192.168.1.5/24", "192.168.1.0/24", "192.168.1.255"}};
  InterfaceReport b;
  b.Name = "Wi-Fi";
  b.Addresses = std::vector<AddressReport>{{"10.0.0.9", "10.0.0.9/8", "10.0.0.0/8", "10.255.255.255"}};
  r.Interfaces = std::vector<InterfaceReport>{a, b};
  // One check exists beforehand, so a count of 2 means one was appended and 1 means none was.
  r.Checks = {{"x", "pass", "info", "t", "", ""}};
  return r;
}

// The selected interface matches the first one in machine, and the suggested broadcast applies as
// long as Config.Broadcast is empty.
TargetReport validTarget() {
  TargetReport t;
  t.MAC = "00:11:22:33:44:55";
  t.MACValid = true;
  t.SelectedInterface = "Ethernet";
  t.SuggestedBroadcast = "192.168.1.255";
  return t;
}

TEST(MagicPacket, Payload) {
  auto p = magicPacket({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  ASSERT_EQ(p.size(), 102u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], 0xFF);
  for (int copy = 0; copy < 16; ++copy) {
    // The MAC bytes are multiples of 0x11, so position gives the value: copy 2, byte 3 sits at 6 +
    // 12 + 3 = 21 and must be 0x33.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[static_cast<std::size_t>(6 + copy * 6 + i)], 0x11 * i);
  }
}

TEST(SendWOL, SendsFromTheSelectedInterface) {
  Report r = machine();
  TargetReport t = validTarget();
  Config c;
  Recorder rec;
  sendWOL(r, t, c, rec.sender());
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(rec.source, (IPv4{192, 168, 1, 5}));
  EXPECT_EQ(rec.destination, (IPv4{192, 168, 1, 255}));
  // The test sets no port, so 9 is the default of Config.
  EXPECT_EQ(rec.port, 9);
  EXPECT_EQ(rec.payload.size(), 102u);
  EXPECT_EQ(t.SendStatus, "pass");
  EXPECT_EQ(t.SendMessage, "已向 192.168.1.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。");
  ASSERT_EQ(r.Checks.size(), 2u);
  EXPECT_EQ(r.Checks[1].ID, "send-wol");
  EXPECT_EQ(r.Checks[1].Status, "pass");
  EXPECT_EQ(r.Checks[1].Evidence, t.SendMessage);
  // The check belongs to the report's list; the target's own list must stay empty.
  EXPECT_TRUE(t.Checks.empty());
}

TEST(SendWOL, BroadcastOptionAndSourceFallback) {
  Report r = machine();
  TargetReport t = validTarget();
  t.SelectedInterface = "";  // nothing chosen: any local address
  Config c;
  // An IPv4-mapped IPv6 text counts as IPv4 and must arrive as the plain four bytes. It also has
  // to win over the target's suggested 192.168.1.255.
  c.Broadcast = "::ffff:10.0.0.255";
  // The highest valid port, the counterpart of the refused 65536 in the next test.
  c.Port = 65535;
  Recorder rec;
  sendWOL(r, t, c, rec.sender());
  EXPECT_EQ(rec.source, (IPv4{0, 0, 0, 0}));
  EXPECT_EQ(rec.destination, (IPv4{10, 0, 0, 255}));
  EXPECT_EQ(rec.port, 65535);
}

// Each row spoils one thing in an otherwise valid setup. The last spoils both MAC and port and
// expects the MAC message, which fixes the order of the checks.
TEST(SendWOL, RefusalsAddNoCheck) {
  const struct {
    std::function<void(TargetReport&, Config&)> change;
    std::string message;
  } cases[] = {
      {[](TargetReport& t, Config&) { t.MACValid = false; }, "目标 MAC 无效，未发送。"},
      {[](TargetReport& t, Config&) { t.SuggestedBroadcast = ""; }, "没有有效的 IPv4 广播地址，未发送。"},
      {[](TargetReport&, Config& c) { c.Broadcast = "abc"; }, "没有有效的 IPv4 广播地址，未发送。"},
      {[](TargetReport&, Config& c) { c.Broadcast = "ff02::1"; }, "没有有效的 IPv4 广播地址，未发送。"},
      {[](TargetReport&, Config& c) { c.Port = 0; }, "UDP 端口无效: 0，未发送。"},
      {[](TargetReport&, Config& c) { c.Port = -1; }, "UDP 端口无效: -1，未发送。"},
      {[](TargetReport&, Config& c) { c.Port = 65536; }, "UDP 端口无效: 65536，未发送。"},
      {[](TargetReport& t, Config& c) { t.MACValid = false; c.Port = 0; }, "目标 MAC 无效，未发送。"},
  };
  for (const auto& k : cases) {
    // Report, target and config are rebuilt for each row, so one row's change cannot leak into the
    // next.
    Report r = machine();
    TargetReport t = validTarget();
    Config c;
    k.change(t, c);
    Recorder rec;
    sendWOL(r, t, c, rec.sender());
    EXPECT_EQ(rec.calls, 0) << k.message;
    EXPECT_EQ(t.SendStatus, "fail");
    EXPECT_EQ(t.SendMessage, k.message);
    // Only the check from machine remains: a refusal is recorded in the target alone.
    EXPECT_EQ(r.Checks.size(), 1u);
  }
}

TEST(SendWOL, SocketErrorsBecomeAFailedCheck) {
  for (auto stage : {DatagramResult::Stage::Open, DatagramResult::Stage::Send}) {
    Report r = machine();
    TargetReport t = validTarget();
    Recorder rec;
    rec.result = {stage, "Permission denied"};
    sendWOL(r, t, Config{}, rec.sender());
    // Only the send stage names the destination and port in its text.
    const std::string want = stage == DatagramResult::Stage::Open
                                 ? "打开 UDP socket 失败: Permission denied"
                                 : "发送到 192.168.1.255:9 失败: Permission denied";
    EXPECT_EQ(t.SendStatus, "fail");
    EXPECT_EQ(t.SendMessage, want);
    // Unlike a refusal, a failed attempt does append a check, with the same text as evidence.
    ASSERT_EQ(r.Checks.size(), 2u);
    EXPECT_EQ(r.Checks[1].ID, "send-wol");
    EXPECT_EQ(r.Checks[1].Status, "fail");
    EXPECT_EQ(r.Checks[1].Evidence, want);
  }
  Recorder rec;
  // Calls sendMagicPacket directly, past the checks of sendWOL, to show that it rejects a
  // three-byte MAC itself.
  EXPECT_EQ(sendMagicPacket({1, 2, 3}, {}, {10, 0, 0, 255}, 9, rec.sender()),
            "目标 MAC 必须是 6 字节以太网地址");
  EXPECT_EQ(sendMagicPacket({1, 2, 3, 4, 5, 6}, {}, *parseIP("fe80::1"), 9, rec.sender()),
            "广播地址必须是 IPv4 地址");
  // Covers both calls above: bad arguments must be rejected before the sender is reached.
  EXPECT_EQ(rec.calls, 0);
}

}  // namespace
}  // namespace netrouse

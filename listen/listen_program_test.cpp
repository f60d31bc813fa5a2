#include "listen/listen_program.h"

#include <gtest/gtest.h>

#include "util/magic_packet.h"

namespace netrouse {
namespace {

const std::vector<std::uint8_t> kCard = {0x02, 0x00, 0x00, 0x00, 0x50, 0x14};

// A source that gives one magic packet for the card, then nothing.
struct OnePacket : PacketSource {
  std::chrono::milliseconds* clock;
  bool given = false;
  // Adding the wait to the clock is what lets a timed run end: ten waits of 500 ms use up
  // --timeout 5. Without it the deadline would not come nearer.
  std::vector<Arrival> receive(std::chrono::milliseconds wait) override {
    *clock += wait;
    if (given) return {};
    given = true;
    Arrival a;
    a.source = {192, 168, 50, 5};
    a.destination = {192, 168, 50, 255};
    a.port = 9;
    a.interfaceName = "eth0";
    a.payload = magicPacket(MACBytes{0x02, 0x00, 0x00, 0x00, 0x50, 0x14});
    return {a};
  }
};

struct Bench {
  std::chrono::milliseconds elapsed{0};
  std::string out, err;
  int sourcesOpened = 0;
  bool interfacesFail = false;
  // The lambdas capture this and the source gets a pointer to elapsed, so the Bench must stay in
  // place and outlive the returned system.
  ListenSystem system() {
    ListenSystem s;
    // Refuses with exists set, which makes runListen add its hint about --append.
    s.openOutput = [](const std::string&, bool, const std::function<bool()>&)
        -> tl::expected<std::unique_ptr<OutputFile>, OpenFailure> {
      return tl::unexpected(OpenFailure{true, "File exists"});
    };
    s.interfaces = [this]() -> tl::expected<std::vector<LocalInterface>, std::string> {
      if (interfacesFail) return tl::unexpected(std::string("Operation not permitted"));
      return std::vector<LocalInterface>{{"eth0", kCard, {}, {}}};
    };
    s.openSource = [this](const std::vector<std::uint16_t>&, bool) {
      ++sourcesOpened;
      OpenedSource o;
      auto src = std::make_unique<OnePacket>();
      src->clock = &elapsed;
      o.source = std::move(src);
      o.listening = {"udp4 9"};
      return o;
    };
    s.portOwner = [](std::uint16_t, bool) { return std::nullopt; };
    s.now = [this] { return UtcTime(std::chrono::seconds(1800000000) + elapsed); };
    s.monotonic = [this] { return std::chrono::steady_clock::time_point(elapsed); };
    s.interrupted = [] { return false; };
    s.out = [this](std::string_view t, WriteDeadline) {
      out += t;
      return std::string();
    };
    s.err = [this](std::string_view t) { err += t; };
    return s;
  }
};

// Each way a run ends, with its status and what it says; a machine whose
// cards cannot be listed judges nothing (every packet would read as for
// another machine) and opens no socket.
TEST(ListenProgram, StatusesAndTheirWords) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool interfacesFail;
    int status;
    const char* says;  // in standard error, or standard output for status 0
    int sourcesOpened;
  } cases[] = {
      {"a packet for this card", {"--timeout", "5"}, false, 0, "计入 1 个", 1},
      {"help", {"--help"}, false, 0, "netrouse-listen", 0},
      {"an unknown flag", {"--bogus"}, false, 2, "bogus", 0},
      {"version", {"--version"}, false, 0, "netrouse-listen 0.", 0},
      // In our words alone: the system's are English.
      {"an --output that exists", {"--output", "x.jsonl"}, false, 2,
       "无法写入 x.jsonl：文件已存在（请加 --append 追加，或换一个文件名）\n", 0},
      {"cards that cannot be listed", {"--timeout", "5"}, true, 3,
       "无法列出本机网卡：Operation not permitted；无法判断收到的魔术包是否发给本机，监听没有开始。", 0},
  };
  for (const auto& c : cases) {
    Bench b;
    b.interfacesFail = c.interfacesFail;
    EXPECT_EQ(runListen(c.args, b.system()), c.status) << c.what;
    const std::string& said = c.status == 0 && std::string(c.what) != "help" ? b.out : b.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(b.sourcesOpened, c.sourcesOpened) << c.what;
  }
}

}  // namespace
}  // namespace netrouse

#include "collect/windows/gateway.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_runner.h"

namespace netrouse {
namespace {

TEST(Gateway, ReadingTheOutput) {
  const struct {
    const char* output;
    const char* want;
  } cases[] = {
      {"10.0.0.1", "10.0.0.1"},
      {"next hop: 10.0.0.1", "10.0.0.1"},
      {"NextHop : 10.0.0.1", "10.0.0.1"},
      {"via FE80::1", "FE80::1"},  // the pattern's capture, letters unchanged
      // A labelled value counts only when it is an address; else the words.
      {"Gateway:999.1", ""},
      {"Default Gateway . . . . . . : 10.0.0.1", "10.0.0.1"},
      {"gateway : 10.0.0.256 192.168.1.1", "192.168.1.1"},
      {"via ::1", "::1"},
      // The label's colon takes the first ":", so the words decide.
      {"gateway ::ffff:10.0.0.1", "10.0.0.1"},
      {"nexthop\r\n:\r\n10.1.1.1 x", "10.1.1.1"},
      {"xvia 10.2.2.2", "10.2.2.2"},  // not a label, but a word
      {"next-hop 1.2.3.4", "1.2.3.4"},
      {"192.168.001.1 192.168.1.1", "192.168.1.1"},
      {"300.1.1.1\n10.0.0.2", "10.0.0.2"},
      {"fe80::1%12", ""},
      {"FE80:0:0:0:0:0:0:1", "fe80::1"},
      {"::ffff:10.0.0.1", "10.0.0.1"},
      {"\u3000 10.9.9.9\u00a0", "10.9.9.9"},
      {"", ""},
      {"no gateway here", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gatewayFromOutput(c.output), c.want) << c.output;
}

TEST(Gateway, QueryQuotesTheNameAndIgnoresFailure) {
  testing::ScriptedRunner r;
  r.on("powershell.exe", "Get-NetIPConfiguration", {"192.168.1.1", "x: exit status 1"});
  EXPECT_EQ(gatewayFromQuery("Bob's NIC", r.runner()), "192.168.1.1");
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].script(),
            "$x=Get-NetIPConfiguration -InterfaceAlias 'Bob''s NIC' -ErrorAction "
            "SilentlyContinue; if($x -and $x.IPv4DefaultGateway){$x.IPv4DefaultGateway.NextHop}");
}

// The system's list decides; PowerShell is asked only when the system
// cannot be, and a query that printed nothing and failed means "could not
// read", never "none".
TEST(Gateway, SystemListFirstAndUnreadApartFromNone) {
  using Listed = tl::expected<std::vector<std::vector<std::uint8_t>>, std::string>;
  const struct {
    Listed listed;
    const char* powershell;  // nullptr: not asked
    CommandResult answer;
    tl::expected<std::string, std::string> want;
  } cases[] = {
      {Listed({{10, 0, 0, 1}, {10, 0, 0, 2}}), nullptr, {}, "10.0.0.1"},
      {Listed({}), nullptr, {}, ""},
      {tl::unexpected(std::string("GetAdaptersAddresses: denied")), "asked", {"NextHop : 10.0.0.9", std::nullopt},
       "10.0.0.9"},
      {tl::unexpected(std::string("GetAdaptersAddresses: denied")), "asked", {"", std::nullopt}, ""},
      {tl::unexpected(std::string("GetAdaptersAddresses: denied")), "asked", {"", "timed out"},
       tl::unexpected(std::string("GetAdaptersAddresses: denied; PowerShell: timed out"))},
  };
  for (const auto& c : cases) {
    testing::ScriptedRunner r;
    r.on("powershell.exe", "Get-NetIPConfiguration", c.answer);
    NetInterface ifc;
    ifc.name = "Ethernet";
    const GatewayQuery query = [&](const NetInterface& asked) {
      EXPECT_EQ(asked.name, "Ethernet");
      return c.listed;
    };
    EXPECT_EQ(detectGateway(ifc, query, r.runner()), c.want);
    EXPECT_EQ(r.calls.size(), c.powershell ? 1u : 0u);
  }
}

}  // namespace
}  // namespace netrouse

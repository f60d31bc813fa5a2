/*
 * Checks the reading of paths, Authorization headers and wake bodies, mostly with tables that pair
 * an input with the expected result. Many rows are near misses of a valid form, since the parsers
 * must refuse such input and not repair it. Each check prints its input on failure, because the
 * rows share the same assertions.
 */
#include "relay/relay_request.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// Covers the known paths with right and wrong methods, then variants that must stay Unknown: an
// empty name, dot segments, a percent escape, a query, doubled slashes, another case, a full URL
// and a line break.
TEST(RelayRequest, OnlyExactPathsRoute) {
  const struct {
    const char* method;
    const char* path;
    RelayRoute route;
    const char* target;
    bool fits;
  } cases[] = {
      {"GET", "/", RelayRoute::Page, "", true},
      {"GET", "/relay.js", RelayRoute::PageScript, "", true},
      {"GET", "/relay.css", RelayRoute::PageStyle, "", true},
      {"GET", "/v1/targets", RelayRoute::ListTargets, "", true},
      {"GET", "/v1/targets/nas", RelayRoute::ShowTarget, "nas", true},
      {"POST", "/v1/wake/nas", RelayRoute::Wake, "nas", true},
      {"POST", "/v1/wake/pc-3.lab_1", RelayRoute::Wake, "pc-3.lab_1", true},
      {"GET", "/v1/wake/nas", RelayRoute::Wake, "nas", false},
      {"POST", "/v1/targets", RelayRoute::ListTargets, "", false},
      {"DELETE", "/", RelayRoute::Page, "", false},
      // Tricks that must name nothing.
      {"POST", "/v1/wake/", RelayRoute::Unknown, "", true},
      {"POST", "/v1/wake/..", RelayRoute::Unknown, "", true},
      {"POST", "/v1/wake/../targets", RelayRoute::Unknown, "", true},
      {"POST", "/v1/wake/nas/", RelayRoute::Unknown, "", true},
      {"POST", "/v1/wake/na%73", RelayRoute::Unknown, "", true},
      {"POST", "/v1/wake/nas?mac=02:00:00:00:00:21", RelayRoute::Unknown, "", true},
      {"POST", "//v1/wake/nas", RelayRoute::Unknown, "", true},
      {"POST", "/v1//wake/nas", RelayRoute::Unknown, "", true},
      {"POST", "/V1/wake/nas", RelayRoute::Unknown, "", true},
      {"POST", "http://relay/v1/wake/nas", RelayRoute::Unknown, "", true},
      {"POST", "*", RelayRoute::Unknown, "", true},
      {"GET", "/index.html", RelayRoute::Unknown, "", true},
      {"GET", "/v1/targets/nas\r\nX: y", RelayRoute::Unknown, "", true},
  };
  for (const auto& c : cases) {
    const auto r = routeRequest(c.method, c.path);
    EXPECT_EQ(r.route, c.route) << c.method << " " << c.path;
    // Compared for Unknown too: a refused path must leave no target name behind.
    EXPECT_EQ(r.target, c.target) << c.path;
    // An Unknown route keeps the default methodFits of true, which says nothing about a method, so
    // it is not compared.
    if (r.route != RelayRoute::Unknown) {
      EXPECT_EQ(r.methodFits, c.fits) << c.method << " " << c.path;
    }
  }
  EXPECT_FALSE(needsToken(RelayRoute::Page));
  EXPECT_TRUE(needsToken(RelayRoute::Wake));
  EXPECT_TRUE(needsToken(RelayRoute::ListTargets));
}

// The scheme's case and extra spaces around the token are accepted. A missing token, another
// scheme, a second word, or "=" anywhere but at the end gives none.
TEST(RelayRequest, TheBearerTokenAndNothingElse) {
  const struct {
    const char* header;
    const char* token;  // nullptr: none
  } cases[] = {
      {"Bearer nrt_abc-_9", "nrt_abc-_9"},
      {"bearer nrt_abc", "nrt_abc"},
      {"BEARER   nrt_abc  ", "nrt_abc"},
      {"Bearer abc==", "abc=="},
      {"Bearer", nullptr},
      {"Bearer ", nullptr},
      {"Basic dXNlcjpwYXNz", nullptr},
      {"Bearer a b", nullptr},
      {"Bearer =abc", nullptr},
      {"Bearer a=b", nullptr},
      {"Bearer abc\"", nullptr},
      {"", nullptr},
      {"Bearernrt_abc", nullptr},
  };
  for (const auto& c : cases) {
    const auto t = bearerToken(c.header);
    if (c.token) {
      // ASSERT and not EXPECT, because the next line dereferences the result.
      ASSERT_TRUE(t) << c.header;
      EXPECT_EQ(*t, c.token);
    } else {
      EXPECT_FALSE(t) << c.header;
    }
  }
}

// Uses one target with an address and two ports and one with neither, under a maximum wait of 120
// s and a default of 60 s. Accepted bodies come first, then refused ones with the start of their
// message.
TEST(RelayRequest, AWakeAsksOnlyForAWaitAndAConfiguredCheck) {
  RelayTarget nas;
  nas.name = "nas";
  nas.ip = TargetAddress{{192, 0, 2, 20}, 24};
  nas.checkTcp = {22, 445};
  RelayTarget noIp;
  noIp.name = "pc";
  RelayLimits limits;
  limits.maxWaitSeconds = 120;
  limits.defaultWaitSeconds = 60;

  const auto empty = parseWakeAsk("", nas, limits);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->waitSeconds, 60);
  EXPECT_EQ(empty->checkTcp, (std::vector<std::uint16_t>{22, 445}));
  // A body of white space counts as empty. The target has no address, so the default wait is 0 and
  // not 60.
  EXPECT_EQ(parseWakeAsk(" \r\n", noIp, limits)->waitSeconds, 0) << "nothing to watch without an address";
  EXPECT_EQ(parseWakeAsk("{}", nas, limits)->waitSeconds, 60);
  // An asked wait of 0 must win over the default of 60 and not be taken for a missing one.
  EXPECT_EQ(parseWakeAsk(R"({"wait":0})", nas, limits)->waitSeconds, 0);
  EXPECT_EQ(parseWakeAsk(R"({"wait":120})", nas, limits)->waitSeconds, 120);
  EXPECT_EQ(parseWakeAsk(R"({"check":"tcp:445"})", nas, limits)->checkTcp, std::vector<std::uint16_t>{445});
  // An empty list here means that none of the configured ports is tried, unlike a body without
  // "check", which keeps both.
  EXPECT_TRUE(parseWakeAsk(R"({"check":"icmp"})", nas, limits)->checkTcp.empty());

  const struct {
    // A std::string and not a C string, because the last row holds a NUL: ten characters of valid
    // JSON and the NUL make the length of 11, and a C string would end before it.
    std::string body;
    const RelayTarget* target;
    const char* says;
  } refused[] = {
      {R"({"wait":121})", &nas, "wait 应为 0 到 120 的整数"},
      {R"({"wait":-1})", &nas, "wait 应为"},
      {R"({"wait":1.5})", &nas, "wait 应为"},
      {R"({"wait":"10"})", &nas, "wait 应为"},
      {R"({"wait":99999999999999999999})", &nas, "wait 应为"},
      {R"({"check":"tcp:23"})", &nas, "目标 nas 只能用配置中的检查：icmp、tcp:22、tcp:445"},
      {R"({"check":"tcp:22x"})", &nas, "目标 nas 只能用"},
      {R"({"check":22})", &nas, "check 应为字符串"},
      {R"({"mac":"02:00:00:00:00:21"})", &nas, "请求中不能有 \"mac\""},
      {R"({"ip":"10.0.0.1"})", &nas, "请求中不能有 \"ip\""},
      {R"({"ports":[7]})", &nas, "请求中不能有 \"ports\""},
      {R"({"wait":5})", &noIp, "目标 pc 的配置中没有 ip"},
      {"[1]", &nas, "请求的内容应为 JSON 对象"},
      {"{\"wait\":", &nas, "请求的内容不是 JSON"},
      {"wait=5", &nas, "请求的内容不是 JSON"},
      {std::string("{\"a\":\"\xff\"}"), &nas, "请求的内容不是 UTF-8"},
      {std::string("{\"wait\":1}\0", 11), &nas, "请求的内容不是 JSON"},
  };
  for (const auto& c : refused) {
    const auto ask = parseWakeAsk(c.body, *c.target, limits);
    // Ends the test at a body that was wrongly accepted, since error() may be read only when there
    // is one.
    ASSERT_FALSE(ask) << c.body;
    // rfind at position 0 tests for a prefix, so a row may give just the beginning of the message.
    EXPECT_EQ(ask.error().rfind(c.says, 0), 0u) << c.body << "\n" << ask.error();
  }
}

}  // namespace
}  // namespace netrouse

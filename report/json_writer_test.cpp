/*
 * Checks the JSON form of a report at three levels: whole documents from encodeReportJSON, single
 * string literals from jsonQuote and single timestamps from formatRFC3339. One sample report is
 * compared byte for byte with a literal, which fixes member order, indentation and the choice
 * between leaving a member out and writing null, [], {}, 0 or false. The smaller tests then cover
 * what the sample does not reach: a report without interfaces, unusual text, and times at and
 * beyond the limits of the year range.
 */
#include "report/json_writer.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// A report that exercises every omission, null/[] distinction and the
// optional scalars written when zero or false.
Report sampleReport() {
  Report r;
  r.GeneratedAt = {1740816930, 123456700};  // 2025-03-01T08:15:30.1234567Z
  // The three empty strings at the end leave no members behind: the expected host object stops at
  // arch.
  r.Host = {"pc-01", "windows", "amd64", "", "", ""};
  InterfaceReport a;
  a.Name = "Ethernet";
  a.HardwareAddr = "00:11:22:33:44:55";
  a.Flags = {"up", "broadcast", "multicast"};
  a.MTU = 1500;
  a.Up = true;
  a.Addresses = std::vector<AddressReport>{
      {"192.168.1.20", "192.168.1.20/24", "192.168.1.0/24", "192.168.1.255"},
      {"fe80::1", "fe80::1/64", "", ""}};
  a.Gateway = "192.168.1.1";
  a.VLAN.Detected = true;
  // An ID that is set to 0 is written as "id": 0, while the interfaces below, which set none, have
  // no id member.
  a.VLAN.ID = 0;
  a.VLAN.Source = "Get-NetAdapterVlan";
  a.Wake.Details = {"x"};
  InterfaceReport b;  // no address list, no flags, MTU 0, no hardware address
  b.Name = "tun";
  InterfaceReport c;
  c.Name = "empty";
  // Creates a list that is present but empty, which is written as []. The interface before it has
  // no list at all and gets null.
  c.Addresses.emplace();
  r.Interfaces = std::vector<InterfaceReport>{a, b, c};
  r.Firmware.WOLSetting = "not-readable";
  r.Firmware.Notes = std::vector<std::string>{"n1"};
  TargetReport t;
  // Both this zero and the false below must reach the document, since they were set on purpose and
  // differ from "not known".
  t.VLANID = 0;
  t.SameSubnet = false;
  t.Checks = {{.ID = "target-mac-valid",
               .Status = CheckStatus::Warn,
               .Severity = CheckSeverity::Warning,
               .Title = "T"}};
  r.Target = t;
  // The evidence holds the three characters that are escaped for HTML. The target's check is
  // listed again here, so it appears both under target and in the main list.
  r.Checks = {{.ID = "c",
               .Status = CheckStatus::Pass,
               .Severity = CheckSeverity::Info,
               .Title = "标题",
               .Evidence = "a<b>&c"},
              t.Checks[0]};
  return r;
}

const char kSampleJSON[] = R"({
  "generated_at": "2025-03-01T08:15:30.1234567Z",
  "host": {
    "hostname": "pc-01",
    "os": "windows",
    "arch": "amd64"
  },
  "interfaces": [
    {
      "name": "Ethernet",
      "hardware_addr": "00:11:22:33:44:55",
      "flags": [
        "up",
        "broadcast",
        "multicast"
      ],
      "mtu": 1500,
      "up": true,
      "loopback": false,
      "addresses": [
        {
          "address": "192.168.1.20",
          "cidr": "192.168.1.20/24",
          "network": "192.168.1.0/24",
          "broadcast": "192.168.1.255"
        },
        {
          "address": "fe80::1",
          "cidr": "fe80::1/64"
        }
      ],
      "gateway": "192.168.1.1",
      "vlan": {
        "detected": true,
        "id": 0,
        "source": "Get-NetAdapterVlan"
      },
      "wake": {
        "support": "unknown",
        "current": "unknown",
        "magic_packet_supported": false,
        "magic_packet_enabled": false,
        "details": [
          "x"
        ]
      }
    },
    {
      "name": "tun",
      "flags": [],
      "up": false,
      "loopback": false,
      "addresses": null,
      "vlan": {
        "detected": false
      },
      "wake": {
        "support": "unknown",
        "current": "unknown",
        "magic_packet_supported": false,
        "magic_packet_enabled": false
      }
    },
    {
      "name": "empty",
      "flags": [],
      "up": false,
      "loopback": false,
      "addresses": [],
      "vlan": {
        "detected": false
      },
      "wake": {
        "support": "unknown",
        "current": "unknown",
        "magic_packet_supported": false,
        "magic_packet_enabled": false
      }
    }
  ],
  "firmware": {
    "wol_setting": "not-readable",
    "notes": [
      "n1"
    ]
  },
  "windows": {},
  "target": {
    "vlan_id": 0,
    "same_subnet": false,
    "mac_valid": false,
    "ip_valid": false,
    "checks": [
      {
        "id": "target-mac-valid",
        "status": "warn",
        "severity": "warning",
        "title": "T"
      }
    ]
  },
  "checks": [
    {
      "id": "c",
      "status": "pass",
      "severity": "info",
      "title": "标题",
      "evidence": "a\u003cb\u003e\u0026c"
    },
    {
      "id": "target-mac-valid",
      "status": "warn",
      "severity": "warning",
      "title": "T"
    }
  ]
})";

TEST(JsonWriter, DocumentLayoutAndOmissions) {
  auto out = encodeReportJSON(sampleReport());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, kSampleJSON);
}

// The shape of a report whose interfaces could not be listed: the check says why, and the list is
// null, not [], so that a reader can tell a failure from a machine without interfaces.
TEST(JsonWriter, EnumerationFailureShape) {
  Report r;
  r.Checks = {{.ID = "interfaces",
               .Status = CheckStatus::Fail,
               .Severity = CheckSeverity::Critical,
               .Title = "无法读取系统网卡",
               .Evidence = "boom",
               .Action = "act"}};
  const std::string doc = encodeReportJSON(r).value();
  EXPECT_NE(doc.find("\"interfaces\": null,"), std::string::npos);
  // Unlike most empty strings, wol_setting is written even when empty, and notes that were never
  // set become null.
  EXPECT_NE(doc.find("\"firmware\": {\n    \"wol_setting\": \"\",\n    \"notes\": null\n  },"),
            std::string::npos);
  // A report without a target has no target member at all, not a null one.
  EXPECT_EQ(doc.find("\"target\""), std::string::npos);
}

TEST(JsonWriter, TextEscapes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain 中文", "\"plain 中文\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<>&", "\"\\u003c\\u003e\\u0026\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"a\xffz\xc3", "\"a\\ufffdz\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate, byte by byte
      {"\U0001F600", "\"\U0001F600\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonQuote(c.in), c.out) << c.in;
}

TEST(JsonWriter, TimeForms) {
  // Each time is seconds since 1970 plus nanoseconds. Half a second shortens to .5, while one
  // nanosecond needs all nine digits. The remaining cases cover a time before 1970, a leap day in
  // a century year, and the first and last seconds that can be written.
  const struct {
    TimePoint t;
    const char* text;
  } cases[] = {
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{1740816930, 500000000}, "2025-03-01T08:15:30.5Z"},
      {{1740816930, 1}, "2025-03-01T08:15:30.000000001Z"},
      {{-1, 0}, "1969-12-31T23:59:59Z"},
      {{951782400, 0}, "2000-02-29T00:00:00Z"},
      {{-62167219200, 0}, "0000-01-01T00:00:00Z"},
      {{253402300799, 0}, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatRFC3339(c.t), c.text);
}

TEST(JsonWriter, FailsOutsideYearRange) {
  // One second past either limit accepted in TimeForms: 253402300799 + 1 starts the year 10000,
  // and -62167219200 - 1 falls before the year 0.
  for (std::int64_t secs : {std::int64_t{253402300800}, std::int64_t{-62167219201}}) {
    Report r;
    r.GeneratedAt = {secs, 0};
    auto out = encodeReportJSON(r);
    ASSERT_FALSE(out);
    // The message begins with the name of the JSON member that could not be written.
    EXPECT_EQ(out.error(), "generated_at: year outside of range [0,9999]");
  }
}

}  // namespace
}  // namespace netrouse

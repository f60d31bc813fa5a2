/*
 * Checks the JSON encoder mainly by exact text: two builder functions fill a report in memory, and
 * each result must match, character for character, a literal that holds the whole expected
 * document. The first pair covers what is left out or written as null, [] or zero; the second
 * covers key names, member order and value placement. Smaller tests then look for fragments of a
 * document, or call the quoting and time functions directly with tables of cases. The last test
 * covers the error result. Builders and literals belong together: a change to a report value or to
 * the document layout must be made in both.
 */
#include "render/json_writer.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// A report that exercises every omission, null/[] distinction and the
// optional scalars written when zero or false.
Report sampleReport() {
  Report r;
  // The second number counts nanoseconds. 123456700 fills nine digits, and losing its two trailing
  // zeros gives the fraction .1234567 in the expected text.
  r.generatedAt = {1740816930, 123456700};  // 2025-03-01T08:15:30.1234567Z
  // The three empty strings and the unset optional produce no keys at all, so the host object ends
  // after arch.
  r.host = {"pc-01", "windows", "amd64", "", "", "", std::nullopt};
  InterfaceReport a;
  a.name = "Ethernet";
  a.hardwareAddr = "00:11:22:33:44:55";
  a.flags = {"up", "broadcast", "multicast"};
  a.mtu = 1500;
  a.up = true;
  // The second address has an empty network and broadcast, so its object holds just address and
  // cidr, while the first shows all four keys.
  a.addresses = std::vector<AddressReport>{
      {"192.168.1.20", "192.168.1.20/24", "192.168.1.0/24", "192.168.1.255"},
      {"fe80::1", "fe80::1/64", "", ""}};
  a.gateway = "192.168.1.1";
  a.vlan.detected = true;
  // An optional that holds 0 counts as present and is written as "id": 0. The other two interfaces
  // never set it and get no id key.
  a.vlan.id = 0;
  a.vlan.source = "Get-NetAdapterVlan";
  a.wake.details = {"x"};
  InterfaceReport b;  // no address list, no flags, MTU 0, no hardware address
  b.name = "tun";
  InterfaceReport c;
  c.name = "empty";
  // This makes the optional hold an empty vector, which is written as []. The interface before it
  // leaves the optional unset, which is written as null.
  c.addresses.emplace();
  r.interfaces = std::vector<InterfaceReport>{a, b, c};
  r.firmware.wolSetting = "not-readable";
  r.firmware.notes = std::vector<std::string>{"n1"};
  TargetReport t;
  // Zero and false are set explicitly here because a set optional must appear whatever its value.
  // The plain flags mac_valid and ip_valid are left at their defaults and still appear as false.
  t.vlanID = 0;
  t.sameSubnet = false;
  t.checks = {{.id = "target-mac-valid",
               .status = CheckStatus::Warn,
               .severity = CheckSeverity::Warning,
               .title = "T"}};
  // The assignment copies t, so t.checks[0] can still be read below to put the same check in the
  // report's own list.
  r.target = t;
  r.checks = {{.id = "c",
               .status = CheckStatus::Pass,
               .severity = CheckSeverity::Info,
               .title = "标题",
               .evidence = "a<b>&c"},
              t.checks[0]};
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
  // Must stop the test here: dereferencing a result that holds an error is undefined behaviour.
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, kSampleJSON);
}

// Every member filled (the first sample leaves most of them out), so that
// a renamed key, a swapped pair or a dropped MTU of -1 shows.
Report fullReport() {
  Report r;
  r.generatedAt = {1740816930, 500000000};
  // Elevation stays unset even in this report, so build is the last host key; HostElevation covers
  // its three states.
  r.host = {"pc-02", "windows", "amd64", "10.0.22631 (build 22631)", "Microsoft Windows 11 Pro", "22631", std::nullopt};
  InterfaceReport i;
  i.name = "以太网 2";
  i.hardwareAddr = "00:1a:2b:3c:4d:5e";
  i.flags = {"up", "broadcast", "multicast"};
  // Only an MTU of 0 is left out, so a negative value has to reach the document.
  i.mtu = -1;
  i.up = true;
  i.loopback = false;
  i.addresses = std::vector<AddressReport>{{"10.0.0.5", "10.0.0.5/8", "10.0.0.0/8", "10.255.255.255"}};
  i.gateway = "10.0.0.1";
  // Filled by position as detected, id, parent, source, note. Reordering the string members of the
  // struct would still compile and put values under the wrong keys, which the comparison with the
  // literal reveals.
  i.vlan = {true, 20, "eth0", "Get-NetAdapterVlan", "n"};
  i.wake.support = WakeSupport::Yes;
  i.wake.current = WakeState::Disabled;
  // The matching enabled flag keeps its default of false, so the two magic packet keys carry
  // different values and a mix-up between them shows.
  i.wake.magicPacketSupported = true;
  i.wake.source = "Get-NetAdapterPowerManagement + powercfg";
  i.wake.details = {"WakeOnMagicPacket=Disabled"};
  // The line break must come out as the escapes \r\n inside one JSON string, never as a real
  // break.
  i.wake.raw = "raw\r\ntext";
  r.interfaces = std::vector<InterfaceReport>{i};
  // The setting's last two strings are empty and give no keys after note. Its source path has
  // single backslashes in memory, which the document doubles.
  r.firmware = {"Dell Inc.", "1.21.0", "20230912000000.000000+000", "UEFI", "Win32_BIOS+vendor-WMI", "vendor-wmi: 1 项相关设置报告 enabled",
                {{"WakeOnLan", "LanOnly", "enabled", "root\\dcim\\sysman\\DCIM_BIOSEnumeration", "vendor-wmi", "Dell BIOS provider present; verify exact menu semantics", "", ""}},
                std::vector<std::string>{"a", "b"}};
  r.windows.edition = "Microsoft Windows 11 Pro";
  r.windows.version = "10.0.22631";
  r.windows.build = "22631";
  r.windows.secureBoot = "True";
  r.windows.fastStartup = "disabled";
  // The leading blanks are part of the value and must survive, since the encoder does not trim
  // text.
  r.windows.sleepStates = {"    Standby (S3)"};
  r.windows.lastWake = {"Wake History Count - 1"};
  r.windows.wakeProgrammable = {"Intel(R) I219-V"};
  r.windows.wakeArmed = {"Intel(R) I219-V"};
  r.windows.adapters = {{"以太网 2", "Intel(R) I219-V", "Up", "True", "PCI\\VEN_8086&DEV_15BC", "1 Gbps", "Disabled", "Enabled", "Enabled", "Wake on Magic Packet=Disabled"}};
  r.windows.notes = {"note"};
  TargetReport t;
  t.mac = "00:11:22:33:44:55";
  t.macSource = "command line";
  t.ip = "10.0.0.20";
  t.vlanID = 20;
  t.selectedInterface = "以太网 2";
  // Differs from the target MAC in the last byte alone, 66 against 55, so swapping the two members
  // is noticed.
  t.neighborMAC = "00:11:22:33:44:66";
  t.neighborState = "STALE";
  t.neighborSource = "arp.exe";
  t.sameSubnet = true;
  t.suggestedBroadcast = "10.255.255.255";
  t.requestedBroadcast = "10.255.255.255";
  t.macValid = true;
  t.ipValid = true;
  t.checks = {{.id = "target-subnet", .status = CheckStatus::Pass, .severity = CheckSeverity::Info, .title = "T", .evidence = "10.0.0.20 -> 以太网 2"}};
  // Setting this optional adds send_status; the first sample leaves it unset and its target ends
  // with checks.
  t.sendStatus = CheckStatus::Pass;
  t.sendMessage = "已向 10.255.255.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。";
  r.target = t;
  r.checks = {t.checks[0], {.id = "send-wol", .status = CheckStatus::Pass, .severity = CheckSeverity::Info, .title = "WoL 魔术包已发送", .evidence = "E", .action = "A"}};
  return r;
}
// The delimiter J is needed because the text itself contains a closing parenthesis followed by a
// quote, as in "(build 22631)", which would end a plain raw string early.
const char kFullJSON[] = R"J({
  "generated_at": "2025-03-01T08:15:30.5Z",
  "host": {
    "hostname": "pc-02",
    "os": "windows",
    "arch": "amd64",
    "kernel": "10.0.22631 (build 22631)",
    "edition": "Microsoft Windows 11 Pro",
    "build": "22631"
  },
  "interfaces": [
    {
      "name": "以太网 2",
      "hardware_addr": "00:1a:2b:3c:4d:5e",
      "flags": [
        "up",
        "broadcast",
        "multicast"
      ],
      "mtu": -1,
      "up": true,
      "loopback": false,
      "addresses": [
        {
          "address": "10.0.0.5",
          "cidr": "10.0.0.5/8",
          "network": "10.0.0.0/8",
          "broadcast": "10.255.255.255"
        }
      ],
      "gateway": "10.0.0.1",
      "vlan": {
        "detected": true,
        "id": 20,
        "parent": "eth0",
        "source": "Get-NetAdapterVlan",
        "note": "n"
      },
      "wake": {
        "support": "yes",
        "current": "disabled",
        "magic_packet_supported": true,
        "magic_packet_enabled": false,
        "source": "Get-NetAdapterPowerManagement + powercfg",
        "details": [
          "WakeOnMagicPacket=Disabled"
        ],
        "raw": "raw\r\ntext"
      }
    }
  ],
  "firmware": {
    "vendor": "Dell Inc.",
    "version": "1.21.0",
    "release_date": "20230912000000.000000+000",
    "boot_mode": "UEFI",
    "source": "Win32_BIOS+vendor-WMI",
    "wol_setting": "vendor-wmi: 1 项相关设置报告 enabled",
    "settings": [
      {
        "name": "WakeOnLan",
        "value": "LanOnly",
        "status": "enabled",
        "source": "root\\dcim\\sysman\\DCIM_BIOSEnumeration",
        "confidence": "vendor-wmi",
        "note": "Dell BIOS provider present; verify exact menu semantics"
      }
    ],
    "notes": [
      "a",
      "b"
    ]
  },
  "windows": {
    "edition": "Microsoft Windows 11 Pro",
    "version": "10.0.22631",
    "build": "22631",
    "secure_boot": "True",
    "fast_startup": "disabled",
    "sleep_states": [
      "    Standby (S3)"
    ],
    "last_wake": [
      "Wake History Count - 1"
    ],
    "wake_programmable": [
      "Intel(R) I219-V"
    ],
    "wake_armed": [
      "Intel(R) I219-V"
    ],
    "adapters": [
      {
        "name": "以太网 2",
        "description": "Intel(R) I219-V",
        "status": "Up",
        "physical": "True",
        "pnp_device_id": "PCI\\VEN_8086\u0026DEV_15BC",
        "link_speed": "1 Gbps",
        "wake_on_magic_packet": "Disabled",
        "wake_on_pattern": "Enabled",
        "power_management": "Enabled",
        "advanced_wake_property": "Wake on Magic Packet=Disabled"
      }
    ],
    "notes": [
      "note"
    ]
  },
  "target": {
    "mac": "00:11:22:33:44:55",
    "mac_source": "command line",
    "ip": "10.0.0.20",
    "vlan_id": 20,
    "selected_interface": "以太网 2",
    "neighbor_mac": "00:11:22:33:44:66",
    "neighbor_state": "STALE",
    "neighbor_source": "arp.exe",
    "same_subnet": true,
    "suggested_broadcast": "10.255.255.255",
    "requested_broadcast": "10.255.255.255",
    "mac_valid": true,
    "ip_valid": true,
    "checks": [
      {
        "id": "target-subnet",
        "status": "pass",
        "severity": "info",
        "title": "T",
        "evidence": "10.0.0.20 -\u003e 以太网 2"
      }
    ],
    "send_status": "pass",
    "send_message": "已向 10.255.255.255:9 发送 1 个 magic packet（目标 00:11:22:33:44:55）。"
  },
  "checks": [
    {
      "id": "target-subnet",
      "status": "pass",
      "severity": "info",
      "title": "T",
      "evidence": "10.0.0.20 -\u003e 以太网 2"
    },
    {
      "id": "send-wol",
      "status": "pass",
      "severity": "info",
      "title": "WoL 魔术包已发送",
      "evidence": "E",
      "action": "A"
    }
  ]
})J";

TEST(JsonWriter, FullyFilledDocument) {
  auto out = encodeReportJSON(fullReport());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, kFullJSON);
}

TEST(JsonWriter, EnumerationFailureShape) {
  // Everything but the checks keeps its default, which is how a report looks when no interfaces
  // could be listed.
  Report r;
  r.checks = {{.id = "interfaces",
               .status = CheckStatus::Fail,
               .severity = CheckSeverity::Critical,
               .title = "无法读取系统网卡",
               .evidence = "boom",
               .action = "act"}};
  // value() throws if encoding failed, so an error fails the test instead of being read as a
  // document.
  const std::string doc = encodeReportJSON(r).value();
  EXPECT_NE(doc.find("\"interfaces\": null,"), std::string::npos);
  // The fragment spans the whole object, so it also proves that the other firmware members are
  // omitted while wol_setting and notes are written even when empty and unset.
  EXPECT_NE(doc.find("\"firmware\": {\n    \"wol_setting\": \"\",\n    \"notes\": null\n  },"),
            std::string::npos);
  EXPECT_EQ(doc.find("\"target\""), std::string::npos);
}

// host.elevated only where the system said (Windows), after build.
TEST(JsonWriter, HostElevation) {
  for (const std::optional<bool> elevated : {std::optional<bool>(), std::optional<bool>(true),
                                             std::optional<bool>(false)}) {
    Report r;
    r.host = {"pc", "windows", "amd64", "", "", "22631", elevated};
    const std::string doc = encodeReportJSON(r).value();
    // Both forms include the closing brace, which pins the position: build is last when elevation
    // is unset, otherwise elevated follows it and is last.
    const std::string want = !elevated ? "\"build\": \"22631\"\n  },"
                                       : std::string("\"build\": \"22631\",\n    \"elevated\": ") +
                                             (*elevated ? "true" : "false") + "\n  },";
    EXPECT_NE(doc.find(want), std::string::npos) << doc.substr(0, 300);
  }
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
  // Each time is seconds since 1970 plus nanoseconds. One nanosecond keeps its eight leading zeros
  // because only trailing ones go, and a zero fraction loses its point too. The second before the
  // epoch must fall on the previous day, and the last two rows are the first and last seconds of
  // the accepted years.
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
  // Each value lies one second beyond a limit that TimeForms accepts: 253402300799 + 1 starts year
  // 10000, and -62167219200 - 1 falls before year 0.
  for (std::int64_t secs : {std::int64_t{253402300800}, std::int64_t{-62167219201}}) {
    Report r;
    r.generatedAt = {secs, 0};
    auto out = encodeReportJSON(r);
    // Leaves the test if a document came back, because error() may only be read when the result
    // holds an error.
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "generated_at: year outside of range [0,9999]");
  }
}

}  // namespace
}  // namespace netrouse

#include "summary/fleet_table.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

MachineRow machine(const char* name, std::vector<const char*> failed, std::vector<const char*> warned,
                   const char* action = "") {
  MachineRow r;
  r.file = std::string("reports/") + name + ".json";
  r.machine = name;
  r.os = "windows";
  for (auto id : failed) r.checks.push_back({id, CheckStatus::Fail, CheckSeverity::Critical, ""});
  for (auto id : warned) r.checks.push_back({id, CheckStatus::Warn, CheckSeverity::Warning, ""});
  r.firstAction = action;
  return r;
}

std::vector<MachineRow> fleet() {
  return {machine("pc-01", {"wake-eth0-support"}, {"fast-startup"}, "启用 Wake on Magic Packet"),
          machine("实验室-02", {"wake-eth0-support", "erp"}, {}, "在 BIOS 中关闭 ErP"), machine("pc-03", {}, {}),
          unreadableFile("reports/pc-04.json", "没有读取权限")};
}

TEST(FleetTable, TextAlignsWideNamesAndListsUnusableFiles) {
  EXPECT_EQ(fleetText(fleet()),
            "机器       系统     失败的检查              警告的检查    首要处理\n"
            "pc-01      windows  wake-eth0-support       fast-startup  启用 Wake on Magic Packet\n"
            "实验室-02  windows  wake-eth0-support, erp                在 BIOS 中关闭 ErP\n"
            "pc-03      windows\n"
            "\n无法使用的文件:\n  reports/pc-04.json: 无法读取：没有读取权限\n"
            "\n共 3 台机器，其中 2 台有失败的检查；1 个文件无法使用。\n");
}

TEST(FleetTable, CSVQuotesAndDefusesFormulas) {
  std::vector<MachineRow> rows = fleet();
  rows[2].machine = "=HYPERLINK(\"http://x\")";
  rows[2].firstAction = "a, \"b\"";
  EXPECT_EQ(fleetCSV(rows),
            "machine,os,failed,warnings,first_action,file,problem\r\n"
            "pc-01,windows,wake-eth0-support,fast-startup,启用 Wake on Magic Packet,reports/pc-01.json,\r\n"
            "实验室-02,windows,\"wake-eth0-support, erp\",,在 BIOS 中关闭 ErP,reports/实验室-02.json,\r\n"
            "\"'=HYPERLINK(\"\"http://x\"\")\",windows,,,\"a, \"\"b\"\"\",reports/pc-03.json,\r\n"
            "pc-04.json,,,,,reports/pc-04.json,unreadable\r\n");
}

// Every leading character a spreadsheet reads as a formula is defused, one
// row each; control characters (ESC, OSC) and bidirectional overrides
// never reach a terminal the CSV is shown on.
TEST(FleetTable, CSVDefusesEveryFormulaStartAndNeutralisesControls) {
  const struct {
    std::string machine;
    std::string cell;
  } cases[] = {
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},          // a tab first: defused (a tab needs no quoting)
      {"\rx", "\"'\rx\""},      // a carriage return first: defused and quoted
      {"pc-01", "pc-01"},
      {"a=b", "a=b"},            // only the first character counts
      {"\x1b]0;owned\x07pc", "\uFFFD]0;owned\uFFFDpc"},
      {"\xc2\x9b" "2Jpc", "\uFFFD" "2Jpc"},  // the 8-bit CSI
      {"pc\u202Egnp.exe", "pc\uFFFDgnp.exe"},
  };
  for (const auto& c : cases) {
    std::vector<MachineRow> rows{machine("x", {}, {})};
    rows[0].machine = c.machine;
    const std::string csv = fleetCSV(rows);
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row.substr(0, row.find(",windows")), c.cell) << c.machine;
  }
}

// A hostile cell is cut on the terminal, kept whole in the CSV.
TEST(FleetTable, TextCellsAreBounded) {
  std::vector<MachineRow> rows{machine(std::string(100000, 'a').c_str(), {}, {}), machine("pc-02", {}, {})};
  const std::string text = fleetText(rows);
  EXPECT_LT(text.size(), 2000u);
  EXPECT_NE(text.find(std::string(47, 'a') + "…"), std::string::npos);
  EXPECT_NE(text.find("\npc-02  "), std::string::npos);  // not padded to the hostile width
  EXPECT_NE(fleetCSV(rows).find(std::string(100000, 'a')), std::string::npos);
}

TEST(FleetTable, HTMLIsSelfContainedAndEscaped) {
  std::vector<MachineRow> rows = fleet();
  rows[0].machine = "<script>alert(1)</script>";
  const std::string page = fleetHTML(rows);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // No NUL and no bidirectional override reaches the page.
  rows[1].machine = std::string("pc\0x\u202Egnp", 10);
  const std::string bidi = fleetHTML(rows);
  EXPECT_EQ(bidi.find('\0'), std::string::npos);
  EXPECT_EQ(bidi.find("\u202E"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  for (const char* external : {"src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
  // The counts on top, most machines first, by kind; the first action
  // next to the machine; a column per kind; a machine without the check blank.
  EXPECT_NE(page.find("<tr><td>wake-support</td><td>2</td></tr>\n<tr><td>erp</td><td>1</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><th>机器</th><th>首要处理</th><th>系统</th><th class=\"kind\">wake-support</th>"
                      "<th class=\"kind\">erp</th><th class=\"kind\">fast-startup</th></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<td>启用 Wake on Magic Packet</td><td>windows</td><td class=\"s fail\" title=\"eth0: fail\">✗</td>"
                      "<td class=\"s\"></td><td class=\"s warn\" title=\"fast-startup: warn\">!</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<li>reports/pc-04.json: 无法读取：没有读取权限</li>"), std::string::npos);
}

// However many cards a machine has, one column per kind of check: the
// worst of its cards in the cell, every card with its own in the title;
// passes shown only where the machine has the check.
TEST(FleetTable, HTMLGroupsCardsByKind) {
  MachineRow many = machine("nas", {}, {});
  for (int n = 0; n < 30; ++n) {
    const std::string card = "eth" + std::to_string(n);
    many.checks.push_back({"wake-" + card + "-support", n == 7 ? CheckStatus::Fail : CheckStatus::Pass,
                           CheckSeverity::Critical, ""});
    many.checks.push_back({"wake-" + card + "-vlan", n == 3 ? CheckStatus::Warn : CheckStatus::Manual,
                           CheckSeverity::Manual, ""});
  }
  MachineRow other = machine("pc", {}, {"fast-startup"});
  other.checks.push_back({"wake-eth0-support", CheckStatus::Pass, CheckSeverity::Info, ""});
  const std::string page = fleetHTML({many, other});
  std::size_t columns = 0;
  for (std::size_t at = page.find("<th class=\"kind\">"); at != std::string::npos; at = page.find("<th class=\"kind\">", at + 1)) {
    ++columns;
  }
  EXPECT_EQ(columns, 3u) << "wake-support, wake-vlan, fast-startup: not 60";
  EXPECT_NE(page.find("<td class=\"s fail\" title=\"eth0: pass；eth1: pass；"), std::string::npos);
  EXPECT_NE(page.find("eth7: fail；"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"s warn\" title=\"eth0: manual；eth1: manual；eth2: manual；eth3: warn；"),
            std::string::npos);
  // The other machine: its one card passes; it has no VLAN check at all.
  EXPECT_NE(page.find("<td class=\"s pass\" title=\"eth0: pass\">✓</td><td class=\"s\"></td>"
                      "<td class=\"s warn\" title=\"fast-startup: warn\">!</td>"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace netrouse

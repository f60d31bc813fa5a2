/*
 * Parses the arguments, gathers one row per file, writes the HTML page if asked, then prints the
 * table and derives the exit status from the rows. A file or folder that cannot be used becomes a
 * row with a problem instead of ending the run, so the others are still read. The page comes
 * before the table, so when it fails nothing has gone to standard output.
 */
#include "summary/summary_program.h"

#include <algorithm>

#include "summary/fleet_table.h"
#include "util/flag_parser.h"
#include "util/read_error_text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

using Kind = FlagSpec::Kind;

const FlagSet& summaryFlags() {
  static const FlagSet set = [] {
    FlagSet s{
        {
            {"csv", Kind::Boolean, "以 CSV 输出（UTF-8，RFC 4180）", nullptr},
            {"html", Kind::Text, "另写一个自带样式与排序的 HTML 页面到这个新文件（已存在的文件不会被覆盖）", nullptr},
        },
        "Netrouse 汇总 - 把多台机器的 netrouse --json 报告汇成一张表\n\n用法:\n  netrouse-summary [选项] 文件或文件夹...\n\n"
        "文件夹中的文件逐个读取（包括子文件夹）；读不了的、不是 netrouse 报告的文件都会列出。\n\n",
        "\n示例:\n  netrouse-summary reports/\n  netrouse-summary --csv reports/ > fleet.csv\n"
        "  netrouse-summary --html fleet.html reports/\n"
        "\n退出码: 0 所有文件都是报告；1 有文件无法使用（已列出）；2 命令行错误；3 没有找到文件，或 HTML 文件写不出\n"};
    s.operands = true;
    return s;
  }();
  return set;
}

MachineRow rowOf(const std::string& path, const SummarySystem& system) {
  // One byte beyond the bound tells a file that is too large from one that fits.
  auto text = system.readFile(path, kMaxDocumentBytes + 1);
  if (!text) return unreadableFile(path, readErrorText(text.error()));
  // Exactly 67108864 bytes still pass; one more is refused without being parsed.
  if (text->size() > kMaxDocumentBytes) return unreadableFile(path, "超过 64 MiB，不是一台机器的报告");
  return readDocument(path, *text);
}

}  // namespace

std::string summaryUsage() { return flagUsage(summaryFlags()); }

int runSummary(const std::vector<std::string>& args, const SummarySystem& system) {
  const FlagOutcome o = parseFlagSet(summaryFlags(), args);
  if (o.kind == FlagOutcome::Kind::Help) {
    system.err(o.stderrText);
    return 0;
  }
  if (o.kind == FlagOutcome::Kind::Error) {
    system.err(o.stderrText);
    return 2;
  }
  const FlagValues& v = o.values;
  const bool csv = v.booleans.count("csv") && v.booleans.at("csv");
  const std::string htmlPath = v.texts.count("html") ? v.texts.at("html") : "";
  if (v.operands.empty()) {
    system.err("没有给出报告文件或文件夹\n" + summaryUsage());
    return 2;
  }
  // htmlPath is empty both when the flag is absent and when its value is "". The count tells them
  // apart; otherwise an empty name would silently write no page.
  if (v.texts.count("html") && htmlPath.empty()) {
    system.err("invalid value \"\" for flag -html: a file name is needed\n" + summaryUsage());
    return 2;
  }

  std::vector<MachineRow> rows;
  for (const auto& operand : v.operands) {
    if (!system.isFolder(operand)) {
      rows.push_back(rowOf(operand, system));
      continue;
    }
    auto entries = system.listFolder(operand);
    if (!entries) {
      // This row also keeps rows from being empty, so an unlistable folder ends in status 1, not
      // 3.
      rows.push_back(unreadableFile(operand, "文件夹读不出：" + entries.error()));
      continue;
    }
    for (const auto& e : *entries) {
      rows.push_back(e.regular ? rowOf(e.path, system)
                                : unreadableFile(e.path, readErrorText({ReadProblem::NotRegular, ""})));
    }
  }
  if (rows.empty()) {
    system.err("netrouse-summary: 给出的文件夹中没有任何文件\n");
    return 3;
  }

  if (!htmlPath.empty()) {
    // Created only after all reading is done, so a page placed inside a report folder is not read
    // as one of its files.
    auto file = system.createFile(htmlPath);
    if (!file) {
      system.err("netrouse-summary: 无法写入 " + quoteText(htmlPath) + "：" + file.error().text +
                 (file.error().exists ? "（文件已存在，不会覆盖：请换一个文件名或先删除它）" : "") + "\n");
      return 3;
    }
    if (!(*file)->write(fleetHTML(rows))) {
      // Copied out first, because the reset below destroys the object that holds the error.
      const std::string why = (*file)->error();
      file->reset();  // closed before it goes
      // removeFile may be unset, and calling an empty std::function throws; the message then says
      // the partial file remains.
      const bool removed = system.removeFile && system.removeFile(htmlPath);
      system.err("netrouse-summary: 写入 " + quoteText(htmlPath) + " 失败：" + why +
                 (removed ? "（写了一半的文件已删除）" : "（写了一半的文件没能删除，请勿使用）") + "\n");
      return 3;
    }
  }
  // A page written above stays in place even if this output fails.
  if (const std::string failed = system.out(csv ? fleetCSV(rows) : fleetText(rows)); !failed.empty()) {
    system.err("netrouse-summary: 表格没有完整写出：" + failed + "\n");
    return 4;
  }
  const bool allUsed =
      std::none_of(rows.begin(), rows.end(), [](const MachineRow& r) { return r.problem != DocumentProblem::None; });
  return allUsed ? 0 : 1;
}

}  // namespace netrouse

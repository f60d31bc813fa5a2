/*
 * Turns command-line arguments into one MachineRow per input, prints the rows as a table and
 * returns an exit status. runSummary parses the flags, expands folder operands through the
 * SummarySystem seams and hands regular files to rowOf, which gives a row even for a file that
 * cannot be used. The optional HTML page comes before standard output, so a page that fails ends
 * the run with no table printed.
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

// Built once, on the first call; the parser and summaryUsage share it, so the usage text describes
// the same flags that are parsed.
const FlagSet& summaryFlags() {
  static const FlagSet set = [] {
    FlagSet s{
        {
            {"csv", Kind::Boolean, "以 CSV 输出（UTF-8，RFC 4180）"},
            {"html", Kind::Text, "另写一个自带样式与排序的 HTML 页面到这个新文件（已存在的文件不会被覆盖）"},
        },
        "Netrouse 汇总 - 把多台机器的 netrouse --json 报告汇成一张表\n\n用法:\n  netrouse-summary [选项] 文件或文件夹...\n\n"
        "文件夹中的文件逐个读取（包括子文件夹）；读不了的、不是 netrouse 报告的文件都会列出。\n\n",
        "\n示例:\n  netrouse-summary reports/\n  netrouse-summary --csv reports/ > fleet.csv\n"
        "  netrouse-summary --html fleet.html reports/\n"
        "\n退出码: 0 所有文件都是报告；1 有文件无法使用（已列出）；2 命令行错误；3 没有找到文件，或 HTML 文件写不出\n"};
    s.operands = true;
    s.decimalOnly = true;
    s.version = versionLine("netrouse-summary");
    return s;
  }();
  return set;
}

MachineRow rowOf(const std::string& path, const SummarySystem& system) {
  // One byte beyond the bound tells a file that is too large from one that fits.
  auto text = system.readFile(path, kMaxDocumentBytes + 1);
  if (!text) return unreadableFile(path, readErrorText(text.error()));
  // The bound is 64 << 20 = 67108864 bytes: a text of exactly that size goes on, one of 67108865
  // becomes an unusable row.
  if (text->size() > kMaxDocumentBytes) return unreadableFile(path, "超过 64 MiB，不是一台机器的报告");
  // A machine's saved evidence, judged again by this version's rules.
  if (system.replayEvidence) {
    // Two layers: an empty optional means the file is no evidence and falls through to the plain
    // read below; a held error means evidence that gave no document.
    if (auto replayed = system.replayEvidence(path, *text)) {
      if (!*replayed) return unreplayableFile(path, replayed->error());
      return readDocument(path, **replayed);
    }
  }
  return readDocument(path, *text);
}

}  // namespace

std::string summaryUsage() { return flagUsage(summaryFlags()); }

int runSummary(const std::vector<std::string>& args, const SummarySystem& system) {
  const FlagSet& set = summaryFlags();
  const FlagOutcome o = parseFlagSet(set, args);
  switch (o.kind) {
    case FlagOutcomeKind::Ok: break;
    case FlagOutcomeKind::Help: system.err(o.text); return SummaryExit::AllReports;
    case FlagOutcomeKind::Version:
      if (const std::string failed = system.out(o.text); !failed.empty()) {
        system.err("netrouse-summary: 版本信息没有完整写出：" + failed + "\n");
        return SummaryExit::ReportNotWritten;
      }
      return SummaryExit::AllReports;
    case FlagOutcomeKind::Error: system.err(o.text); return SummaryExit::UsageError;
  }
  const FlagValues& v = o.config;
  bool csv = false;
  v.take("csv", csv);
  std::string htmlPath;
  // Kept apart from the path, so that --html with an empty name is a usage error and not a run
  // without a page.
  const bool html = v.take("html", htmlPath);
  if (v.operands.empty()) {
    system.err(flagError<FlagValues>(set, "没有给出报告文件或文件夹").text);
    return SummaryExit::UsageError;
  }
  if (html && htmlPath.empty()) {
    system.err(flagError<FlagValues>(set, invalidFlagValue(set, "html", "", "需要一个文件名")).text);
    return SummaryExit::UsageError;
  }

  std::vector<MachineRow> rows;
  for (const auto& operand : v.operands) {
    if (!system.isFolder(operand)) {
      rows.push_back(rowOf(operand, system));
      continue;
    }
    auto entries = system.listFolder(operand);
    // A folder that cannot be listed becomes a row of its own, so the other operands are still
    // read and the run ends with SomeUnusable, not NothingSummed.
    if (!entries) {
      rows.push_back(unreadableFile(operand, "文件夹读不出：" + entries.error()));
      continue;
    }
    for (const auto& e : *entries) {
      rows.push_back(e.regular ? rowOf(e.path, system)
                                : unreadableFile(e.path, readErrorText({ReadProblem::NotRegular, ""})));
    }
  }
  // Reached only when every operand was a folder with an empty listing, since a file operand
  // always adds a row.
  if (rows.empty()) {
    system.err("netrouse-summary: 给出的文件夹中没有任何文件\n");
    return SummaryExit::NothingSummed;
  }

  if (!htmlPath.empty()) {
    auto file = system.createFile(htmlPath);
    if (!file) {
      // An existing file is said in our words alone (the system's are English).
      system.err("netrouse-summary: 无法写入 " + quoteText(htmlPath) + "：" +
                 (file.error().exists ? "文件已存在，不会覆盖（请换一个文件名或先删除它）" : file.error().text) + "\n");
      return SummaryExit::NothingSummed;
    }
    if (!(*file)->write(fleetHTML(rows))) {
      // Copied first, because the reset destroys the object that holds the reason.
      const std::string why = (*file)->error();
      file->reset();  // closed before it goes
      // Without a removeFile seam the page counts as not removed, and the message warns against
      // using it.
      const bool removed = system.removeFile && system.removeFile(htmlPath);
      system.err("netrouse-summary: 写入 " + quoteText(htmlPath) + " 失败：" + why +
                 (removed ? "（写了一半的文件已删除）" : "（写了一半的文件没能删除，请勿使用）") + "\n");
      return SummaryExit::NothingSummed;
    }
  }
  // A failure here outranks unusable files in the status; a page already written stays.
  if (const std::string failed = system.out(csv ? fleetCSV(rows) : fleetText(rows)); !failed.empty()) {
    system.err("netrouse-summary: 表格没有完整写出：" + failed + "\n");
    return SummaryExit::ReportNotWritten;
  }
  const bool allUsed =
      std::none_of(rows.begin(), rows.end(), [](const MachineRow& r) { return r.problem != DocumentProblem::None; });
  return allUsed ? SummaryExit::AllReports : SummaryExit::SomeUnusable;
}

}  // namespace netrouse

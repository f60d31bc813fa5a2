/*
 * Renders the same rows as terminal text, CSV or an HTML page. Each form has its own way to escape
 * outside text: escapeControls with cutToWidth for the terminal, csvCell for CSV, html for the
 * page, the last two both built on neutralised. Text and page leave rows with a problem out of the
 * machine table and list them after it, with the same tally; the CSV keeps them in place and names
 * the problem in its last column.
 */
#include "summary/fleet_table.h"

#include <algorithm>
#include <map>

#include "util/unicode.h"

namespace netrouse {
namespace {

// The separator holds a comma, so a CSV cell with two or more ids ends up quoted.
std::string ids(const std::vector<FleetCheck>& checks) {
  std::string out;
  for (const auto& c : checks) {
    if (!out.empty()) out += ", ";
    out += c.id;
  }
  return out;
}

// A cell of the text table: one hostile value must not widen every row (the
// CSV and the page keep it whole).
constexpr std::size_t kCellColumns = 48;
// The last column is never padded, so a longer cell there widens no other row. The lines for
// unusable files share this bound.
constexpr std::size_t kLastCellColumns = 120;

// Width is counted in terminal columns, not bytes: "实验室-02" takes 9 columns but 12 bytes. The
// comparison keeps the unsigned subtraction from wrapping when the text is already wider.
std::string padded(const std::string& text, std::size_t width) {
  const std::size_t w = displayWidth(text);
  return text + std::string(w < width ? width - w : 0, ' ');
}

// The checks that fail on some machine, most machines first, then by name.
std::vector<std::pair<std::string, int>> failingCounts(const std::vector<MachineRow>& rows) {
  std::map<std::string, int> counts;
  for (const auto& r : rows) {
    // Counts a machine once per id, even if its document repeats the check.
    std::vector<std::string> seen;
    for (const auto& c : r.failed) {
      if (std::find(seen.begin(), seen.end(), c.id) != seen.end()) continue;
      seen.push_back(c.id);
      ++counts[c.id];
    }
  }
  std::vector<std::pair<std::string, int>> out(counts.begin(), counts.end());
  // The map hands the ids over in name order, and the stable sort keeps that order among equal
  // counts.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

// Control characters (ESC and OSC among them: a CSV shown on a terminal
// must not drive it) and the bidirectional overrides become U+FFFD.
bool isHostileCode(char32_t c, bool keepLineBreaks) {
  // Exempted ahead of the ranges below, which would catch all three. csvCell needs them intact for
  // its test of a leading tab or carriage return.
  if (keepLineBreaks && (c == '\t' || c == '\r' || c == '\n')) return false;
  // The tests are on decoded code points, not bytes: bytes from 0x80 to 0x9F also occur inside
  // ordinary UTF-8 characters, while the code point 0x9B is the 8-bit CSI.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string neutralised(std::string_view text, bool keepLineBreaks) {
  std::string out;
  // Made valid first, because the loop below copies and advances by whole decoded characters.
  const std::string valid = toValidUtf8(text);
  for (std::size_t i = 0; i < valid.size();) {
    const Utf8Char c = decodeUtf8(valid, i);
    if (isHostileCode(c.code, keepLineBreaks)) {
      out += "\uFFFD";
    } else {
      out.append(valid, i, c.width);
    }
    i += c.width;
  }
  return out;
}

// The order is neutralise, defuse, quote, so that the apostrophe lands inside the quotes: =F("x")
// becomes '=F("x") and then "'=F(""x"")".
std::string csvCell(std::string text) {
  text = neutralised(text, true);
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    text.insert(text.begin(), '\'');
  }
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string html(std::string_view text) {
  std::string out;
  // Going byte by byte is fine here: in UTF-8 the bytes of a multi-byte character are never ASCII,
  // so none can be taken for markup.
  for (char c : neutralised(text, true)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Failures are searched first, so an id found in both lists shows as "fail". An empty result means
// that the id is in neither list.
const char* statusOf(const MachineRow& r, const std::string& id) {
  for (const auto& c : r.failed) {
    if (c.id == id) return "fail";
  }
  for (const auto& c : r.warned) {
    if (c.id == id) return "warn";
  }
  return "";
}

std::size_t problemFiles(const std::vector<MachineRow>& rows) {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const MachineRow& r) { return r.problem != DocumentProblem::None; }));
}

// Rows with a problem are not counted as machines: four rows with one unreadable give 3 machines
// and 1 unusable file.
std::string tally(const std::vector<MachineRow>& rows) {
  const std::size_t bad = problemFiles(rows);
  const std::size_t machines = rows.size() - bad;
  const auto failing = std::count_if(rows.begin(), rows.end(), [](const MachineRow& r) {
    return r.problem == DocumentProblem::None && !r.failed.empty();
  });
  return "共 " + std::to_string(machines) + " 台机器，其中 " + std::to_string(failing) + " 台有失败的检查；" +
         std::to_string(bad) + " 个文件无法使用。";
}

const char* problemLabel(DocumentProblem p) {
  switch (p) {
    case DocumentProblem::None: return "";
    case DocumentProblem::Unreadable: return "无法读取";
    case DocumentProblem::NotJSON: return "无法解析";
    case DocumentProblem::Foreign: return "不是 netrouse 的报告";
  }
  return "";
}

// "reports/pc-04.json: 无法读取：没有读取权限", the outside texts through
// `escape` (the terminal's or the page's).
std::string problemLine(const MachineRow& r, std::string (*escape)(std::string_view)) {
  // Only the file name and the reader's words go through escape; the label is a constant of ours.
  return escape(r.file) + ": " + problemLabel(r.problem) + (r.problemText.empty() ? "" : "：" + escape(r.problemText));
}

// Sorting by a column: a click sorts by it, a second click the other way.
// The page's policy lets only this script run, by its SHA-256 (kSortScriptHash):
// a change to it must change the hash, or the browser refuses it (the
// summary test recomputes the hash, and the render test clicks in Chromium).
constexpr const char* kSortScript =
    "document.querySelectorAll('#fleet th').forEach(function(th, col) {\n"
    "  th.addEventListener('click', function() {\n"
    "    var body = document.querySelector('#fleet tbody');\n"
    "    var up = th.dataset.up !== '1';\n"
    "    th.dataset.up = up ? '1' : '0';\n"
    "    Array.from(body.rows).sort(function(a, b) {\n"
    "      var x = a.cells[col].textContent, y = b.cells[col].textContent;\n"
    "      return (up ? 1 : -1) * x.localeCompare(y);\n"
    "    }).forEach(function(row) { body.appendChild(row); });\n"
    "  });\n"
    "});\n";
constexpr const char* kSortScriptHash = "sha256-QnJ3qrXvME6S1C9ia+V8k34MBk9WOYlJ7aLy+ij9OfM=";

}  // namespace

std::string fleetText(const std::vector<MachineRow>& rows) {
  const std::vector<std::string> header{"机器", "系统", "失败的检查", "警告的检查", "首要处理"};
  std::vector<std::vector<std::string>> table;
  for (const auto& r : rows) {
    if (r.problem != DocumentProblem::None) continue;
    // Names from the machines, escaped: a control character must not
    // move the terminal's cursor.
    table.push_back({cutToWidth(escapeControls(r.machine), kCellColumns), cutToWidth(escapeControls(r.os), kCellColumns),
                     cutToWidth(escapeControls(ids(r.failed)), kCellColumns),
                     cutToWidth(escapeControls(ids(r.warned)), kCellColumns),
                     cutToWidth(escapeControls(r.firstAction), kLastCellColumns)});
  }
  // Measured on cells that are already cut, so no padded column grows past kCellColumns. The line
  // lambda reads these widths, so both loops must finish before its first call.
  std::vector<std::size_t> widths(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) widths[i] = displayWidth(header[i]);
  for (const auto& row : table) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Empty trailing cells leave only padding, which the loop below strips: a machine with no
      // checks and no action ends right after its system.
      out += i + 1 < cells.size() ? padded(cells[i], widths[i]) + "  " : cells[i];
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string text = line(header);
  for (const auto& row : table) text += line(row);
  if (problemFiles(rows) > 0) {
    text += "\n无法使用的文件:\n";
    for (const auto& r : rows) {
      if (r.problem == DocumentProblem::None) continue;
      // Cut after escaping and as a whole, so the bound covers the file name and the reason
      // together.
      text += "  " + cutToWidth(problemLine(r, escapeControls), kLastCellColumns) + "\n";
    }
  }
  return text + "\n" + tally(rows) + "\n";
}

std::string fleetCSV(const std::vector<MachineRow>& rows) {
  std::string out = "machine,os,failed,warnings,first_action,file,problem\r\n";
  for (const auto& r : rows) {
    // No cell is cut here, and unusable files get a row too:
    // "pc-04.json,,,,,reports/pc-04.json,unreadable".
    out += csvCell(r.machine) + "," + csvCell(r.os) + "," + csvCell(ids(r.failed)) + "," + csvCell(ids(r.warned)) +
           "," + csvCell(r.firstAction) + "," + csvCell(r.file) + "," +
           csvCell(std::string(documentProblemWord(r.problem))) + "\r\n";
  }
  return out;
}

std::string fleetHTML(const std::vector<MachineRow>& rows) {
  const auto counts = failingCounts(rows);
  // Columns: every check that fails or warns on some machine, the failing
  // ones first in the order of the counts above.
  std::vector<std::string> columns;
  for (const auto& [id, n] : counts) columns.push_back(id);
  for (const auto& r : rows) {
    for (const auto& c : r.warned) {
      // Checks that only warn follow the failing ones, in the order they are first met; an id that
      // already has a column is not added again.
      if (std::find(columns.begin(), columns.end(), c.id) == columns.end()) columns.push_back(c.id);
    }
  }
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "script-src '" + std::string(kSortScriptHash) + "'\">\n"
      "<title>Netrouse 机群汇总</title>\n<style>\n"
      "body{font-family:sans-serif;margin:1.5em;color:#222}\n"
      "table{border-collapse:collapse;margin-bottom:1.5em}\n"
      "th,td{border:1px solid #bbb;padding:.25em .5em;text-align:left;vertical-align:top}\n"
      "th{background:#eee}\n#fleet th{cursor:pointer}\n"
      // The machine and its OS on one line; the action wide enough to read.
      "#fleet td:first-child,#fleet td:nth-child(2){white-space:nowrap}\n#fleet td:last-child{min-width:28em}\n"
      "td.fail{background:#e53935;color:#fff}\ntd.warn{background:#fbc02d}\ntd.ok{background:#c8e6c9}\n"
      "</style>\n</head>\n<body>\n<h1>Netrouse 机群汇总</h1>\n<p>" +
      html(tally(rows)) + "</p>\n";
  page += "<h2>失败的检查</h2>\n<table id=\"counts\">\n<tr><th>检查</th><th>机器数</th></tr>\n";
  for (const auto& [id, n] : counts) page += "<tr><td>" + html(id) + "</td><td>" + std::to_string(n) + "</td></tr>\n";
  // The heading row sits in its own thead because the script reorders the rows of tbody only.
  page += "</table>\n<h2>机器</h2>\n<table id=\"fleet\">\n<thead><tr><th>机器</th><th>系统</th>";
  for (const auto& c : columns) page += "<th>" + html(c) + "</th>";
  page += "<th>首要处理</th></tr></thead>\n<tbody>\n";
  for (const auto& r : rows) {
    if (r.problem != DocumentProblem::None) continue;
    page += "<tr><td>" + html(r.machine) + "</td><td>" + html(r.os) + "</td>";
    // One cell per column, in the heading's order, even when empty: the sort script finds a cell
    // by the position of the clicked heading.
    for (const auto& c : columns) {
      const std::string s = statusOf(r, c);
      // s is one of statusOf's own words, so it needs no escaping, and it doubles as the class
      // name in the style sheet above.
      page += s.empty() ? "<td class=\"ok\"></td>" : "<td class=\"" + s + "\">" + s + "</td>";
    }
    page += "<td>" + html(r.firstAction) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n";
  if (problemFiles(rows) > 0) {
    page += "<h2>无法使用的文件</h2>\n<ul id=\"problems\">\n";
    for (const auto& r : rows) {
      if (r.problem == DocumentProblem::None) continue;
      // Already escaped inside problemLine; a second pass would turn &lt; into &amp;lt;.
      page += "<li>" + problemLine(r, html) + "</li>\n";
    }
    page += "</ul>\n";
  }
  // Nothing may be added between the tags: the browser hashes the element's whole text, so even
  // one extra newline would break the match with kSortScriptHash.
  page += std::string("<script>") + kSortScript + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace netrouse

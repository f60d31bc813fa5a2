/*
 * Writes a run's evidence as one JSON document and reads it back within fixed limits. The writer
 * joins the members by hand, which fixes their order: the format mark first and the completeness
 * mark last. The reader parses the whole text, settles format and version, then checks the other
 * members one after another and stops at the first fault with a message. A separate quick test
 * looks only at the start of a text and parses nothing.
 */
#include "collect/evidence_file.h"

#include "util/json_text.h"

namespace netrouse {
namespace {

constexpr const char* kFormat = "netrouse-evidence";
constexpr std::size_t kMaxKindLength = 64;

// The error names the key. readEvidenceFile passes it on for the header members, but for records
// and redactions it puts its own message in its place.
tl::expected<std::string, std::string> textMember(const Json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return tl::unexpected("缺少文本成员 " + std::string(key));
  return it->get<std::string>();
}

}  // namespace

std::string evidenceText(const EvidenceFile& file) {
  // The format word is spelled out here and must stay equal to kFormat, or readEvidenceFile would
  // refuse the file. Its place at the front keeps it inside the stretch that looksLikeEvidence
  // searches.
  std::string out = "{\"format\":\"netrouse-evidence\",\"version\":" + std::to_string(kEvidenceVersion);
  out += ",\n\"program\":" + jsonQuote(file.program) + ",\"program_version\":" + jsonQuote(file.programVersion) +
         ",\"system\":" + jsonQuote(file.system) + ",\"arch\":" + jsonQuote(file.arch) +
         ",\"saved_at\":" + jsonQuote(file.savedAt);
  Json line = Json::array();
  for (const auto& a : file.commandLine) line.push_back(a);
  out += ",\n\"command_line\":" + jsonValueText(line);
  Json redacted = Json::array();
  for (const auto& r : file.redacted) redacted.push_back(Json{{"file", r.file}, {"key", r.key}});
  out += ",\n\"redacted\":" + jsonValueText(redacted);
  out += ",\n\"records\":[";
  bool first = true;
  for (const auto& r : file.records) {
    const Json record{{"kind", r.kind}, {"request", r.request}, {"answer", r.answer}};
    // The comma goes before each record but the first, because JSON allows none after the last.
    // With no records the array is just two brackets on separate lines.
    out += (first ? "\n" : ",\n") + jsonValueText(record);
    first = false;
  }
  return out + "\n],\n\"complete\":true}\n";
}

bool looksLikeEvidence(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text[start] != '{') return false;
  // The window starts at the brace, so leading white space does not use it up. Both words may
  // stand anywhere within these 200 bytes, so a true result does not mean that readEvidenceFile
  // will accept the text.
  const std::string_view head = text.substr(start, 200);
  return head.find("\"format\"") != std::string_view::npos && head.find(kFormat) != std::string_view::npos;
}

tl::expected<EvidenceFile, std::string> readEvidenceFile(std::string_view text) {
  // Tested before parsing, so an oversized text is never built into a tree. Exactly 268435456
  // bytes still pass.
  if (text.size() > kMaxEvidenceBytes) return tl::unexpected(std::string("文件超过 256 MiB，不是一台机器的证据"));
  auto parsed = parseJSON(text);
  if (!parsed) return tl::unexpected("不是完整的 JSON（文件可能被截断或改动过）：" + parsed.error());
  const Json& doc = *parsed;
  if (!doc.is_object()) return tl::unexpected(std::string("不是 netrouse 的证据文件"));
  const auto format = textMember(doc, "format");
  if (!format || *format != kFormat) return tl::unexpected(std::string("不是 netrouse 的证据文件（format 不对）"));
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer()) return tl::unexpected(std::string("缺少 version"));
  // Only an equal version is read: with kEvidenceVersion at 1, both 0 and 2 are refused, before
  // members whose layout might differ are looked at.
  if (version->get<std::int64_t>() != kEvidenceVersion) {
    return tl::unexpected("证据格式的版本 " + version->dump() + " 本程序读不了（本程序读版本 " +
                          std::to_string(kEvidenceVersion) + "）");
  }
  EvidenceFile file;
  // Each pair joins a key to the field it fills; the first spells out its type so that the type of
  // the list can be deduced. A missing member ends the reading, while an empty string passes this
  // loop.
  for (auto [key, field] : {std::pair<const char*, std::string*>{"program", &file.program},
                            {"program_version", &file.programVersion},
                            {"system", &file.system},
                            {"arch", &file.arch},
                            {"saved_at", &file.savedAt}}) {
    auto value = textMember(doc, key);
    if (!value) return tl::unexpected(value.error());
    *field = *value;
  }
  if (file.system != "windows" && file.system != "linux") {
    return tl::unexpected("system 为 " + file.system + "：只有 windows 或 linux 的证据可以重放");
  }
  const auto line = doc.find("command_line");
  if (line == doc.end() || !line->is_array()) return tl::unexpected(std::string("缺少 command_line"));
  for (const auto& a : *line) {
    if (!a.is_string()) return tl::unexpected(std::string("command_line 中有不是文本的值"));
    file.commandLine.push_back(a.get<std::string>());
  }
  const auto redacted = doc.find("redacted");
  // Unlike command_line and records, this member may be absent, and the list then stays empty.
  // Where it is present, one malformed entry refuses the file.
  if (redacted != doc.end()) {
    if (!redacted->is_array()) return tl::unexpected(std::string("redacted 不是数组"));
    for (const auto& r : *redacted) {
      if (!r.is_object()) return tl::unexpected(std::string("redacted 中有不是对象的值"));
      auto f = textMember(r, "file"), k = textMember(r, "key");
      if (!f || !k) return tl::unexpected(std::string("redacted 中的记录缺少 file 或 key"));
      file.redacted.push_back({*f, *k});
    }
  }
  const auto records = doc.find("records");
  if (records == doc.end() || !records->is_array()) return tl::unexpected(std::string("缺少 records"));
  if (records->size() > kMaxEvidenceRecords) return tl::unexpected(std::string("记录太多，不是一台机器的证据"));
  for (std::size_t i = 0; i < records->size(); ++i) {
    const Json& r = (*records)[i];
    // Counted from 1 for the person reading the message: index 0 is reported as record 1.
    const std::string where = "第 " + std::to_string(i + 1) + " 条记录";
    if (!r.is_object()) return tl::unexpected(where + "不是对象");
    const auto kind = textMember(r, "kind");
    if (!kind || kind->empty() || kind->size() > kMaxKindLength) return tl::unexpected(where + "没有有效的 kind");
    const auto request = r.find("request");
    const auto answer = r.find("answer");
    // The answer may be any JSON value, even null, since its shape is left to the decoder that
    // later uses it. The request must be an object, as the recording side writes it.
    if (request == r.end() || !request->is_object() || answer == r.end()) {
      return tl::unexpected(where + "（" + *kind + "）缺少 request 或 answer");
    }
    file.records.push_back({*kind, *request, *answer});
  }
  const auto end = doc.find("complete");
  // The writer's last member: a file cut short inside a string that still
  // parses is caught here.
  if (end == doc.end() || !end->is_boolean() || !end->get<bool>()) {
    return tl::unexpected(std::string("文件不完整（没有结尾的 complete 标记）"));
  }
  return file;
}

}  // namespace netrouse

// The JSON writer: whatever the texts of a report, the document parses as
// JSON, is valid UTF-8, and gives the texts back (bad bytes as U+FFFD).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "util/utf8.h"
#include "render/json_writer.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string half = text.substr(0, size / 2);
  Report r;
  r.generatedAt = {static_cast<std::int64_t>(size) * 1000003, static_cast<std::uint32_t>(size * 7919 % 1000000000)};
  r.host.hostname = text;
  InterfaceReport i;
  i.name = half;
  i.flags = {text};
  i.addresses = std::vector<AddressReport>{{text, half, "", text}};
  i.wake.details = {half, text};
  r.interfaces = std::vector<InterfaceReport>{i};
  r.windows.adapters = {{text, half, "", "", "", "", "", "", "", text}};
  TargetReport t;
  t.mac = text;
  t.vlanID = static_cast<std::int64_t>(size) - 5;
  r.target = t;
  r.checks = {{.id = half, .status = CheckStatus::Pass, .severity = CheckSeverity::Info,
               .title = text, .evidence = text, .action = half}};
  auto out = encodeReportJSON(r);
  if (!out) return 0;
  if (!isValidUtf8(*out)) __builtin_trap();
  const auto doc = nlohmann::json::parse(*out);  // throws, and so fails, on bad JSON
  if (doc["host"]["hostname"] != toValidUtf8(text)) __builtin_trap();
  if (doc["checks"][0]["id"] != toValidUtf8(half)) __builtin_trap();
  return 0;
}

/*
 * Turns bytes, neighbour entries and read errors into JSON and back. The decoders read members
 * through small typed getters that give nothing for a non-object, a missing key or a wrong type,
 * so an altered record leads to an empty result. Only the read error decoder has no failure
 * result: it falls back to a general error instead.
 */
#include "collect/evidence_codec.h"

#include "collect/evidence.h"
#include "util/byte_text.h"
#include "util/utf8.h"

namespace netrouse {

std::optional<std::vector<std::uint8_t>> bytesOfHex(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return bytesOfHex(value.get_ref<const std::string&>(), HexLetters::LowerOnly);
}

Json dataOf(std::string_view bytes) {
  // JSON strings must be UTF-8, so bytes such as a lone 0xFF have to go out as base64.
  if (isValidUtf8(bytes)) return Json{{"text", std::string(bytes)}};
  return Json{{"base64", base64Text(bytes)}};
}

std::optional<std::string> bytesOfData(const Json& value) {
  // Text is tried first, so base64 counts only where no text string is present.
  if (auto text = textIn(value, "text")) return text;
  if (auto b64 = textIn(value, "base64")) return bytesOfBase64(*b64);
  return std::nullopt;
}

Json neighborsOf(const std::vector<NeighborEntry>& entries) {
  Json out = Json::array();
  for (const auto& n : entries) {
    out.push_back(Json{{"interface", n.interfaceIndex}, {"address", hexText(n.address)}, {"link", hexText(n.linkAddress)},
                       {"state", n.state}});
  }
  return out;
}

std::optional<std::vector<NeighborEntry>> neighborsFrom(const Json& j) {
  if (!j.is_array()) return std::nullopt;
  std::vector<NeighborEntry> out;
  for (const auto& e : j) {
    const auto index = integerIn(e, "interface"), state = integerIn(e, "state");
    const auto address = e.is_object() && e.contains("address") ? bytesOfHex(e["address"]) : std::nullopt;
    const auto link = e.is_object() && e.contains("link") ? bytesOfHex(e["link"]) : std::nullopt;
    // One bad entry voids the whole list, so a caller never gets a partial table.
    if (!index || !state || !address || !link) return std::nullopt;
    out.push_back({static_cast<int>(*index), *address, *link, static_cast<std::uint16_t>(*state)});
  }
  return out;
}

Json readErrorOf(const ReadError& error) {
  const char* problem = "other";
  switch (error.problem) {
    case ReadProblem::Missing: problem = "missing"; break;
    case ReadProblem::Denied: problem = "denied"; break;
    case ReadProblem::NotRegular: problem = "not-regular"; break;
    case ReadProblem::Other: problem = "other"; break;
  }
  return Json{{"problem", problem}, {"message", error.message}};
}

ReadError readErrorFrom(const Json& value) {
  const std::string problem = textIn(value, "problem").value_or("");
  const std::string message = textIn(value, "message").value_or("");
  if (problem == "missing") return {ReadProblem::Missing, message};
  if (problem == "denied") return {ReadProblem::Denied, message};
  if (problem == "not-regular") return {ReadProblem::NotRegular, message};
  // An unknown or absent problem word ends here. For an answer of {} both strings are empty, so
  // the message becomes kNotInEvidence; the three named problems keep an empty message as it is.
  return {ReadProblem::Other, message.empty() ? std::string(kNotInEvidence) : message};
}

std::optional<std::string> textIn(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> integerIn(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  // The JSON number 3 passes, but 3.0 is parsed as a floating-point value and gives nothing.
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<bool> booleanIn(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  // Numbers are not converted: 1 gives nothing, not true.
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace netrouse

#include "collect/evidence_codec.h"

#include "collect/evidence.h"
#include "util/utf8.h"

namespace netrouse {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto b = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    const unsigned n = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned n = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      unsigned v = 0;
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else if (pad > 0) {
        return std::nullopt;  // data after padding
      } else if (const char* at = std::char_traits<char>::find(kBase64, 64, c)) {
        v = static_cast<unsigned>(at - kBase64);
      } else {
        return std::nullopt;
      }
      n = (n << 6) | v;
    }
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) return false;
    i += c.width;
  }
  return true;
}

}  // namespace

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> bytesOfHex(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  if (s.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const char* hi = std::char_traits<char>::find(kHex, 16, s[i]);
    const char* lo = std::char_traits<char>::find(kHex, 16, s[i + 1]);
    if (!hi || !lo) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>((hi - kHex) << 4 | (lo - kHex)));
  }
  return out;
}

Json dataOf(std::string_view bytes) {
  if (isUtf8(bytes)) return Json{{"text", std::string(bytes)}};
  return Json{{"base64", base64(bytes)}};
}

std::optional<std::string> bytesOfData(const Json& value) {
  if (auto text = textIn(value, "text")) return text;
  if (auto b64 = textIn(value, "base64")) return unbase64(*b64);
  return std::nullopt;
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
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<bool> booleanIn(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace netrouse

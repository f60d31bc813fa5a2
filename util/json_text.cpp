/*
 * Writes text and JSON trees as compact JSON. jsonValueText walks a tree recursively and passes
 * each string and each object key to jsonQuote, so both get the same escapes. jsonQuote decodes
 * one character at a time and copies through as is whatever has no escape of its own.
 */
#include "util/json_text.h"

#include "util/utf8.h"

namespace netrouse {

std::string jsonQuote(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char c = decodeUtf8(s, i);
    if (!c.valid) {
      out += "\\ufffd";
    } else if (c.code == '"' || c.code == '\\') {
      out += '\\';
      out += static_cast<char>(c.code);
    } else if (c.code == '\b') {
      out += "\\b";
    } else if (c.code == '\f') {
      out += "\\f";
    } else if (c.code == '\n') {
      out += "\\n";
    } else if (c.code == '\r') {
      out += "\\r";
    } else if (c.code == '\t') {
      out += "\\t";
    } else if (c.code < 0x20 || c.code == '<' || c.code == '>' || c.code == '&') {
      out += "\\u00";
      out += kHex[c.code >> 4];
      out += kHex[c.code & 0xF];
    } else if (c.code == 0x2028 || c.code == 0x2029) {
      // JSON allows these two separators raw, but older JavaScript takes them as line ends inside
      // a string literal.
      out += c.code == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, c.width));
    }
    i += c.width;
  }
  out += '"';
  return out;
}

std::string jsonValueText(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    // The library writes infinity and NaN as null, since JSON has no number for them.
    case Json::value_t::number_float: return value.dump();
    case Json::value_t::string: return jsonQuote(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::string out = "[";
      for (const auto& v : value) {
        // More than the opening bracket means an item is already there; no item's text is empty,
        // so the length is a sure sign.
        if (out.size() > 1) out += ",";
        out += jsonValueText(v);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      for (const auto& [k, v] : value.items()) {
        if (out.size() > 1) out += ",";
        out += jsonQuote(k) + ":" + jsonValueText(v);
      }
      return out + "}";
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: return "null";
  }
  return "null";
}

}  // namespace netrouse

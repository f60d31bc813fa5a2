// One JSON object on one line, with the escapes of the report's document:
// for streams of records such as the listener's, one object per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/json_writer.h"

namespace netrouse {

class JsonLine {
 public:
  JsonLine& text(std::string_view key, std::string_view value) { return raw(key, jsonQuote(value)); }
  // Left out when empty, like the document's omit-if-empty members.
  JsonLine& optText(std::string_view key, std::string_view value) {
    return value.empty() ? *this : text(key, value);
  }
  JsonLine& integer(std::string_view key, std::int64_t value) { return raw(key, std::to_string(value)); }
  JsonLine& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  JsonLine& texts(std::string_view key, const std::vector<std::string>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) list += ',';
      list += jsonQuote(values[i]);
    }
    return raw(key, list + "]");
  }
  // A member whose value is already JSON text.
  JsonLine& raw(std::string_view key, std::string_view json) {
    body_ += body_.empty() ? "{" : ",";
    body_ += jsonQuote(key);
    body_ += ':';
    body_ += json;
    return *this;
  }
  std::string str() const { return body_.empty() ? "{}" : body_ + "}"; }

 private:
  std::string body_;
};

}  // namespace netrouse

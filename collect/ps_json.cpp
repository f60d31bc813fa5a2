/*
 * Decodes JSON text into string fields and lists without throwing on malformed text: parse errors
 * come back as tl::unexpected. decodeRecord parses the text and fills the fields a caller lists;
 * members may also be kept as raw JSON, which rawObjectList and rawStringList can split later.
 */
#include "collect/ps_json.h"

#include "probe/unicode.h"

namespace netrouse {
namespace {

const char* typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::null: return "null";
    default: return "number";
  }
}

// A null value succeeds and leaves every field as it was. Unknown members are skipped.
tl::expected<void, std::string> decodeObject(const Json& value,
                                             std::initializer_list<JsonField> fields) {
  if (value.is_null()) return {};
  if (!value.is_object()) {
    return tl::unexpected(std::string("cannot decode ") + typeName(value) + " as an object");
  }
  tl::expected<void, std::string> result;
  for (const auto& [key, member] : value.items()) {
    // An exact key is looked for first; only without one does the comparison ignore case.
    const JsonField* field = nullptr;
    for (const auto& f : fields) {
      if (key == f.key) field = &f;
    }
    if (!field) {
      for (const auto& f : fields) {
        if (equalFold(key, f.key)) {
          field = &f;
          break;
        }
      }
    }
    if (!field) continue;
    // A raw field takes any type, including null, and strings keep their quotes. A text field
    // accepts a string, and null leaves it unchanged.
    if (field->raw) {
      *field->raw = member.dump();
    } else if (member.is_string()) {
      *field->text = member.get<std::string>();
    } else if (!member.is_null()) {
      // The rest is still read, but the record fails.
      result = tl::unexpected(std::string("cannot decode ") + typeName(member) +
                              " into text field " + field->key);
    }
  }
  return result;
}

}  // namespace

tl::expected<Json, std::string> parseJSON(std::string_view text) {
  try {
    // The text is made valid UTF-8 first because the parser rejects invalid bytes.
    return Json::parse(toValidUtf8(text));
  } catch (const Json::parse_error& e) {
    // Drop the library's "[json.exception.parse_error.N] " tag.
    std::string what = e.what();
    const auto tag = what.find("] ");
    return tl::unexpected(tag == std::string::npos ? what : what.substr(tag + 2));
  }
}

tl::expected<void, std::string> decodeRecord(std::string_view text,
                                             std::initializer_list<JsonField> fields) {
  return parseJSON(text).and_then([&](const Json& value) { return decodeObject(value, fields); });
}

// A lone value becomes a list of one, so {"a":1} and [{"a":1}] give the same result. Empty text
// and null give no items, and text that starts with '[' but does not parse is returned whole as
// one item.
std::vector<std::string> rawObjectList(std::string_view raw) {
  const std::string_view t = trimSpace(raw);
  if (t.empty() || t == "null") return {};
  if (t.front() == '[') {
    if (auto array = parseJSON(t); array && array->is_array()) {
      std::vector<std::string> items;
      for (const auto& e : *array) items.push_back(e.dump());
      return items;
    }
  }
  return {std::string(t)};
}

std::vector<std::string> rawStringList(std::string_view raw) {
  std::vector<std::string> out;
  for (const auto& element : rawObjectList(raw)) {
    auto v = parseJSON(element);
    // Elements that are not strings are dropped silently: ["a", 5] gives only "a".
    if (!v || !v->is_string()) continue;
    std::string text = v->get<std::string>();
    if (!isBlank(text)) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace netrouse

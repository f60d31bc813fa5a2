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

bool decodeObject(const Json& value, std::initializer_list<JsonField> fields, std::string& error) {
  if (value.is_null()) return true;
  if (!value.is_object()) {
    error = std::string("cannot decode ") + typeName(value) + " as an object";
    return false;
  }
  bool ok = true;
  for (const auto& [key, member] : value.items()) {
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
    if (field->raw) {
      *field->raw = member.dump();
    } else if (member.is_string()) {
      *field->text = member.get<std::string>();
    } else if (!member.is_null()) {
      error = std::string("cannot decode ") + typeName(member) + " into text field " + field->key;
      ok = false;  // the rest is still read, but the record fails
    }
  }
  return ok;
}

}  // namespace

std::optional<Json> parseJSON(std::string_view text, std::string& error) {
  try {
    return Json::parse(toValidUtf8(text));
  } catch (const Json::parse_error& e) {
    // Drop the library's "[json.exception.parse_error.N] " tag.
    std::string what = e.what();
    const auto tag = what.find("] ");
    error = tag == std::string::npos ? what : what.substr(tag + 2);
    return std::nullopt;
  }
}

bool decodeRecord(std::string_view text, std::initializer_list<JsonField> fields, std::string& error) {
  auto value = parseJSON(text, error);
  return value && decodeObject(*value, fields, error);
}

std::vector<std::string> rawObjectList(std::string_view raw) {
  const std::string_view t = trimSpace(raw);
  if (t.empty() || t == "null") return {};
  if (t.front() == '[') {
    std::string error;
    if (auto array = parseJSON(t, error); array && array->is_array()) {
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
    std::string error;
    auto v = parseJSON(element, error);
    if (!v || !v->is_string()) continue;
    std::string text = v->get<std::string>();
    if (!isBlank(text)) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace netrouse

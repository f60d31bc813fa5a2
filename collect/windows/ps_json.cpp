/*
 * Reads the JSON that PowerShell printed into text fields and lists. A record goes through
 * decodeRecord to decodeValue, which writes through the pointers in the caller's field list. A raw
 * field keeps its member as JSON text, in the form the list functions take. Those read a lone
 * value as a list of one and a bare null as an empty list.
 */
#include "collect/windows/ps_json.h"

#include "util/unicode.h"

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

}  // namespace

// Fields are written as the members are read, so after an error some may already be filled. A null
// record succeeds and, like a null text member, leaves its fields untouched. With several bad
// members the error names the last.
tl::expected<void, std::string> decodeValue(const Json& value,
                                            std::initializer_list<JsonField> fields) {
  if (value.is_null()) return {};
  if (!value.is_object()) {
    return tl::unexpected(std::string("cannot decode ") + typeName(value) + " as an object");
  }
  tl::expected<void, std::string> result;
  for (const auto& [key, member] : value.items()) {
    const JsonField* field = nullptr;
    for (const auto& f : fields) {
      if (key == f.key) field = &f;
    }
    // Letter case is ignored only when no field has the exact key, so "edition" can still fill
    // Edition.
    if (!field) {
      for (const auto& f : fields) {
        if (equalFold(key, f.key)) {
          field = &f;
          break;
        }
      }
    }
    if (!field) continue;
    // Tested first, so a raw field takes any type, and a null member arrives as the text "null".
    if (field->raw) {
      *field->raw = dumpJSON(member);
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

tl::expected<void, std::string> decodeRecord(std::string_view text,
                                             std::initializer_list<JsonField> fields) {
  return parseJSON(text).and_then([&](const Json& value) { return decodeValue(value, fields); });
}

std::vector<std::string> rawObjectList(std::string_view raw) {
  const std::string_view t = trimSpace(raw);
  if (t.empty() || t == "null") return {};
  if (t.front() == '[') {
    if (auto array = parseJSON(t); array && array->is_array()) {
      std::vector<std::string> items;
      for (const auto& e : *array) items.push_back(dumpJSON(e));
      return items;
    }
  }
  // A lone value is returned trimmed but unparsed, and so is a text that begins with a bracket but
  // is no valid array.
  return {std::string(t)};
}

// Nulls inside an array are visited; only a bare null is skipped.
void forEachElement(const Json& value, const std::function<void(const Json&)>& visit) {
  if (value.is_array()) {
    for (const auto& e : value) visit(e);
  } else if (!value.is_null()) {
    visit(value);
  }
}

void forEachListElement(std::string_view raw, const std::function<void(const Json&)>& visit) {
  // What rawObjectList gives, parsed once: a text that does not parse is
  // one element that does not decode, so it gives nothing here.
  const std::string_view t = trimSpace(raw);
  if (t.empty() || t == "null") return;
  if (auto value = parseJSON(t)) forEachElement(*value, visit);
}

std::vector<std::string> rawStringList(std::string_view raw) {
  std::vector<std::string> out;
  forEachListElement(raw, [&](const Json& v) {
    if (v.is_string() && !isBlank(v.get_ref<const std::string&>())) out.push_back(v.get<std::string>());
  });
  return out;
}

}  // namespace netrouse

#include "util/json_parse.h"

#include <cmath>
#include <cstdlib>

#include "util/utf8.h"

namespace netrouse {
namespace {

constexpr int kMaxDepth = 512;
// Far above any report or inventory (thousands of values); bounds the tree
// whatever the shape: 60 MB of "[]," would otherwise become 20 million
// nodes and more than a gigabyte.
constexpr std::size_t kMaxValues = 1000000;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at pos, or -1.
long escapedUnit(std::string_view s, std::size_t pos) {
  if (pos + 6 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = pos + 2; k < pos + 6; ++k) {
    const int d = hexDigit(s[k]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// One linear pass before the library sees the text, so that what it
// cannot represent becomes something the decoders already handle: bytes
// that are not UTF-8 and unpaired surrogate escapes become U+FFFD, a
// number beyond the double range stays a number (of no use to any text
// field) instead of failing the whole document, and nesting deeper than
// kMaxDepth is refused before anything walks the tree recursively. White
// space between tokens shrinks to one blank; inside strings nothing else
// changes.
tl::expected<std::string, std::string> prepareJSON(std::string_view raw) {
  const std::string valid = toValidUtf8(raw);
  const std::string_view s = valid;
  std::string out;
  out.reserve(s.size());
  int depth = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {  // a string, copied up to its end
      out += c;
      ++i;
      while (i < s.size() && s[i] != '"') {
        if (s[i] != '\\' || i + 1 >= s.size()) {
          const std::size_t run = s.find_first_of("\"\\", i + 1);
          const std::size_t stop = run == std::string_view::npos ? s.size() : run;
          out.append(s.substr(i, stop - i));
          i = stop;
          continue;
        }
        const long unit = escapedUnit(s, i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const long low = escapedUnit(s, i + 6);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            out.append(s.substr(i, 12));
            i += 12;
          } else {
            out += "\\ufffd";
            i += 6;
          }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          out += "\\ufffd";
          i += 6;
        } else {
          out.append(s.substr(i, 2));  // the library checks the rest
          i += 2;
        }
      }
      if (i < s.size()) out += s[i++];
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == 'e' ||
                              s[i] == 'E' || s[i] == '+' || s[i] == '-')) {
        ++i;
      }
      const std::string_view token = s.substr(start, i - start);
      // Without an exponent, fewer than 300 digits stay below the double
      // range; only other tokens are worth converting.
      if (token.size() < 300 && token.find_first_of("eE") == std::string_view::npos) {
        out.append(token);
      } else {
        const std::string copy(token);
        out += std::isfinite(std::strtod(copy.c_str(), nullptr)) ? copy : "0";
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        return tl::unexpected("JSON 嵌套超过 " + std::to_string(kMaxDepth) + " 层");
      }
      out += c;
      ++i;
    } else if (c == ']' || c == '}') {
      --depth;
      out += c;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A run of white space is one blank: the library would keep the run
      // to quote it in an error message, a costly copy when it is long.
      const std::size_t run = s.find_first_not_of(" \t\n\r", i + 1);
      out += ' ';
      i = run == std::string_view::npos ? s.size() : run;
    } else {  // punctuation and literals: copied in one run
      const std::size_t run = s.find_first_of("\"-0123456789[]{} \t\n\r", i + 1);
      const std::size_t stop = run == std::string_view::npos ? s.size() : run;
      out.append(s.substr(i, stop - i));
      i = stop;
    }
  }
  return out;
}

// Builds the tree like the library's own parser, but appends object
// members without looking for an earlier member of the same name: the
// library's lookup makes an object of n members cost n squared. A
// repeated name therefore stays twice, in document order, and the later
// one wins when a record is decoded, as it would by overwriting.
class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return add(nullptr); }
  bool boolean(bool v) { return add(v); }
  bool number_integer(number_integer_t v) { return add(v); }
  bool number_unsigned(number_unsigned_t v) { return add(v); }
  bool number_float(number_float_t v, const string_t&) { return add(v); }
  bool string(string_t& v) { return add(std::move(v)); }
  bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    error_ = "不是合法的 JSON（第 " + std::to_string(position) + " 字节附近）";
    return false;
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  Json* place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(value));
      return &parent.get_ref<Json::array_t&>().back();
    }
    auto& members = parent.get_ref<Json::object_t&>();
    members.std::vector<std::pair<const std::string, Json>>::emplace_back(std::move(key_),
                                                                         std::move(value));
    return &members.back().second;
  }
  bool counted() {
    if (++values_ <= kMaxValues) return true;
    error_ = "JSON 的值超过 " + std::to_string(kMaxValues) + " 个，不再读下去";
    return false;
  }
  bool add(Json value) {
    if (!counted()) return false;
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (!counted()) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;  // the containers not yet closed; nothing is added
                             // to a parent while a child is open, so these
                             // stay valid
  std::string key_;
  std::string error_;
  std::size_t values_ = 0;
};

}  // namespace

std::string dumpJSON(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

tl::expected<Json, std::string> parseJSON(std::string_view text) {
  auto prepared = prepareJSON(text);
  if (!prepared) return tl::unexpected(prepared.error());
  TreeBuilder builder;
  try {
    if (!Json::sax_parse(*prepared, &builder)) return tl::unexpected(builder.error());
  } catch (const Json::exception&) {
    // The library's own messages quote the input, possibly half a
    // character of it; the report carries a message of ours instead.
    return tl::unexpected(std::string("不是合法的 JSON"));
  }
  return builder.take();
}

}  // namespace netrouse

// The text probes over tool output; the first byte picks the key length.
#include <cstdint>
#include <string>

#include "probe/text_probes.h"
#include "probe/unicode.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t keyLength = data[0] % 24;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string key = rest.substr(0, keyLength);
  const std::string text = rest.substr(std::min(keyLength, rest.size()));
  const std::string value = firstProperty(text, key);
  if (value != trimSpace(value)) __builtin_trap();
  isEnabled(text);
  isUnsupported(text);
  matchingOutputLine(text, {key, ""});
  toLower(text);
  toUpper(text);
  equalFold(text, key);
  quoteText(text);
  return 0;
}

// The text probes over tool output; the first byte picks the key length.
#include <cstdint>
#include <string>

#include "collect/windows/firmware.h"
#include "collect/windows/vendor_bios.h"
#include "collect/windows/wake.h"
#include "collect/windows/powershell.h"
#include "collect/windows/tool_text.h"
#include "util/text.h"
#include "util/unicode.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Gives 0 to 23, so a first byte of 30 means a key of 6 bytes.
  const std::size_t keyLength = data[0] % 24;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string key = rest.substr(0, keyLength);
  // substr throws when the start lies past the end, hence the cap: with 3 bytes left and a key
  // length of 6, the key takes all 3 and the text is empty.
  const std::string text = rest.substr(std::min(keyLength, rest.size()));
  isEnabled(text);
  isUnsupported(text);
  std::vector<std::string> lines;
  for (std::string_view l : splitLines(text)) lines.emplace_back(l);
  const std::string line = matchingLine(lines, {key, ""});
  // A line that is returned must already be trimmed; an empty result passes.
  if (!line.empty() && line != trimSpace(line)) __builtin_trap();
  const std::string status = biosSettingStatus(text);
  if (status != "enabled" && status != "disabled" && status != "unknown") __builtin_trap();
  psQuoteName(text);
  toLower(text);
  toUpper(text);
  equalFold(text, key);
  quoteText(text);
  return 0;
}

#include "collect/windows/vendor_bios.h"

#include <boost/regex.hpp>

#include "report/queries.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

const char* const kHPNote = "HP current BIOS setting";
const char* const kLenovoNote = "Lenovo current BIOS setting";
const char* const kDellNote = "Dell BIOS provider present; verify exact menu semantics";

bool fromClass(const VendorBIOSRow& row, std::string_view className) {
  const std::size_t slash = row.source.rfind('\\');
  return equalFold(std::string_view(row.source).substr(slash == std::string::npos ? 0 : slash + 1), className);
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
  std::vector<std::string> out;
  for (std::size_t pos = 0;;) {
    const std::size_t end = text.find(separator, pos);
    out.emplace_back(trimSpace(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
    if (end == std::string_view::npos) return out;
    pos = end + 1;
  }
}

// HP: CurrentValue where the class has one, else the starred choice of Value.
void readHP(const VendorBIOSRow& row, BIOSSettingReport& s, std::vector<std::string>& choices, bool& known) {
  s.name = row.text("Name");
  s.note = kHPNote;
  s.source = row.source;
  if (const auto* possible = row.list("PossibleValues")) choices = *possible;
  const std::string value = row.text("Value");
  std::vector<std::string> listed;
  std::string starred;
  if (value.find(',') != std::string::npos || value.find('*') != std::string::npos) {
    for (auto& item : splitAt(value, ',')) {
      if (!item.empty() && item[0] == '*') {
        item.erase(0, 1);
        starred = item;
      }
      listed.push_back(item);
    }
    if (choices.empty()) choices = listed;
  }
  const std::string current = std::string(trimSpace(row.text("CurrentValue")));
  if (!current.empty()) {
    s.value = current;
  } else if (!starred.empty()) {
    s.value = starred;
  } else {
    // A list of choices without a star names none of them.
    s.value = value;
    known = listed.empty();
  }
}

// Lenovo: "Name,Value" or "Name,Value;[Optional:A,B]".
bool readLenovo(const VendorBIOSRow& row, BIOSSettingReport& s, std::vector<std::string>& choices) {
  const std::string setting = row.text("CurrentSetting");
  const std::size_t comma = setting.find(',');
  if (comma == std::string::npos) return false;
  s.name = setting.substr(0, comma);
  std::string rest = setting.substr(comma + 1);
  const std::size_t semicolon = rest.find(';');
  if (semicolon != std::string::npos) {
    std::string_view options = trimSpace(std::string_view(rest).substr(semicolon + 1));
    if (options.starts_with("[Optional:") && options.ends_with("]")) {
      choices = splitAt(options.substr(10, options.size() - 11), ',');
    }
    rest.erase(semicolon);
  }
  s.value = rest;
  s.source = "Lenovo_BiosSetting";
  s.note = kLenovoNote;
  return true;
}

// Dell Command | Monitor: codes named by PossibleValuesDescription.
void readDellEnumeration(const VendorBIOSRow& row, BIOSSettingReport& s, std::vector<std::string>& choices,
                         bool& known) {
  s.name = row.text("AttributeName");
  s.source = row.source;
  s.note = kDellNote;
  static const std::vector<std::string> kNone;
  const auto* current = row.list("CurrentValue");
  const auto* codes = row.list("PossibleValues");
  const auto* words = row.list("PossibleValuesDescription");
  if (words) choices = *words;
  std::vector<std::string> named;
  for (const auto& code : current ? *current : kNone) {
    std::optional<std::string> word;
    for (std::size_t i = 0; codes && words && i < codes->size() && i < words->size(); ++i) {
      if (trimSpace((*codes)[i]) == trimSpace(code) && !isBlank((*words)[i])) word = (*words)[i];
    }
    if (!word) {
      s.value = row.text("CurrentValue");
      known = false;
      return;
    }
    named.push_back(*word);
  }
  s.value = joinTexts(named, ",");
  known = !named.empty();
}

// Dell's BIOS attributes: the current value in words.
void readDellAttribute(const VendorBIOSRow& row, BIOSSettingReport& s, std::vector<std::string>& choices) {
  s.name = row.text("AttributeName");
  s.value = row.text("CurrentValue");
  s.source = row.source;
  s.note = kDellNote;
  if (const auto* possible = row.list("PossibleValue")) choices = *possible;
}

// Only settings that bear on wake or power saving are kept (name and value
// together, as the makers sometimes name the setting in its value).
bool bearsOnWake(const BIOSSettingReport& s) {
  static const boost::regex kRelevant(
      R"((?i)wake|wol|lan|magic|pme|power.?on|deep.?sleep|erp|energy.?efficient|resume|power.?saving)");
  const std::string text = s.name + " " + s.value;
  return boost::regex_search(text, kRelevant);
}

}  // namespace

std::string biosSettingStatus(std::string_view value) {
  // Whole words, so that "Unknown", "Normal", "None" and Dell's "LanOnly"
  // do not read as "no" or "on".
  bool off = false, on = false;
  std::string word;
  auto endWord = [&] {
    for (const char* w : {"disable", "disabled", "off", "false", "no"}) off = off || word == w;
    for (const char* w : {"enable", "enabled", "on", "true", "yes"}) on = on || word == w;
    word.clear();
  };
  for (char c : value) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (word.size() < 9) word += c;  // longer than any word looked for
      else word = "#";
    } else if (c >= 'A' && c <= 'Z') {
      if (word.size() < 9) word += static_cast<char>(c | 0x20);
      else word = "#";
    } else if (!word.empty()) {
      endWord();
    }
  }
  endWord();
  const std::string_view trimmed = trimSpace(value);
  if (off || trimmed == "0") return "disabled";
  if (on || trimmed == "1") return "enabled";
  // The makers' own names for choices that turn the setting on:
  // Lenovo WakeOnLAN (ACOnly, ACandBattery); Dell Command | Configure
  // WakeOnLan (LanOnly, LanWithPxeBoot, LanWlan) and DeepSleepCtrl (S5Only,
  // S4AndS5); Dell Command | Monitor's descriptions of the same ("LAN
  // Only", "LAN or WLAN", "LAN with PXE Boot"); HP Wake On LAN (Boot to
  // Network, Boot to Hard Drive, Follow Boot Order). WLAN-only choices do
  // not wake the wired card and stay unknown.
  for (const char* choice : {"ACOnly", "ACandBattery", "LanOnly", "LanWithPxeBoot", "LanWlan", "LAN Only",
                             "LAN or WLAN", "LAN with PXE Boot", "S5Only", "S4AndS5", "Boot to Network",
                             "Boot to Hard Drive", "Follow Boot Order"}) {
    if (equalFold(trimmed, choice)) return "enabled";
  }
  return "unknown";
}

std::optional<BIOSSettingReport> readVendorSetting(const VendorBIOSRow& row) {
  BIOSSettingReport s;
  s.confidence = "vendor-wmi";
  bool known = true;
  std::vector<std::string> choices;
  if (fromClass(row, "Lenovo_BiosSetting")) {
    if (!readLenovo(row, s, choices)) return std::nullopt;
  } else if (fromClass(row, "HP_BIOSSetting") || fromClass(row, "HP_BIOSEnumeration")) {
    readHP(row, s, choices, known);
  } else if (fromClass(row, "DCIM_BIOSEnumeration")) {
    readDellEnumeration(row, s, choices, known);
  } else if (fromClass(row, "EnumerationAttribute")) {
    readDellAttribute(row, s, choices);
  } else {
    return std::nullopt;
  }
  if (isBlank(s.name) || !bearsOnWake(s)) return std::nullopt;
  s.status = known ? biosSettingStatus(s.value) : "unknown";
  // The first choice of each kind, as the maker lists them.
  for (const auto& c : choices) {
    const std::string status = biosSettingStatus(c);
    if (status == "enabled" && s.onChoice.empty()) s.onChoice = c;
    if (status == "disabled" && s.offChoice.empty()) s.offChoice = c;
  }
  return s;
}

}  // namespace netrouse

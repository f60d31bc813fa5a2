// The one place where the report's closed sets become their words.
#include "report/report.h"

namespace netrouse {

// The words are views of string literals, so they stay valid after the call. readDocument matches
// a document's status against them and fleetHTML uses them as cell classes, so a changed word must
// change in the page's styles too.
std::string_view statusWord(CheckStatus status) {
  switch (status) {
    case CheckStatus::Pass: return "pass";
    case CheckStatus::Warn: return "warn";
    case CheckStatus::Fail: return "fail";
    case CheckStatus::Manual: return "manual";
    case CheckStatus::Info: return "info";
  }
  // Reached only by a value outside the listed ones, such as a number cast to the enum.
  return "info";
}

// "manual" and "info" are also status words, so a word alone does not tell which set it came from.
std::string_view severityWord(CheckSeverity severity) {
  switch (severity) {
    case CheckSeverity::Critical: return "critical";
    case CheckSeverity::Warning: return "warning";
    case CheckSeverity::Manual: return "manual";
    case CheckSeverity::Info: return "info";
  }
  return "info";
}

// Inverts statusWord by trying each listed value, so the spellings stand in one place: "fail"
// misses Pass and Warn, then matches Fail. A new status must join this list too, or its word reads
// back as nothing.
std::optional<CheckStatus> statusNamed(std::string_view word) {
  for (CheckStatus s : {CheckStatus::Pass, CheckStatus::Warn, CheckStatus::Fail, CheckStatus::Manual, CheckStatus::Info}) {
    if (statusWord(s) == word) return s;
  }
  return std::nullopt;
}

std::optional<CheckSeverity> severityNamed(std::string_view word) {
  for (CheckSeverity s : {CheckSeverity::Critical, CheckSeverity::Warning, CheckSeverity::Manual, CheckSeverity::Info}) {
    if (severityWord(s) == word) return s;
  }
  return std::nullopt;
}

// Any value but Yes gives "unknown"; there is no word for a definite no.
std::string_view supportWord(WakeSupport support) {
  return support == WakeSupport::Yes ? "yes" : "unknown";
}

std::string_view wakeStateWord(WakeState state) {
  switch (state) {
    case WakeState::Enabled: return "enabled";
    case WakeState::Disabled: return "disabled";
    case WakeState::Unknown: return "unknown";
  }
  return "unknown";
}

std::string_view bootWakeWord(BootWake effect) {
  switch (effect) {
    case BootWake::On: return "on";
    case BootWake::Off: return "off";
    case BootWake::Unknown: return "unknown";
    case BootWake::None: return "none";
  }
  return "none";
}

std::string_view ownerWord(WakeOwner owner) {
  switch (owner) {
    case WakeOwner::SystemdLink: return "systemd-link";
    case WakeOwner::Netplan: return "netplan";
    case WakeOwner::Udev: return "udev";
    case WakeOwner::Ifupdown: return "ifupdown";
    case WakeOwner::NetworkManager: return "networkmanager";
    case WakeOwner::TLP: return "tlp";
    case WakeOwner::SystemdService: return "systemd-service";
    case WakeOwner::RcLocal: return "rc-local";
    case WakeOwner::Cron: return "cron";
    case WakeOwner::IfupdownHook: return "ifupdown-hook";
    case WakeOwner::NMDispatcher: return "networkmanager-dispatcher";
    case WakeOwner::NetworkdDispatcher: return "networkd-dispatcher";
  }
  // A value outside the list gives an empty word here, not one of the set's own.
  return "";
}

// Only None is reworded, from "none" to "unmanaged"; On still gives "on".
std::string_view nextBootWord(BootWake verdict) {
  return verdict == BootWake::None ? "unmanaged" : bootWakeWord(verdict);
}

}  // namespace netrouse

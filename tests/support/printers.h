// Test support: the report's closed sets printed as their words in
// assertion messages.
#pragma once

#include <ostream>

#include "report/report.h"

namespace netrouse {

inline void PrintTo(CheckStatus s, std::ostream* os) { *os << statusWord(s); }
inline void PrintTo(CheckSeverity s, std::ostream* os) { *os << severityWord(s); }
inline void PrintTo(WakeSupport s, std::ostream* os) { *os << supportWord(s); }
inline void PrintTo(WakeState s, std::ostream* os) { *os << wakeStateWord(s); }

}  // namespace netrouse

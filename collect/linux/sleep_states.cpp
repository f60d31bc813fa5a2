/*
 * Splits the kernel's two lists of sleep states into the report; from "s2idle [deep]" both names
 * are kept without brackets, and deep becomes memSleepDefault.
 */
#include "collect/linux/sleep_states.h"

#include "util/text.h"

namespace netrouse {

void readSleepStates(const RootedFiles& files, LinuxReport& record) {
  if (auto state = files.firstLine("/sys/power/state")) record.sleepStates = splitWords(*state);
  if (auto mem = files.firstLine("/sys/power/mem_sleep")) {
    for (auto& w : splitWords(*mem)) {
      if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
        w = w.substr(1, w.size() - 2);
        record.memSleepDefault = w;
      }
      record.memSleep.push_back(std::move(w));
    }
  }
}

}  // namespace netrouse

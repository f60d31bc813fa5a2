// What a person does after reading the report, in the order to do it: the
// failures, the warnings, then what only a person can check, each with the
// first line of its advice, and for the checks about the path to the
// target the companion program that settles it. Read from the report
// alone; the report itself is not changed.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"

namespace netrouse {

struct NextStep {
  std::string title;
  std::string action;  // the first line of the check's advice; "" where it has none
  // The companion program's run that settles it, where one can; "" otherwise.
  std::string settle;
};

struct NextSteps {
  std::vector<NextStep> fix;     // the failures, in the order to fix them
  std::vector<NextStep> warn;    // the warnings, in the same order
  // What only a person can check, in the report's order; a packet sent
  // (whether it arrived is seen only on the target) among them.
  std::vector<NextStep> manual;
  int passed = 0;
};

// Failures and warnings go in this order: first what the command line got
// wrong (the run judged something else), then the card the packet is
// meant for, the settings of the card and of the system (changed from the
// running machine), the firmware (changed at the next start, in its
// menus), and last the path from here to the target; by severity within
// each, then as the report lists them.
NextSteps planNextSteps(const Report& report);

}  // namespace netrouse

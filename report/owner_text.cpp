/*
 * Joins owner, file, line and setting; without a file, the line number is left out too.
 */
#include "report/report.h"

namespace netrouse {

std::string ownerText(const WakeOwnerReport& o) {
  std::string out = o.owner;
  if (!o.file.empty()) {
    out.append(" ").append(o.file);
    if (o.line > 0) out.append(":").append(std::to_string(o.line));
  }
  if (!o.setting.empty()) out.append(" ").append(o.setting);
  return out;
}

}  // namespace netrouse

#include "report/report.h"

namespace netrouse {

std::string ownerText(const WakeOwnerReport& o) {
  std::string out = o.Owner;
  if (!o.File.empty()) {
    out.append(" ").append(o.File);
    if (o.Line > 0) out.append(":").append(std::to_string(o.Line));
  }
  if (!o.Setting.empty()) out.append(" ").append(o.Setting);
  return out;
}

}  // namespace netrouse

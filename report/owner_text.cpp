#include "report/report.h"

namespace netrouse {

std::string ownerText(const WakeOwnerReport& o) {
  std::string out = o.Owner;
  if (!o.File.empty()) out += " " + o.File + (o.Line > 0 ? ":" + std::to_string(o.Line) : "");
  if (!o.Setting.empty()) out += " " + o.Setting;
  return out;
}

}  // namespace netrouse

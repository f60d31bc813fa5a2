// A system error as a person reads it in a Chinese report: the common
// errors in Chinese with their symbolic name ("权限不够（EACCES）"), any other
// as the C library says it with its number.
#pragma once

#include <string>

namespace netrouse {

std::string errnoText(int error);

}  // namespace netrouse

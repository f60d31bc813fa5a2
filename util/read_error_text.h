// Why a file could not be read, in words for a person.
#pragma once

#include <string>

#include "sys/regular_file.h"

namespace netrouse {

// "文件不存在", "没有读取权限", "不是普通文件", or the system's message.
std::string readErrorText(const ReadError& error);

}  // namespace netrouse

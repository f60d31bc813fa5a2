/*
 * Gives known read problems a fixed phrase and uses the error's own message for Other and for a
 * value that matches no case.
 */
#include "util/read_error_text.h"

namespace netrouse {

std::string readErrorText(const ReadError& error) {
  switch (error.problem) {
    case ReadProblem::Missing: return "文件不存在";
    case ReadProblem::Denied: return "没有读取权限";
    case ReadProblem::NotRegular: return "不是普通文件";
    case ReadProblem::Other: return error.message;
  }
  return error.message;
}

}  // namespace netrouse

/*
 * Turns an error number into text by searching a fixed table, with strerror as the fallback. The
 * number is passed by value, so a later change of errno does not affect the result.
 */
#include "sys/errno_text_posix.h"

#include <cerrno>
#include <cstring>

namespace netrouse {

std::string errnoText(int error) {
  struct Known {
    int code;
    const char* name;
    const char* text;
  };
  // Built once and shared by later calls. On Linux EWOULDBLOCK and ENOTSUP have the numbers of
  // EAGAIN and EOPNOTSUPP, so they come out under those names.
  static const Known kKnown[] = {
      {EPERM, "EPERM", "不允许的操作"},
      {ENOENT, "ENOENT", "文件或文件夹不存在"},
      {EINTR, "EINTR", "被信号中断"},
      {EIO, "EIO", "输入输出错误"},
      {ENXIO, "ENXIO", "设备不存在"},
      {EBADF, "EBADF", "文件描述符无效"},
      {EAGAIN, "EAGAIN", "资源暂时不可用"},
      {ENOMEM, "ENOMEM", "内存不足"},
      {EACCES, "EACCES", "权限不够"},
      {EBUSY, "EBUSY", "设备或资源忙"},
      {EEXIST, "EEXIST", "文件已存在"},
      {ENODEV, "ENODEV", "没有这个设备"},
      {ENOTDIR, "ENOTDIR", "不是文件夹"},
      {EISDIR, "EISDIR", "是文件夹"},
      {EINVAL, "EINVAL", "参数无效"},
      {EMFILE, "EMFILE", "打开的文件太多"},
      {EFBIG, "EFBIG", "文件太大"},
      {ENOSPC, "ENOSPC", "设备上没有空间"},
      {EROFS, "EROFS", "只读文件系统"},
      {EPIPE, "EPIPE", "管道已断开（读取方已关闭）"},
      {ENAMETOOLONG, "ENAMETOOLONG", "文件名太长"},
      {ELOOP, "ELOOP", "符号链接层数太多"},
      {ENOTSOCK, "ENOTSOCK", "不是套接字"},
      {EMSGSIZE, "EMSGSIZE", "消息太长"},
      {EPROTONOSUPPORT, "EPROTONOSUPPORT", "不支持的协议"},
      {EOPNOTSUPP, "EOPNOTSUPP", "不支持的操作"},
      {EAFNOSUPPORT, "EAFNOSUPPORT", "不支持的地址族"},
      {EADDRINUSE, "EADDRINUSE", "地址已被占用"},
      {EADDRNOTAVAIL, "EADDRNOTAVAIL", "无法使用该地址"},
      {ENETDOWN, "ENETDOWN", "网络已断开"},
      {ENETUNREACH, "ENETUNREACH", "网络不可达"},
      {ECONNRESET, "ECONNRESET", "连接被对方重置"},
      {ENOBUFS, "ENOBUFS", "没有可用的缓冲区"},
      {ETIMEDOUT, "ETIMEDOUT", "连接超时"},
      {ECONNREFUSED, "ECONNREFUSED", "连接被拒绝"},
      {EHOSTDOWN, "EHOSTDOWN", "主机已关闭"},
      {EHOSTUNREACH, "EHOSTUNREACH", "主机不可达"},
      {ENODATA, "ENODATA", "没有数据"},
  };
  for (const Known& k : kKnown) {
    // The std::string makes the + join text, as two plain char pointers cannot be added.
    if (k.code == error) return std::string(k.text) + "（" + k.name + "）";
  }
  // Reached by a number with no row: EDOM, 33 on Linux, ends in "（errno 33）". strerror may reuse
  // its buffer, so its words are copied at once.
  return std::string(std::strerror(error)) + "（errno " + std::to_string(error) + "）";
}

}  // namespace netrouse

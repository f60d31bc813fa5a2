/*
 * Turns the driver's answer about Wake-on-LAN, or the errno of a failed query, into a wake record.
 * A failure is sorted by cause and returned early; otherwise the supported and enabled masks
 * become letters for the text, while the magic packet bit alone decides support and state.
 */
#include "collect/linux/wake.h"
#include "sys/errno_text_posix.h"

#include <cerrno>
#include <cstring>

namespace netrouse {

std::string wakeLetters(std::uint32_t bits) {
  static const char kLetters[] = "pumbagsf";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    // The letter's index is its bit number: 0x22 has bits 1 and 5 set and gives "ug". Bits above 7
    // are ignored, so a mask holding only those also ends as "d".
    if (bits & (1u << i)) out += kLetters[i];
  }
  return out.empty() ? "d" : out;
}

std::string wakeErrorName(int error) {
  switch (error) {
    case EOPNOTSUPP: return "EOPNOTSUPP";
    case EPERM: return "EPERM";
    case EACCES: return "EACCES";
    case ENODEV: return "ENODEV";
    default: return "errno " + std::to_string(error);
  }
}

WakeReport linuxWake(const tl::expected<WakeModes, int>& modes) {
  WakeReport w;
  w.source = "ethtool";
  if (!modes) {
    const int e = modes.error();
    w.readFailure = e == EOPNOTSUPP                ? WakeReadFailure::NotOffered
                    : (e == EPERM || e == EACCES) ? WakeReadFailure::NeedsPrivilege
                                                  : WakeReadFailure::Other;
    if (e == EOPNOTSUPP) {
      w.details = {"驱动不提供 Wake-on-LAN（ETHTOOL_GWOL 返回 EOPNOTSUPP）；虚拟网卡、多数无线网卡和部分 USB "
                   "网卡如此。"};
    } else if (e == EPERM || e == EACCES) {
      w.details = {"读取 WoL 状态需要 root 权限（CAP_NET_ADMIN）；请用 sudo 运行 netrouse。"};
    } else {
      w.details = {"ETHTOOL_GWOL 查询失败：" + errnoText(e) + "。"};
    }
    // Support and current state keep their defaults here, since a failed query says nothing about
    // either.
    return w;
  }
  const std::string supported = wakeLetters(modes->supported);
  const std::string enabled = wakeLetters(modes->enabled);
  w.raw = "Supports Wake-on: " + supported + "\nWake-on: " + enabled;
  w.magicPacketSupported = (modes->supported & kWakeMagic) != 0;
  w.magicPacketEnabled = (modes->enabled & kWakeMagic) != 0;
  if (w.magicPacketSupported) {
    w.support = WakeSupport::Yes;
    // Set only when magic packet is supported; in the other branches an enabled mode shows up in
    // raw alone.
    w.current = w.magicPacketEnabled ? WakeState::Enabled : WakeState::Disabled;
    w.details = {"驱动报告 Supports Wake-on: " + supported + "，当前 Wake-on: " + enabled + "。"};
  } else if (modes->supported == 0) {
    w.details = {"驱动报告不支持任何 Wake-on-LAN 方式（Supports Wake-on: d）。"};
  } else {
    w.details = {"驱动支持的唤醒方式不含 magic packet（Supports Wake-on: " + supported + "）。"};
  }
  return w;
}

}  // namespace netrouse

/*
 * Runs normalizeMAC over a table of inputs and compares both result fields. The rows cover the
 * three accepted layouts, malformed text, and well-formed addresses of 8 or 20 bytes, which parse
 * but are refused with a different message.
 */
#include "target/mac.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(NormalizeMAC, Forms) {
  // In each row either mac or error is empty. Error texts quote the input untrimmed but give the
  // address trimmed, which the " 0011 " row shows.
  const struct {
    const char* in;
    const char* mac;
    const char* error;
  } cases[] = {
      {" 00-1A-2B-3C-4D-5E ", "00:1a:2b:3c:4d:5e", ""},
      {"00:11:22:33:44:55", "00:11:22:33:44:55", ""},
      {"0011.2233.4455", "00:11:22:33:44:55", ""},
      {"AABB.CCDD.EEFF", "aa:bb:cc:dd:ee:ff", ""},
      {"001A2B3C4D5E", "", "无法解析 MAC \"001A2B3C4D5E\": address 001A2B3C4D5E: invalid MAC address"},
      {"00:11-22:33-44:55", "",
       "无法解析 MAC \"00:11-22:33-44:55\": address 00:11-22:33-44:55: invalid MAC address"},
      {" 0011 ", "", "无法解析 MAC \" 0011 \": address 0011: invalid MAC address"},
      {"00:11:22:33:44:5g", "",
       "无法解析 MAC \"00:11:22:33:44:5g\": address 00:11:22:33:44:5g: invalid MAC address"},
      {"00:11:22:33:44:55:", "",
       "无法解析 MAC \"00:11:22:33:44:55:\": address 00:11:22:33:44:55:: invalid MAC address"},
      {"0011.2233.4455.", "", "无法解析 MAC \"0011.2233.4455.\": address 0011.2233.4455.: invalid MAC address"},
      {"00:11:22:33:44:55:66:77", "", "MAC \"00:11:22:33:44:55:66:77\" 解析为 8 字节，WoL 目标必须是 6 字节"},
      {"0011.2233.4455.6677", "", "MAC \"0011.2233.4455.6677\" 解析为 8 字节，WoL 目标必须是 6 字节"},
      {"00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01", "",
       "MAC \"00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01\" 解析为 20 字节，WoL 目标必须是 6 字节"},
      {"", "", "无法解析 MAC \"\": address : invalid MAC address"},
  };
  // Both fields are compared in every row, so a success that also set an error would fail; the
  // input is printed to identify the row.
  for (const auto& c : cases) {
    MACResult r = normalizeMAC(c.in);
    EXPECT_EQ(r.mac, c.mac) << c.in;
    EXPECT_EQ(r.error, c.error) << c.in;
  }
}

}  // namespace
}  // namespace netrouse

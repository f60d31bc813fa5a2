#include "sys/netlink_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace netrouse {
namespace {

// A datagram of netlink messages built by hand: each a header and a body.
struct Datagram {
  std::vector<char> bytes;
  Datagram& add(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence, std::vector<char> body = {}) {
    nlmsghdr h{};
    h.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(body.size()));
    h.nlmsg_type = type;
    h.nlmsg_flags = flags;
    h.nlmsg_seq = sequence;
    const std::size_t at = bytes.size();
    bytes.resize(at + NLMSG_ALIGN(h.nlmsg_len));
    std::memcpy(bytes.data() + at, &h, sizeof h);
    if (!body.empty()) std::memcpy(bytes.data() + at + NLMSG_HDRLEN, body.data(), body.size());  // an empty vector's data() may be null
    return *this;
  }
  Datagram& error(std::uint32_t sequence, int code) {
    nlmsgerr e{};
    e.error = code;
    std::vector<char> body(sizeof e);
    std::memcpy(body.data(), &e, sizeof e);
    return add(NLMSG_ERROR, 0, sequence, body);
  }
};

std::vector<std::uint16_t> read(const Datagram& d, DumpProgress& p, std::uint32_t sequence = 7) {
  std::vector<std::uint16_t> types;
  readDumpDatagram(d.bytes.data(), d.bytes.size(), sequence, p,
                   [&](const nlmsghdr& h) { types.push_back(h.nlmsg_type); });
  return types;
}

TEST(NetlinkDump, AnswersUntilDone) {
  DumpProgress p;
  EXPECT_EQ(read(Datagram().add(16, NLM_F_MULTI, 7).add(16, NLM_F_MULTI, 6).add(20, NLM_F_MULTI, 7), p),
            (std::vector<std::uint16_t>{16, 20}));  // another request's message is passed over
  EXPECT_FALSE(p.done);
  EXPECT_EQ(read(Datagram().add(16, NLM_F_MULTI, 7).add(NLMSG_DONE, NLM_F_MULTI, 7).add(16, 0, 7), p),
            (std::vector<std::uint16_t>{16}));  // nothing after NLMSG_DONE
  EXPECT_TRUE(p.done);
  EXPECT_FALSE(p.interrupted);
  EXPECT_EQ(p.error, "");
}

TEST(NetlinkDump, InterruptedDumpIsMarked) {
  // The kernel sets NLM_F_DUMP_INTR on the messages sent after the table
  // changed, NLMSG_DONE included; either one marks the whole dump.
  for (bool onDone : {false, true}) {
    DumpProgress p;
    Datagram d;
    d.add(16, NLM_F_MULTI | (onDone ? 0 : NLM_F_DUMP_INTR), 7)
        .add(NLMSG_DONE, NLM_F_MULTI | (onDone ? NLM_F_DUMP_INTR : 0), 7);
    read(d, p);
    EXPECT_TRUE(p.done);
    EXPECT_TRUE(p.interrupted) << onDone;
  }
  DumpProgress other;
  read(Datagram().add(16, NLM_F_DUMP_INTR, 6).add(NLMSG_DONE, 0, 7), other);
  EXPECT_FALSE(other.interrupted);  // only this request's messages count
}

TEST(NetlinkDump, ErrorsAndMalformedMessages) {
  DumpProgress p;
  read(Datagram().error(7, -EPERM), p);
  EXPECT_TRUE(p.done);
  EXPECT_EQ(p.error, "netlink: 不允许的操作（EPERM）");
  DumpProgress ack;
  read(Datagram().error(7, 0), ack);
  EXPECT_TRUE(ack.done);
  EXPECT_EQ(ack.error, "");
  DumpProgress shortError;
  read(Datagram().add(NLMSG_ERROR, 0, 7), shortError);
  EXPECT_EQ(shortError.error, "netlink: short error message");
  // A length beyond the datagram ends it without reading past the end.
  Datagram bad;
  bad.add(16, 0, 7);
  nlmsghdr h;
  std::memcpy(&h, bad.bytes.data(), sizeof h);
  h.nlmsg_len = 4096;
  std::memcpy(bad.bytes.data(), &h, sizeof h);
  DumpProgress malformed;
  EXPECT_TRUE(read(bad, malformed).empty());
  EXPECT_FALSE(malformed.done);
}

}  // namespace
}  // namespace netrouse

#include "wake/wake_result.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// Only an answer after a check that got none is "woke"; an answer before
// the first packet is "already awake" whatever follows.
TEST(WakeResult, OnlyAnAnswerAfterSilenceIsWoke) {
  const struct {
    bool sent, watched, before, after;
    WakeResult result;
  } cases[] = {
      {false, true, false, true, WakeResult::NotSent},   {false, false, false, false, WakeResult::NotSent},
      {true, false, false, false, WakeResult::Sent},     {true, true, false, false, WakeResult::NoAnswer},
      {true, true, false, true, WakeResult::Woke},       {true, true, true, false, WakeResult::AlreadyAwake},
      {true, true, true, true, WakeResult::AlreadyAwake},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideWakeResult(c.sent, c.watched, c.before, c.after), c.result)
        << c.sent << c.watched << c.before << c.after;
  }
  EXPECT_EQ(wakeResultWord(WakeResult::AlreadyAwake), "already-awake");
  EXPECT_EQ(seenByWord(SeenBy::Neighbor), "neighbor");
}

}  // namespace
}  // namespace netrouse

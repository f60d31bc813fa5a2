#include "sys/route_lookup.h"
#include "sys/rtnetlink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace netrouse {
namespace {

// The relay asks the kernel from many threads at once (a wake each): every
// answer must be that thread's own, whole, and none may time out. Before
// the exchange was serialised, threads read each other's answers and
// most calls failed after the socket's two-second timeout.
TEST(RouteNetlink, ManyThreadsAtOnceEachGetTheirOwnAnswer) {
  const auto alone = interfaceAddressEntries(1);  // the loopback, in any namespace
  ASSERT_TRUE(alone) << alone.error();
  const auto route = routeTo({127, 0, 0, 1});
  ASSERT_TRUE(route) << route.error();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        if (t % 2) {
          const auto r = routeTo({127, 0, 0, 1});
          if (!r || r->interfaceIndex != route->interfaceIndex) ++wrong;
        } else {
          const auto e = interfaceAddressEntries(1);
          if (!e || e->size() != alone->size()) ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace netrouse

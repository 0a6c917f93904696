// Work in slices: every index is handed out exactly once, in contiguous
// slices, and big amounts of fresh memory are shared among threads, but
// not by a search worker.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/worker.h"

namespace {

TEST(TouchInSlices, EveryIndexOnceInContiguousSlices) {
  struct {
    guint count;
    gsize bytes;
  } cases[] = {{0, 0}, {1, 0}, {7, 0}, {0, 1u << 30}, {1, 1u << 30}, {15, 1u << 30},
               {16, 1u << 30}, {1001, 1u << 30}, {100000, 1u << 30}};
  for (auto c : cases) {
    std::vector<std::atomic<int>> seen(c.count);
    std::atomic<int> calls{0};
    TouchInSlices(c.count, c.bytes, [&](guint begin, guint end) {
      calls++;
      EXPECT_LE(begin, end);
      EXPECT_LE(end, c.count);
      for (guint i = begin; i < end; i++) seen[i]++;
    });
    EXPECT_GE(calls.load(), 1) << c.count;
    for (guint i = 0; i < c.count; i++) ASSERT_EQ(seen[i].load(), 1) << c.count << " " << i;
  }
}

TEST(TouchInSlices, SmallWorkStaysOnThisThreadAndBigWorkIsShared) {
  auto threadsFor = [](guint count, gsize bytes) {
    std::mutex lock;
    std::set<std::thread::id> ids;
    TouchInSlices(count, bytes, [&](guint, guint) {
      std::lock_guard<std::mutex> hold(lock);
      ids.insert(std::this_thread::get_id());
    });
    return ids;
  };
  std::set<std::thread::id> small = threadsFor(1000, 1 << 20);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(*small.begin(), std::this_thread::get_id());
  if (g_get_num_processors() > 1) {
    EXPECT_GT(threadsFor(1000, gsize{1} << 30).size(), 1u);
  }
  // A search worker keeps big work to itself.
  GRand* rand = g_rand_new_with_seed(1);
  SetThreadRandom(rand);
  EXPECT_EQ(threadsFor(1000, gsize{1} << 30).size(), 1u);
  SetThreadRandom(nullptr);
  g_rand_free(rand);
}

}  // namespace

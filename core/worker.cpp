// The thread-local generator and pump guard of the search workers (the
// workers themselves are started in analysis/threads.cpp), their heaps, and
// work in slices for making big reconstructions.
#include "core/worker.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/biogeo.h"

static thread_local GRand* threadRand = nullptr;

void SetThreadRandom(GRand* rand) { threadRand = rand; }

gint32 RandomIntRange(gint32 begin, gint32 end) {
  return threadRand ? g_rand_int_range(threadRand, begin, end) : g_random_int_range(begin, end);
}

void PumpOnMainThread() {
  if (!threadRand) UpdateOnCalculus();
}

// A thread's heap grows to a hundred megabytes and more. glibc makes a
// thread's heap usable a page at a time, each step a call the kernel
// serialises over all threads: with 8 search workers that took more time than
// the searches. A top pad of a whole heap (64 MiB) makes each heap usable at
// once; the pages still come only as they are touched.
void PadThreadHeaps() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_TOP_PAD, 64 << 20); });
#endif
}

// Each first touch of a page is a fault the kernel serves at a few
// microseconds (more in a virtual machine), one after the other on one thread
// but side by side on several: making the sets of a big tree, a few hundred
// megabytes, took more time in faults than in evaluating them.
void TouchInSlices(guint count, gsize bytes, const std::function<void(guint, guint)>& fn) {
  constexpr gsize kWorthThreads = 32 << 20;
  constexpr guint kMaxThreads = 8;
  guint threads = std::min<guint>(kMaxThreads, std::max<guint>(1, g_get_num_processors()));
  // A search worker has a core of its own already.
  if (bytes < kWorthThreads || count < 2 * threads || threadRand) threads = 1;
  if (threads > 1) PadThreadHeaps();
  std::vector<std::thread> helpers;
  guint begin = 0;
  for (guint k = 1; k < threads; k++) {
    guint end = static_cast<guint>(static_cast<guint64>(count) * k / threads);
    try {
      helpers.emplace_back(fn, begin, end);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this thread does the rest
    }
    begin = end;
  }
  fn(begin, count);
  for (std::thread& helper : helpers) helper.join();
}

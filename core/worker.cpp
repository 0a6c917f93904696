// The thread-local generator and pump guard of the search workers; the
// workers themselves are started in analysis/threads.cpp.
#include "core/worker.h"

#include "core/biogeo.h"

static thread_local GRand* threadRand = nullptr;

void SetThreadRandom(GRand* rand) { threadRand = rand; }

gint32 RandomIntRange(gint32 begin, gint32 end) {
  return threadRand ? g_rand_int_range(threadRand, begin, end) : g_random_int_range(begin, end);
}

void PumpOnMainThread() {
  if (!threadRand) UpdateOnCalculus();
}

// What a search worker thread sees differently from the main thread: its own
// random generator for every draw of an iteration, and no GUI pump. The
// main thread keeps GLib's global generator and the real pump, so a run
// without workers draws exactly what it always drew. Also the threads that
// make big reconstructions in slices.
#pragma once

#include <glib.h>

#include <functional>

// Makes rand (borrowed; NULL for the global generator) the calling thread's
// generator and marks the thread as a worker (rand set) or not.
void SetThreadRandom(GRand* rand);
// As g_random_int_range, from the calling thread's generator.
gint32 RandomIntRange(gint32 begin, gint32 end);
// UpdateOnCalculus on the main thread; nothing on a worker, since the
// toolkit may only be touched from the thread that runs it.
void PumpOnMainThread();
// Makes every thread's heap grow a whole heap at a time (glibc); call before
// starting threads that allocate much.
void PadThreadHeaps();
// Calls fn(begin, end) over contiguous slices of [0, count), on several
// threads when the calls first touch at least `bytes` of fresh memory in all
// and that is worth it, else once on this thread. fn must not pump the GUI.
void TouchInSlices(guint count, gsize bytes, const std::function<void(guint, guint)>& fn);

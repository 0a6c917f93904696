// Counters and the running flag shared by a long task and its progress window.
// The task writes them while another thread (nef-batch's --progress printer)
// or a signal handler may read or clear them, so each field is atomic. Loads
// and stores are relaxed: nothing else is published through them, and on
// common hardware they cost what plain ones do inside the search loops.
#pragma once

#include <glib.h>

#include <atomic>

template <typename T>
class ProgressField {
 public:
  ProgressField() = default;
  ProgressField(const ProgressField&) = delete;
  ProgressField& operator=(const ProgressField&) = delete;
  operator T() const { return value.load(std::memory_order_relaxed); }
  ProgressField& operator=(T v) {
    value.store(v, std::memory_order_relaxed);
    return *this;
  }
  // One writer at a time: a load and a store, no read-modify-write needed.
  ProgressField& operator++() { return *this = static_cast<T>(*this + 1); }
  T operator++(int) {
    T old = *this;
    *this = static_cast<T>(old + 1);
    return old;
  }

 private:
  static_assert(std::atomic<T>::is_always_lock_free, "safe to touch from a signal handler");
  std::atomic<T> value{0};
};

struct Progress {
  ProgressField<gint32> done;      // trees finished, or bytes read
  ProgressField<gint32> total;     // trees in all, or the file size
  ProgressField<gint32> subDone;   // iteration in the current tree
  ProgressField<gint32> subTotal;  // iterations per tree
  ProgressField<guint16> running;  // 1 while the task runs; the Stop button clears it
  ProgressField<double> best;      // lowest cost of the tree in progress; below 0 while unknown
  ProgressField<gint32> stored;    // reconstructions stored for the tree in progress
};

// Zeroes every counter and the running flag, for a new task.
inline void ResetProgress(Progress& progress) {
  progress.done = 0;
  progress.total = 0;
  progress.subDone = 0;
  progress.subTotal = 0;
  progress.running = 0;
  progress.best = -1.0;
  progress.stored = 0;
}

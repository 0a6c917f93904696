// Counters and the running flag shared by a long task and its progress window.
#pragma once

#include <glib.h>

struct Progress {
  gint32 done;      // trees finished, or bytes read
  gint32 total;     // trees in all, or the file size
  gint32 subDone;   // iteration in the current tree
  gint32 subTotal;  // iterations per tree
  guint16 running;  // 1 while the task runs; the Stop button clears it
};

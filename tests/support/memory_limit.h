// For tests that run out of memory on purpose, in a child process: an
// address-space limit a little above what the process holds now, as
// `ulimit -v` gives. Set after start-up, so that AddressSanitizer's own
// reservations are below it.
#pragma once

#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

inline void LimitAddressSpace(guint64 more) {
  gchar* status = nullptr;
  g_file_get_contents("/proc/self/statm", &status, nullptr, nullptr);
  const guint64 pages = status ? g_ascii_strtoull(status, nullptr, 10) : 0;
  g_free(status);
  struct rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(pages * static_cast<guint64>(sysconf(_SC_PAGESIZE)) + more);
  setrlimit(RLIMIT_AS, &limit);
}

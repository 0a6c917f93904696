// The memory watch of the readers (see memory.h): what the system has free
// (/proc/meminfo) and what the process has grown by since the read began
// (/proc/self/statm), against its limits.
#include "core/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct Usage {
  guint64 size = 0;      // address space
  guint64 resident = 0;  // in memory
  guint64 data = 0;      // data and stack
};

gboolean ReadUsage(Usage* usage) {
  FILE* file = fopen("/proc/self/statm", "r");
  if (!file) return FALSE;
  unsigned long long size, resident, shared, text, lib, data;
  const int fields = fscanf(file, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &data);
  fclose(file);
  if (fields != 6) return FALSE;
  const guint64 page = static_cast<guint64>(sysconf(_SC_PAGESIZE));
  usage->size = size * page;
  usage->resident = resident * page;
  usage->data = data * page;
  return TRUE;
}

// MemAvailable, and SwapFree when withSwap, in bytes; G_MAXUINT64 when unknown.
guint64 ReadAvailable(bool withSwap) {
  FILE* file = fopen("/proc/meminfo", "r");
  if (!file) return G_MAXUINT64;
  char line[256];
  guint64 available = 0;
  int found = 0;
  while (fgets(line, sizeof line, file)) {
    unsigned long long kb = 0;
    if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1 ||
        (withSwap && sscanf(line, "SwapFree: %llu kB", &kb) == 1)) {
      available += static_cast<guint64>(kb) << 10;
      found++;
    }
  }
  fclose(file);
  return found ? available : G_MAXUINT64;
}

guint64 AvailableMemory() { return ReadAvailable(true); }

// Room left under a limit at the start of the watch; G_MAXUINT64 for none.
guint64 RoomUnder(int resource, guint64 used) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return G_MAXUINT64;
  const guint64 cap = static_cast<guint64>(limit.rlim_cur);
  return cap > used ? cap - used : 0;
}

Usage start;
gboolean known = FALSE;
guint64 addressRoom = G_MAXUINT64, dataRoom = G_MAXUINT64;

}  // namespace

void StartMemoryWatch() {
  known = ReadUsage(&start);
  addressRoom = known ? RoomUnder(RLIMIT_AS, start.size) : G_MAXUINT64;
  dataRoom = known ? RoomUnder(RLIMIT_DATA, start.data) : G_MAXUINT64;
}

gboolean MemoryLeftFor(guint64 bytes) {
  const guint64 wanted = bytes + kMemoryReserve;
  if (AvailableMemory() < wanted) return FALSE;
  Usage now;
  if (!known || !ReadUsage(&now)) return TRUE;
  // Pages in memory count too: some allocators (AddressSanitizer's among
  // them) reserve their address space up front, so only the resident pages
  // show what the read took.
  const guint64 resident = now.resident > start.resident ? now.resident - start.resident : 0;
  const guint64 address = now.size > start.size ? now.size - start.size : 0;
  const guint64 data = now.data > start.data ? now.data - start.data : 0;
  const guint64 grown = MAX(resident, MAX(address, data));
  if (addressRoom != G_MAXUINT64 && grown + wanted > addressRoom) return FALSE;
  if (dataRoom != G_MAXUINT64 && grown + wanted > dataRoom) return FALSE;
  return TRUE;
}

guint64 GetMemoryAvailable() {
  const guint64 bytes = ReadAvailable(false);
  return bytes == G_MAXUINT64 ? 0 : bytes;
}

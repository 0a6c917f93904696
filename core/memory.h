// How much memory a read may still take: readers ask as they go, so that a
// file or a pipe that needs more than is left ends in a message, not in an
// abort of the allocator or the system's out-of-memory killer.
#pragma once

#include <glib.h>

// What a read keeps free for unwinding and for the rest of the program.
constexpr guint64 kMemoryReserve = guint64(128) << 20;

// Notes the process's memory and limits at the start of a read.
void StartMemoryWatch();
// FALSE when bytes more than the process holds now, plus the reserve, would
// pass the memory available on the system or the limits (address space,
// data) the process had when the watch started. Where the system does not
// tell, TRUE.
gboolean MemoryLeftFor(guint64 bytes);
// The memory the system can still hand out without swapping, in bytes; 0
// when it does not tell.
guint64 GetMemoryAvailable();

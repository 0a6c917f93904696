// Feeds arbitrary bytes to ReadMapFile: a read adds whole lines or nothing.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/biogeo.h"
#include "core/headless.h"
#include "input/mapdraw.h"

// Set once at start-up; the process id in the name keeps fuzzers that run side by side from
// overwriting each other's input.
static gchar* path = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  path = g_strdup_printf("%s/nef-fuzz-%d.map", g_get_tmp_dir(), static_cast<int>(getpid()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const guint8* data, size_t size) {
  FILE* file = fopen(path, "wb");
  if (!file) abort();
  fwrite(data, 1, size, file);
  fclose(file);
  Progress progress;
  // Lengths are compared, not contents: a refused file must leave the list as long as it was, and
  // an accepted one must add exactly what GetNumMapLinesRead reports.
  guint before = g_list_length(mapLines);
  int ok = ReadMapFile(path, &progress);
  guint after = g_list_length(mapLines);
  if (!ok && after != before) abort();
  if (ok && after - before != static_cast<guint>(GetNumMapLinesRead())) abort();
  for (GList* l = mapLines; l; l = l->next) {
    MapLineSet* set = static_cast<MapLineSet*>(l->data);
    if (static_cast<int>(g_list_length(set->points)) != set->numPoints) abort();
    for (GList* p = set->points; p; p = p->next) {
      MapPoint* point = static_cast<MapPoint*>(p->data);
      if (point->inclination < 0.0 || point->inclination > 180.0 || point->azimuth < 0.0 || point->azimuth > 360.0)
        abort();
    }
  }
  // One process handles many inputs, so lines, errors and log are emptied before the next.
  DestroyMapLines();
  HeadlessClearErrors();
  g_string_truncate(outLog, 0);
  return 0;
}

// Feeds arbitrary bytes to ReadFile through a file, twice per input so that a
// second file is read on top of what the first left in the store.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/biogeo.h"
#include "core/headless.h"
#include "commands/data.h"
#include "input/parser.h"

static gchar* path = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  path = g_strdup_printf("%s/nef-fuzz-%d.xml", g_get_tmp_dir(), static_cast<int>(getpid()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const guint8* data, size_t size) {
  FILE* file = fopen(path, "wb");
  if (!file) abort();
  fwrite(data, 1, size, file);
  fclose(file);
  g_random_set_seed(1);
  Progress progress = {};
  for (int round = 0; round < 2; round++) {
    DataCounts before = GetDataCounts();
    if (ReadFile(path, &progress)) LogFileRead(path, before);
  }
  // The store must stay consistent: every record list walk ends where the counts say.
  int records = 0;
  for (GList* l = geoRefs; l; l = l->next) records++;
  int terms = 0;
  for (GList* l = spp; l; l = l->next) terms++;
  if (records != numGeoRefs || terms != numSpp) abort();
  if ((lastSpp && lastSpp->next) || (lastGeoRef && lastGeoRef->next)) abort();
  DestroyBioGeo();
  HeadlessClearErrors();
  g_string_truncate(outLog, 0);
  return 0;
}

// Feeds arbitrary bytes to FeedFile over a small loaded tree, from a scratch
// folder (the feed writes its side files into the working directory).
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/biogeo.h"
#include "core/headless.h"
#include "input/parser.h"

static gchar* path = nullptr;
static gchar* dataPath = nullptr;

static const char kData[] =
    "<Nef><Tree><Node id=\"1\"><Node id=\"2\"><name>Alpha</name><synonym>Beta</synonym></Node>"
    "<Node id=\"3\"><name>Gamma</name><SpecimenInfo><Point><coordinates>1,2</coordinates></Point>"
    "</SpecimenInfo></Node></Node></Tree></Nef>\n";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  gchar* folder = g_dir_make_tmp("nef-fuzz-feed-XXXXXX", nullptr);
  if (!folder || g_chdir(folder) != 0) abort();
  path = g_build_filename(folder, "input", nullptr);
  dataPath = g_build_filename(folder, "data.xml", nullptr);
  if (!g_file_set_contents(dataPath, kData, -1, nullptr)) abort();
  g_free(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const guint8* data, size_t size) {
  FILE* file = fopen(path, "wb");
  if (!file) abort();
  fwrite(data, 1, size, file);
  fclose(file);
  g_random_set_seed(1);
  Progress progress;
  if (!ReadFile(dataPath, &progress)) abort();
  FeedFile(path, &progress);
  // Feeding keeps the store whole: lists as long as the counts, each
  // terminal's records one run, the companions at the ends.
  int records = 0;
  for (GList* l = geoRefs; l; l = l->next) records++;
  if (records != numGeoRefs || (lastGeoRef && lastGeoRef->next)) abort();
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    GList* g = term->firstGeo;
    for (int i = 0; i < term->numGeo; i++, g = g->next)
      if (!g || static_cast<GeoRef*>(g->data)->termLink != term->link) abort();
  }
  DestroyBioGeo();
  HeadlessClearErrors();
  g_string_truncate(outLog, 0);
  return 0;
}

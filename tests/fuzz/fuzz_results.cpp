// Feeds arbitrary bytes to ReadResults over a small tree with a grid, twice,
// so that a second file is read over what the first stored.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "analysis/search.h"
#include "core/biogeo.h"
#include "core/headless.h"
#include "grid/grid.h"
#include "input/parser.h"

static gchar* path = nullptr;
static gchar* dataPath = nullptr;

// Ids 1 to 7; C and D share a cell, so some removals cost and some do not.
static const char kData[] =
    "<Nef><Tree><Node id=\"1\"><Node id=\"2\"><Node id=\"3\"><name>A</name><SpecimenInfo><Point>"
    "<coordinates>1,1</coordinates></Point></SpecimenInfo></Node><Node id=\"4\"><name>B</name>"
    "<SpecimenInfo><Point><coordinates>9,9</coordinates></Point></SpecimenInfo></Node></Node>"
    "<Node id=\"5\"><Node id=\"6\"><name>C</name><SpecimenInfo><Point><coordinates>1,9</coordinates>"
    "</Point></SpecimenInfo></Node><Node id=\"7\"><name>D</name><SpecimenInfo><Point>"
    "<coordinates>1.1,9</coordinates></Point></SpecimenInfo></Node></Node></Node></Tree></Nef>\n";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  path = g_strdup_printf("%s/nef-fuzz-%d.nfr", g_get_tmp_dir(), static_cast<int>(getpid()));
  dataPath = g_strdup_printf("%s/nef-fuzz-%d-data.xml", g_get_tmp_dir(), static_cast<int>(getpid()));
  if (!g_file_set_contents(dataPath, kData, -1, nullptr)) abort();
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
  // Partial removals are read only with partial removal on.
  params.removalFlags = (size & 1) ? REMOVAL_PARTIAL : 0;
  CreateGrid();
  for (int round = 0; round < 2; round++) ReadResults(path, &progress);
  // Every stored reconstruction is whole and stored once.
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    if (static_cast<int>(g_list_length(tree->recList)) != tree->numRecs) abort();
    for (GList* r = tree->recList; r; r = r->next) {
      GPtrArray* rec = static_cast<GPtrArray*>(r->data);
      if (rec->len != tree->nodes->len) abort();
      GList* others = g_list_copy(tree->recList);
      others = g_list_remove(others, rec);
      if (CompareRec(rec, others)) abort();
      g_list_free(others);
    }
  }
  DestroyGrid();
  DestroyBioGeo();
  HeadlessClearErrors();
  g_string_truncate(outLog, 0);
  return 0;
}

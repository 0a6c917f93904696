// The checked evaluation against the plain one over many small generated
// trees with ages, polytomies and spread records, each under settings drawn
// from every cost, removal, overlap, time, sector, flip, hold, annealing,
// worker and refinement option: every trial evaluated both ways, and the
// logs, scores, Bremer values and buffers compared to the last bit.
// NEF_FAST_RANDOM_FIRST and NEF_FAST_RANDOM_CASES widen the run (make fuzz).
#include <cstdlib>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "core/headless.h"

namespace {

template <typename T, size_t N>
T Pick(GRand* rand, const T (&values)[N]) {
  return values[g_rand_int_range(rand, 0, static_cast<gint32>(N))];
}

inline bool OneIn(GRand* rand, int n) { return g_rand_int_range(rand, 0, n) == 0; }

// A random tree of numTerms terminals, nodes of two to four children, over
// an 8 x 8 block of squares; ages grow from the terminals up.
Tree* AddGeneratedTree(GRand* rand, int numTerms) {
  std::vector<std::string> parts;
  std::map<std::string, SearchCells> records;
  for (int k = 0; k < numTerms; k++) {
    const std::string name = "t" + std::to_string(k);
    parts.push_back(name);
    if (OneIn(rand, 8)) continue;  // no records
    const int col = g_rand_int_range(rand, 0, 8), row = g_rand_int_range(rand, 0, 8);
    const int spread = OneIn(rand, 6) ? 4 : 1;
    const int count = g_rand_int_range(rand, 1, 5);
    for (int r = 0; r < count; r++)
      records[name].push_back({CLAMP(col + g_rand_int_range(rand, -spread, spread + 1), 0, 7),
                               CLAMP(row + g_rand_int_range(rand, -spread, spread + 1), 0, 7)});
  }
  while (parts.size() > 1) {
    const int wanted = OneIn(rand, 4) ? g_rand_int_range(rand, 3, 5) : 2;
    const int take = MIN(static_cast<int>(parts.size()), wanted);
    std::string joined = "(";
    for (int k = 0; k < take; k++) {
      const int i = g_rand_int_range(rand, 0, static_cast<gint32>(parts.size()));
      joined += (k ? "," : "") + parts[i];
      parts.erase(parts.begin() + i);
    }
    parts.push_back(joined + ")");
  }
  Tree* tree = AddSearchTree(parts[0].c_str(), records);
  for (guint i = tree->nodes->len; i-- > 0;) {
    GNode* g = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    if (!g->children) {
      NodeOf(g)->age = g_rand_int_range(rand, 0, 3);
      continue;
    }
    int age = 0;
    for (GNode* c = g->children; c; c = c->next) age = MAX(age, NodeOf(c)->age);
    NodeOf(g)->age = age + g_rand_int_range(rand, 1, 5);
  }
  return tree;
}

// One case's data and settings, all drawn from its number.
struct Draw {
  guint32 seed;
  int numTrees, numTerms[2];
  guint32 treeSeed;
  int fill, mode;
  Params p;
  int refine;  // 0 none, 1 simple, 2 fuse
  guint16 refineFlags;
  std::string text;
};

Draw DrawCase(guint32 number) {
  GRand* rand = g_rand_new_with_seed(number * 2654435761u + 17);
  Draw d{};
  d.seed = g_rand_int(rand);
  d.treeSeed = g_rand_int(rand);
  d.numTrees = OneIn(rand, 4) ? 2 : 1;
  for (int& n : d.numTerms) n = g_rand_int_range(rand, 4, 22);
  d.fill = g_rand_int_range(rand, 0, 2);
  d.mode = OneIn(rand, 2) ? GRID_MOORE : GRID_VON_NEUMANN;
  Params& p = d.p;
  // Costs off the 2^-16 grid too, where sums of costs round.
  const double costs[] = {1.0, 1.0, 0.5, 2.0, 0.1, 0.7, 0.3, 1.0 / 3.0};
  const double removals[] = {1.0, 0.0, 0.5, 2.0, 0.1, 0.7, 1.0 / 3.0};
  const double overlaps[] = {0.0, 0.0, 0.1, 0.2, 0.25, 0.3, 0.5, 0.6, 1.0};
  const double margins[] = {0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 0.3};
  p.nonVicCost = Pick(rand, costs);
  p.removalCost = Pick(rand, removals);
  p.partialRemovalCost = Pick(rand, costs);
  p.timeLagCost = Pick(rand, costs) / 2.0;
  p.maxOverlap = Pick(rand, overlaps);
  p.keepMargin = Pick(rand, margins);
  p.costFlags = 0;
  if (OneIn(rand, 3)) p.costFlags |= COST_FRACTIONAL;
  if (OneIn(rand, 2)) {
    p.costFlags |= COST_USE_TIME;
    if (OneIn(rand, 2)) p.costFlags |= COST_FRACTIONAL_TIME;
  }
  p.maxTime = g_rand_int_range(rand, 2, 12);
  p.maxTimeLag = g_rand_int_range(rand, 0, p.maxTime);
  p.timeSpan = p.maxTime - p.maxTimeLag;
  p.removalFlags = 0;
  if (OneIn(rand, 2)) p.removalFlags |= REMOVAL_PARTIAL;
  if (OneIn(rand, 5)) p.removalFlags |= REMOVAL_OR_CONSTRAINED;
  p.searchFlags = OneIn(rand, 2) ? SEARCH_PAGE : SEARCH_HILL;
  if (!OneIn(rand, 4)) p.searchFlags |= SEARCH_FLIP;
  const int sectors = g_rand_int_range(rand, 0, 3);
  if (sectors == 1) p.searchFlags |= SEARCH_START_SECTOR;
  if (sectors == 2) p.searchFlags |= SEARCH_FULL_SECTOR;
  const int anneal = g_rand_int_range(rand, 0, 8);
  if (anneal == 1) p.searchFlags |= SEARCH_BLIND;
  if (anneal == 2) p.searchFlags |= SEARCH_GIBBS;
  if (anneal == 3) p.searchFlags |= SEARCH_NIXON;
  p.sectorSize = g_rand_int_range(rand, 3, 11);
  p.hold = g_rand_int_range(rand, 0, 6);
  p.refineHold = g_rand_int_range(rand, 0, 3);
  p.keepAll = OneIn(rand, 6);
  p.iterations = g_rand_int_range(rand, 1, 4);
  p.generations = g_rand_int_range(rand, 5, 30);
  p.acceptEquals = OneIn(rand, 2) ? 0 : g_rand_int_range(rand, 1, 60);
  p.threads = OneIn(rand, 4) ? g_rand_int_range(rand, 1, 4) : 0;
  // Free removals or a margin make plateaus that the buffer would hold by
  // the thousand: a margin only with dear removals, short holds with free ones.
  if (p.removalCost < 0.5) p.keepMargin = 0.0;
  if (p.keepMargin > 0.0) {
    p.keepMargin = 0.3;
    p.hold = MIN(p.hold, 1);
    p.iterations = 1;
  }
  if (p.removalCost == 0.0) p.hold = MIN(p.hold, 2);
  d.refine = g_rand_int_range(rand, 0, 3);
  d.refineFlags = static_cast<guint16>((OneIn(rand, 2) ? SEARCH_PAGE : SEARCH_HILL) |
                                       (OneIn(rand, 4) ? 0 : SEARCH_FLIP));
  g_rand_free(rand);
  gchar* text = g_strdup_printf(
      "case %u: trees %d (%d, %d terminals), fill %d, mode %d, costs %a/%a/%a/%a, overlap %a, "
      "margin %a, cost flags %d, time %d/%d, removal flags %d, search flags 0x%x, sector %d, hold "
      "%d, refine hold %d, keep all %d, iterations %d, generations %d, accept %d, threads %d, "
      "refine %d (0x%x)",
      number, d.numTrees, d.numTerms[0], d.numTerms[1], d.fill, d.mode, p.nonVicCost, p.removalCost,
      p.partialRemovalCost, p.timeLagCost, p.maxOverlap, p.keepMargin, p.costFlags, p.maxTime,
      p.maxTimeLag, p.removalFlags, p.searchFlags, p.sectorSize, p.hold, p.refineHold, p.keepAll,
      p.iterations, p.generations, p.acceptEquals, p.threads, d.refine, d.refineFlags);
  d.text = text;
  g_free(text);
  return d;
}

class FastRandom : public SearchStoreTest {
 protected:
  std::string Run(const Draw& d, int evaluation) {
    DestroyGrid();
    DestroyBioGeo();
    g_string_truncate(outLog, 0);
    GRand* rand = g_rand_new_with_seed(d.treeSeed);
    for (int t = 0; t < d.numTrees; t++) AddGeneratedTree(rand, d.numTerms[t]);
    g_rand_free(rand);
    actualGridSize = 1.0;
    actualFill = d.fill;
    gridMode = static_cast<guint16>(d.mode);
    params = d.p;
    params.evaluation = evaluation;
    MakeSearchGrid();
    SetConstrains(params.removalFlags & REMOVAL_OR_CONSTRAINED ? 1 : 0);
    g_random_set_seed(d.seed);
    progress.running = 1;
    SearchMain(&progress);
    if (d.refine) {
      // A simple refinement refines what it stores: on a plateau of free
      // removals it would walk through thousands; fusion grafts every pair.
      for (GList* t = trees; t; t = t->next) {
        Tree* tree = static_cast<Tree*>(t->data);
        const guint keep = d.refine == 2 ? 4 : 6;
        while (g_list_length(tree->recList) > keep) {
          GList* last = g_list_last(tree->recList);
          DestroySingleRec(static_cast<GPtrArray*>(last->data));
          tree->recList = g_list_delete_link(tree->recList, last);
        }
        tree->numRecs = g_list_length(tree->recList);
      }
      params.searchFlags = static_cast<guint16>(d.refineFlags | (d.refine == 2 ? SEARCH_FUSE : 0));
      if (d.refine == 1 && (params.removalCost == 0.0 || params.keepMargin > 0.0))
        params.refineHold = 0;
      // Other plateaus (removals as dear as a non-vicariance) hold tens of
      // thousands too: the bound on the buffer stops the walk at the same
      // store in both runs (a refinement runs on this thread).
      gsize bytes = 0;
      for (GList* t = trees; t; t = t->next)
        bytes = MAX(bytes, RecBytes(static_cast<Tree*>(t->data)->orRec));
      SetStoreLimit(bytes * 1000);
      RefineRecs(&progress);
      SetStoreLimit(0);
    }
    std::string outcome = SearchOutcome();
    // The bound's report, shown as an error.
    for (guint i = 0; i < HeadlessErrors()->len; i++)
      outcome += std::string("\nerror: ") + static_cast<const char*>(HeadlessErrors()->pdata[i]);
    HeadlessClearErrors();
    SetConstrains(0);
    return outcome;
  }
};

guint32 FromEnv(const char* name, guint32 fallback) {
  const char* value = getenv(name);
  return value && *value ? static_cast<guint32>(strtoul(value, nullptr, 10)) : fallback;
}

TEST_F(FastRandom, CheckedRunsAreThePlainOnes) {
  const guint32 first = FromEnv("NEF_FAST_RANDOM_FIRST", 0);
  const guint32 count = FromEnv("NEF_FAST_RANDOM_CASES", 300);
  // Cases that once failed run whatever the range: 17058 walked within its
  // margin for ever.
  std::vector<guint32> numbers;
  for (guint32 n = first; n < first + count; n++) numbers.push_back(n);
  for (guint32 n : {17058u})
    if (n < first || n >= first + count) numbers.push_back(n);
  guint32 clean = 0;
  for (guint32 n : numbers) {
    const Draw d = DrawCase(n);
    SCOPED_TRACE(d.text);
    if (getenv("NEF_FAST_RANDOM_VERBOSE")) std::fprintf(stderr, "%s\n", d.text.c_str());
    const std::string plain = Run(d, EVAL_PLAIN);
    const std::string checked = Run(d, EVAL_CHECK);
    ASSERT_EQ(plain, checked);
    clean++;
  }
  std::printf("%u cases (from %u on, and the pinned ones) ran clean\n", clean, first);
}

}  // namespace

// Gridded trees and exhaustive enumeration for the search tests.
#include "search_fixture.h"

#include <deque>
#include <set>

namespace {

// A removal state: per entry 0 kept, 1 removed, 2 partially removed at its parent.
using State = std::vector<char>;

// Turns a reconstruction into a State so that two can be compared with ==. Only REC_REMOVED and
// partialChild count, so reconstructions that differ in other flags or in cost still give the same
// state.
State StateOf(GPtrArray* reconstruction) {
  State state(reconstruction->len, 0);
  for (guint i = 0; i < reconstruction->len; i++) {
    Recons* entry = SearchEntry(reconstruction, i);
    if (entry->flags & REC_REMOVED) state[i] = 1;
    // The mark for a partial removal sits on the parent and names a node, not an index, so the
    // child's own entry is found by comparing nodes.
    if (entry->partialChild)
      for (guint k = 0; k < reconstruction->len; k++)
        if (SearchEntry(reconstruction, k)->node == entry->partialChild) state[k] = 2;
  }
  return state;
}

// Puts the state on the active copy and evaluates it in full.
void Evaluate(GPtrArray* work, const State& state, const std::vector<int>& parentIndex) {
  // Every entry is reset before any partial child is set, because the second loop writes to
  // parents: in a single loop a parent's reset could wipe the mark its child had just set.
  for (guint i = 0; i < work->len; i++) {
    SearchEntry(work, i)->flags = state[i] == 1 ? REC_REMOVED : 0;
    SearchEntry(work, i)->partialChild = nullptr;
  }
  for (guint i = 0; i < work->len; i++)
    if (state[i] == 2) SearchEntry(work, parentIndex[i])->partialChild = SearchEntry(work, i)->node;
  OptimizeAll(work);
}

}  // namespace

Tree* AddSearchTree(const char* shape, const std::map<std::string, SearchCells>& records) {
  return BuildTree(shape, [&records](GNode* terminal) {
    gridfix::DateAsLiving(terminal);
    auto found = records.find(NodeOf(terminal)->name);
    // Squares count from the north-west corner: column 2, row 3 gives longitude -177.5 and
    // latitude 86.5. A terminal missing from the map is dated but gets no record.
    if (found != records.end())
      for (auto [col, row] : found->second) AddGeoRef(-180.0 + col + 0.5, 89.5 - row, terminal);
  });
}

void MakeSearchGrid() { CreateGrid(); }

namespace {

// A random binary tree over the parts: two joined at a time, at random.
std::string JoinAtRandom(GRand* rand, std::vector<std::string> parts) {
  // Each pass takes one part out and wraps it with another, so n parts need n - 1 joins. With t0,
  // t1, t2, drawing i = 1 and then j = 1 leaves t0 and (t1,t2). The list must not be empty at the
  // start.
  while (parts.size() > 1) {
    int i = g_rand_int_range(rand, 0, static_cast<gint32>(parts.size()));
    std::string first = parts[i];
    parts.erase(parts.begin() + i);
    // Drawn after the erase, so the index fits the shortened list and cannot pick the same part
    // again.
    int j = g_rand_int_range(rand, 0, static_cast<gint32>(parts.size()));
    parts[j] = "(" + first + "," + parts[j] + ")";
  }
  return parts[0];
}

// Terminals t0, t1, ... joined at random; one in skipOneIn has no records,
// the others get theirs from draw(rand, cells), all from seed's draws.
template <typename Draw>
Tree* AddGeneratedSearchTree(int numTerms, guint32 seed, int skipOneIn, Draw draw) {
  // A generator of its own keeps the tree a function of the arguments alone, whatever a test does
  // with the global random seed.
  GRand* rand = g_rand_new_with_seed(seed);
  std::vector<std::string> parts;
  std::map<std::string, SearchCells> records;
  for (int k = 0; k < numTerms; k++) {
    std::string name = "t" + std::to_string(k);
    parts.push_back(name);
    // The name is already in parts, so a terminal skipped here still stands in the tree, without
    // records.
    if (g_rand_int_range(rand, 0, skipOneIn) == 0) continue;
    draw(rand, records[name]);
  }
  // The shape comes from the same generator after the records, so a change in the number of draws
  // above changes the shape too.
  const std::string newick = JoinAtRandom(rand, parts);
  g_rand_free(rand);
  return AddSearchTree(newick.c_str(), records);
}

}  // namespace

Tree* AddRandomSearchTree(int numTerms, guint32 seed) {
  return AddGeneratedSearchTree(numTerms, seed, 6, [](GRand* rand, SearchCells& cells) {
    // The upper bound is exclusive: one or two records, which may fall on the same square.
    int count = g_rand_int_range(rand, 1, 3);
    for (int r = 0; r < count; r++)
      cells.push_back({g_rand_int_range(rand, 0, 3), g_rand_int_range(rand, 0, 3)});
  });
}

Tree* AddSpreadSearchTree(int numTerms, guint32 seed) {
  Tree* tree = AddGeneratedSearchTree(numTerms, seed, 10, [](GRand* rand, SearchCells& cells) {
    const int col = g_rand_int_range(rand, 0, 14), row = g_rand_int_range(rand, 0, 14);
    const int spread = g_rand_int_range(rand, 0, 8) == 0 ? 6 : 1;
    const int count = g_rand_int_range(rand, 1, 5);
    for (int r = 0; r < count; r++)
      cells.push_back({CLAMP(col + g_rand_int_range(rand, -spread, spread + 1), 0, 13),
                       CLAMP(row + g_rand_int_range(rand, -spread, spread + 1), 0, 13)});
  });
  // Runs backwards so that children have their final ages before their parent reads them; this
  // relies on parents standing before their children in nodes.
  for (guint i = tree->nodes->len; i-- > 0;) {
    GNode* g = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    if (!g->children) continue;
    int age = 0;
    for (GNode* c = g->children; c; c = c->next) age = MAX(age, NodeOf(c)->age);
    // A parent is 1 to 4 older than its oldest child. With i = 2, seed = 5 and children aged 0,
    // 15843 % 4 is 3 and the age becomes 4.
    NodeOf(g)->age = age + 1 + static_cast<int>((i * 7919u + seed) % 4);
  }
  return tree;
}

std::string TreeOutcome(Tree* tree) {
  std::ostringstream out;
  // Every bit of every double: the claim is that they are the same doubles.
  out << std::hexfloat;
  out << "best " << tree->bestScore << " worst " << tree->worstScore << "\n";
  for (guint i = 0; i < tree->nodes->len; i++)
    out << NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)))->bremer << " ";
  out << "\n";
  for (GList* l = tree->recList; l; l = l->next) {
    GPtrArray* rec = static_cast<GPtrArray*>(l->data);
    for (guint i = 0; i < rec->len; i++) {
      const Recons* e = SearchEntry(rec, i);
      // Ids stand in for pointers, which differ between runs; a null link prints as -1.
      auto id = [](const Node* n) { return n ? n->id : -1; };
      out << id(e->node) << ":" << e->flags << "," << e->cost << "," << e->numVic << ","
          << e->numRemoved << "," << e->numNoVic << "," << e->numFilled << "," << e->numObs << ","
          << e->numChildrenWithData << "," << e->overlap << "," << e->timeLag << ","
          << e->youngest << "," << id(e->left) << "," << id(e->right) << ","
          << id(e->partialChild) << ",";
      for (int w = 0; w < maxNumFields; w++) out << e->obs[w] << "." << e->filled[w] << ".";
      out << ";";
    }
    out << "\n";
  }
  return out.str();
}

std::string SearchOutcome() {
  std::string out = std::string(outLog->str) + "\n";
  for (GList* t = trees; t; t = t->next) out += TreeOutcome(static_cast<Tree*>(t->data));
  return out;
}

double ScratchCost(GPtrArray* reconstruction) {
  Tree* tree = SearchEntry(reconstruction, 0)->node->tree;
  GPtrArray* copy = CreateRecArrayCopy(reconstruction);
  SetRec(copy);
  OptimizeAll(copy);
  double cost = SearchCost(copy);
  DestroySingleRec(copy);
  // The nodes must not be left on the destroyed copy, so the OR reconstruction is made active
  // again, whichever one was active before the call.
  SetRec(tree->orRec);
  return cost;
}

// A breadth-first walk over removal states, starting with nothing removed. The number of states
// can grow as 3 to the power n - 1, so this suits small trees only.
double EnumeratedOptimum(Tree* tree, bool changeNodeMoves) {
  GPtrArray* work = CreateRecArrayCopy(tree->orRec);
  SetRec(work);
  const guint n = work->len;
  std::vector<int> parentIndex(n, -1);
  for (guint i = 0; i < n; i++) {
    GNode* parent = SearchEntry(work, i)->node->gnode->parent;
    for (guint k = 0; k < n && parent; k++)
      if (SearchEntry(work, k)->node->gnode == parent) parentIndex[i] = k;
  }
  const bool partialOn = params.removalFlags & REMOVAL_PARTIAL;
  std::set<State> seen;
  std::deque<State> queue;
  State start(n, 0);
  seen.insert(start);
  queue.push_back(start);
  double best = G_MAXDOUBLE;
  while (!queue.empty()) {
    State state = queue.front();
    queue.pop_front();
    // Must come before the moves are listed: the tests below read numFilled and
    // numChildrenWithData as they stand in this state.
    Evaluate(work, state, parentIndex);
    best = MIN(best, SearchCost(work));
    std::vector<State> next;
    for (guint i = 1; i < n; i++) {
      Recons* entry = SearchEntry(work, i);
      Recons* parent = SearchEntry(work, parentIndex[i]);
      if (entry->numFilled == 0) continue;
      State s = state;
      if (state[i] != 0) {
        s[i] = 0;
        next.push_back(s);
        // Without changeNodeMoves a partial removal reaches a full one only by way of the kept
        // state, whose own conditions must then allow it.
        if (state[i] == 2 && changeNodeMoves) {
          s[i] = 1;
          next.push_back(s);
        }
        continue;
      }
      // A move is allowed when the node and its parent keep enough counting
      // children for the parent's distribution to stay defined.
      bool internal = entry->node->gnode->children != nullptr;
      if (parent->flags & REC_REMOVED || parent->numChildrenWithData < 2) continue;
      if (internal && entry->numChildrenWithData < 2) continue;
      if (parent->partialChild && parent->numChildrenWithData == 2) continue;
      s[i] = 1;
      next.push_back(s);
      if (partialOn) {
        s = state;
        // A parent holds a single partialChild, so a sibling already partially removed goes back
        // to kept: if 3 and 4 are siblings and 3 is partial, choosing 4 gives 3 = 0 and 4 = 2.
        for (guint k = 1; k < n; k++)
          if (parentIndex[k] == parentIndex[i] && s[k] == 2) s[k] = 0;
        s[i] = 2;
        next.push_back(s);
      }
    }
    // States are marked as seen when queued, not when evaluated, so each is evaluated once and the
    // walk ends.
    for (State& s : next)
      if (seen.insert(s).second) queue.push_back(s);
  }
  DestroySingleRec(work);
  SetRec(tree->orRec);
  return best;
}

std::string BufferFaults(Tree* tree) {
  std::string faults;
  if (!tree->recList) return faults;
  double best = GetBestScore(tree->recList);
  std::vector<State> states;
  for (GList* l = tree->recList; l; l = l->next) {
    GPtrArray* rec = static_cast<GPtrArray*>(l->data);
    State state = StateOf(rec);
    for (const State& other : states)
      if (other == state) faults += "duplicate reconstruction; ";
    states.push_back(state);
    if (SearchCost(rec) > best + params.keepMargin) faults += "one worse than the best; ";
    // ScratchCost leaves the OR reconstruction active, so a test of which one a search left active
    // has to come before this function.
    double fresh = ScratchCost(rec);
    // Compared exactly, with no tolerance: a stored cost that drifted by its last bit counts as a
    // fault.
    if (fresh != SearchCost(rec))
      faults += "stored cost " + std::to_string(SearchCost(rec)) + " evaluates to " +
                std::to_string(fresh) + "; ";
  }
  return faults;
}

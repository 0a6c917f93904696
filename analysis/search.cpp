// Heuristic search: the single-node moves, the local search over them, the
// reconstruction buffer and the per-tree driver. Annealing is in anneal.cpp,
// refinement and fusion in refine.cpp, the cost itself in cost.cpp.
#include "analysis/search.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

thread_local GPtrArray* tmpNodeArray = nullptr;
#ifdef NEF_SEARCH_COUNTERS
thread_local guint64 searchTrials = 0, searchPasses = 0, searchEvaluations = 0, searchChainNodes = 0,
                      searchCountedNodes = 0, searchHeldTrials = 0;
#endif

static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

static inline Recons* ParentEntry(GNode* gnode) { return NodeOf(gnode->parent)->rec; }

int IsRemovalSecure(Node* node) {
  g_return_val_if_fail(node != nullptr, 0);
  GNode* gnode = node->gnode;
  if (!gnode->parent) return 0;
  const Recons* entry = node->rec;
  const Recons* parent = ParentEntry(gnode);
  if (entry->numFilled == 0) return 0;
  if (entry->flags & REC_REMOVED) return 0;
  if (parent->flags & REC_REMOVED) return 0;
  if (parent->numChildrenWithData < 2) return 0;
  if (gnode->children && entry->numChildrenWithData < 2) return 0;
  if (parent->partialChild == node) return 0;
  if (parent->partialChild && parent->numChildrenWithData == 2) return 0;
  return 1;
}

void SetNodeAsRemoved(GNode* gnode) {
  g_return_if_fail(gnode != nullptr);
  NodeOf(gnode)->rec->flags |= REC_REMOVED;
  IncrementalDownPass(gnode);
}

void SetNodeAsPartialRemov(GNode* gnode) {
  g_return_if_fail(gnode != nullptr);
  if (!(params.removalFlags & REMOVAL_PARTIAL) || !gnode->parent) return;
  ParentEntry(gnode)->partialChild = NodeOf(gnode);
  IncrementalDownPass(gnode);
}

int ChangeNode(GNode* gnode) {
  g_return_val_if_fail(gnode != nullptr, 0);
  if (!gnode->parent) return 0;
  Node* node = NodeOf(gnode);
  Recons* parent = ParentEntry(gnode);
  gboolean partialOn = (params.removalFlags & REMOVAL_PARTIAL) != 0;
  if (node->rec->flags & REC_REMOVED) {
    node->rec->flags &= ~REC_REMOVED;
    IncrementalDownPass(gnode);
    return 1;
  }
  if (partialOn && parent->partialChild == node) {
    parent->partialChild = nullptr;
    SetNodeAsRemoved(gnode);
    return 1;
  }
  if (!IsRemovalSecure(node)) return 0;
  if (!partialOn || !(parent->flags & REC_VICARIANCE))
    SetNodeAsRemoved(gnode);
  else
    SetNodeAsPartialRemov(gnode);
  return 1;
}

int AreRecsEqual(const Recons* first, const Recons* second) {
  g_return_val_if_fail(first != nullptr && second != nullptr, 0);
  if (first->node != second->node) return 0;
  if (!first->node->gnode->children) return first->flags == second->flags;
  if (first->cost != second->cost || first->flags != second->flags) return 0;
  if (first->numVic != second->numVic || first->numRemoved != second->numRemoved ||
      first->numChildrenWithData != second->numChildrenWithData)
    return 0;
  if ((first->flags & REC_VICARIANCE) &&
      (first->left != second->left || first->right != second->right ||
       first->partialChild != second->partialChild || first->overlap != second->overlap))
    return 0;
  if (first->numFilled != second->numFilled || first->numObs != second->numObs) return 0;
  if ((params.costFlags & COST_USE_TIME) &&
      (first->timeLag != second->timeLag || first->youngest != second->youngest))
    return 0;
  if (!BitFieldEqual(first->obs, second->obs)) return 0;
  return BitFieldEqual(first->filled, second->filled);
}

static bool SameEntries(GPtrArray* reconstruction, GPtrArray* other) {
  if (other->len != reconstruction->len) return false;
  guint i = 0;
  while (i < reconstruction->len && AreRecsEqual(RecEntry(reconstruction, i), RecEntry(other, i)))
    i++;
  return i == reconstruction->len;
}

int CompareRec(GPtrArray* reconstruction, GList* list) {
  g_return_val_if_fail(reconstruction != nullptr, 0);
  for (GList* l = list; l; l = l->next)
    if (SameEntries(reconstruction, static_cast<GPtrArray*>(l->data))) return 1;
  return 0;
}

double CheckReconstruction(GList* list, GPtrArray* reconstruction) {
  g_return_val_if_fail(reconstruction != nullptr, -1.0);
  if (!list) return -1.0;
  return RootCost(reconstruction) - GetBestScore(list);
}

int AddReconstruction(GList** listRef, GPtrArray* reconstruction, int check, int copy) {
  g_return_val_if_fail(listRef != nullptr && reconstruction != nullptr, 0);
  gboolean better = FALSE;
  if (check && *listRef) {
    double d = CheckReconstruction(*listRef, reconstruction);
    if (d > params.keepMargin) return 0;
    if (d < params.keepMargin) better = TRUE;
  }
  if (!better && CompareRec(reconstruction, *listRef)) return 0;
  GPtrArray* stored = copy ? CreateRecArrayCopy(reconstruction) : reconstruction;
  *listRef = g_list_append(*listRef, stored);
  if (better) FilterRecList(listRef, -1.0, params.keepMargin);
  return 1;
}

static std::atomic<gsize> storeLimit{0};
static std::atomic<bool> storeBoundPassed{false};
static thread_local int workerStoreCopies = 0;

void SetStoreLimit(gsize bytes) { storeLimit = bytes; }

gsize GetStoreLimit() {
  const gsize set = storeLimit;
  if (set) return set;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // Unknown memory: a bound that a 32-bit count of small trees never reaches.
  if (pages <= 0 || pageSize <= 0) return G_MAXSIZE / 4;
  return static_cast<gsize>(pages) * static_cast<gsize>(pageSize) / 4;
}

gsize RecBytes(const GPtrArray* reconstruction) {
  g_return_val_if_fail(reconstruction != nullptr, 0);
  // Each block also costs the allocator a header of about two words.
  constexpr gsize kBlockCost = 2 * sizeof(gpointer);
  const gsize entry = sizeof(gpointer) + sizeof(Recons) + kBlockCost +
                      2 * (static_cast<gsize>(maxFieldSize) + kBlockCost);
  return sizeof(GPtrArray) + kBlockCost + reconstruction->len * entry;
}

void SetWorkerStoreCopies(int copies) { workerStoreCopies = copies; }

bool CheckStoreBound(gsize count, const GPtrArray* sample, Progress* progress, int copies) {
  g_return_val_if_fail(sample != nullptr && progress != nullptr, false);
  if (workerStoreCopies == 0) progress->stored = static_cast<gint32>(MIN(count, gsize(G_MAXINT32)));
  if (copies <= 0) copies = workerStoreCopies > 0 ? workerStoreCopies : 1;
  const gsize bytes = RecBytes(sample);
  if (count == 0 || bytes == 0 || count <= GetStoreLimit() / bytes / static_cast<gsize>(copies))
    return false;
  storeBoundPassed = true;
  progress->running = 0;
  return true;
}

bool ReportStoreBound(const Tree* tree, long index) {
  if (!storeBoundPassed.exchange(false)) return false;
  gchar* text = g_strdup_printf(
      "The stored reconstructions of tree %ld (%s) reached the memory set aside for them "
      "(%.0f MB): the run was stopped, keeping the %ld stored.",
      index, tree->name, GetStoreLimit() / 1048576.0,
      static_cast<long>(g_list_length(tree->recList)));
  g_string_append_printf(outLog, "\n\n%s", text);
  errorMessage = text;
  OnError();
  return true;
}

void SetConstrains(int on) {
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    for (guint i = 0; i < tree->nodes->len; i++)
      NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)))->orConstrained = 0;
    if (on != 1 || !tree->orRec) continue;
    for (guint i = 0; i < tree->orRec->len; i++) {
      Recons* entry = static_cast<Recons*>(g_ptr_array_index(tree->orRec, i));
      if (entry->flags & REC_VICARIANCE) entry->node->orConstrained = 1;
    }
  }
}

// The kinds of trial move NodeRemoval tries on a candidate.
enum Move { MOVE_UNDO, MOVE_REMOVE, MOVE_PARTIAL };

// Puts a move in place on a node whose entry and parent are in their saved state.
static void ApplyMove(GNode* gnode, Move move) {
  Node* node = NodeOf(gnode);
  Recons* parent = ParentEntry(gnode);
  switch (move) {
    case MOVE_UNDO:
      if (node->rec->flags & REC_REMOVED)
        node->rec->flags &= ~REC_REMOVED;
      else
        parent->partialChild = nullptr;
      break;
    case MOVE_REMOVE:
      node->rec->flags |= REC_REMOVED;
      break;
    case MOVE_PARTIAL:
      parent->partialChild = node;
      break;
  }
}

// The node's flags and its parent's partial child as a move leaves them.
static void MoveState(Node* node, Move move, guint16& flags, Node*& partialChild) {
  switch (move) {
    case MOVE_UNDO:
      if (flags & REC_REMOVED)
        flags &= ~REC_REMOVED;
      else
        partialChild = nullptr;
      break;
    case MOVE_REMOVE:
      flags |= REC_REMOVED;
      break;
    case MOVE_PARTIAL:
      partialChild = node;
      break;
  }
}

// The fast search defers the copies a store makes of the working
// reconstruction: most improvements are followed by another, whose store
// drops the earlier ones from the buffer before anyone saw them. The last
// store is the working reconstruction itself, pending. An earlier one that a
// move leaves in the buffer is filled in only with the entries the moves
// change, each saved before its first change; the rest, still equal to the
// working entries, are copied when the local search ends.
struct DeferredStore {
  bool pending = false;  // the working reconstruction is the buffer's last element
  double cost = 0.0;
  struct Partial {
    GPtrArray* stored;         // in the buffer; an empty slot equals the working entry
    std::vector<guint> saved;  // its filled slots
  };
  std::vector<Partial> partial;
  std::unordered_map<const Recons*, guint> slotOf;  // the working entries' slots
};

static DeferredStore::Partial* FindPartial(DeferredStore& d, GPtrArray* stored) {
  for (DeferredStore::Partial& p : d.partial)
    if (p.stored == stored) return &p;
  return nullptr;
}

static void DropStored(DeferredStore& d, GPtrArray* stored) {
  if (DeferredStore::Partial* p = FindPartial(d, stored)) {
    *p = std::move(d.partial.back());
    d.partial.pop_back();
  }
  DestroySingleRec(stored);
}

// The pending store becomes a buffer element of its own, holding the root
// entry (its cost) until moves change more.
static void KeepPending(DeferredStore& d, GList** storeRef, GPtrArray* reconstruction) {
  if (!d.pending) return;
  d.pending = false;
  if (d.slotOf.empty())
    for (guint i = 0; i < reconstruction->len; i++) d.slotOf[RecEntry(reconstruction, i)] = i;
  GPtrArray* stored = g_ptr_array_sized_new(reconstruction->len);
  g_ptr_array_set_size(stored, reconstruction->len);
  stored->pdata[0] = DuplicateRecons(RecEntry(reconstruction, 0));
  d.partial.push_back({stored, {0}});
  *storeRef = g_list_append(*storeRef, stored);
}

// A move changes entries on the path from its node to the root only.
static void SaveBeforeMove(DeferredStore& d, GNode* gnode) {
  if (d.partial.empty()) return;
  for (GNode* g = gnode; g; g = g->parent) {
    const Recons* entry = NodeOf(g)->rec;
    const guint slot = d.slotOf.at(entry);
    for (DeferredStore::Partial& p : d.partial) {
      if (p.stored->pdata[slot]) continue;
      p.stored->pdata[slot] = DuplicateRecons(entry);
      p.saved.push_back(slot);
    }
  }
}

static thread_local const std::atomic<double>* refusedAbove = nullptr;

void SetRefusedAbove(const std::atomic<double>* best) { refusedAbove = best; }

// The test AddReconstruction makes, against a best that can only be lower then.
static bool Refused(double cost) {
  return refusedAbove && cost - refusedAbove->load(std::memory_order_relaxed) > params.keepMargin;
}

// The end of the local search: the pending store is copied, the others filled
// in. A refused one is dropped instead: nothing reads a local search's stores
// after it but the caller, and whole copies are most of a worker's memory
// traffic.
static void FinishStores(DeferredStore& d, GList** storeRef, GPtrArray* reconstruction) {
  if (d.pending && !Refused(d.cost))
    *storeRef = g_list_append(*storeRef, CreateRecArrayCopy(reconstruction));
  d.pending = false;
  std::vector<GPtrArray*> filled;
  for (DeferredStore::Partial& p : d.partial) {
    if (Refused(RootCost(p.stored))) {
      *storeRef = g_list_remove(*storeRef, p.stored);
      DestroySingleRec(p.stored);
      continue;
    }
    filled.push_back(p.stored);
  }
  FillRecArrayCopies(reconstruction, filled.data(), filled.size());
  d.partial.clear();
}

// Before the move of gnode to cost newCost: the pending store is kept,
// unless the store after the move is a new best that filters it away.
static void BeforeMove(DeferredStore& d, GList** storeRef, GPtrArray* reconstruction,
                       double newCost, GNode* gnode) {
  if (d.pending) {
    double listBest = *storeRef ? MIN(d.cost, GetBestScore(*storeRef)) : d.cost;
    const bool better = newCost - listBest < params.keepMargin;
    if (better && d.cost > MIN(listBest, newCost) + params.keepMargin)
      d.pending = false;
    else
      KeepPending(d, storeRef, reconstruction);
  }
  SaveBeforeMove(d, gnode);
}

// CompareRec over the buffer, a partial store compared on its filled slots.
static bool InBuffer(DeferredStore& d, GPtrArray* reconstruction, GList* list) {
  for (GList* l = list; l; l = l->next) {
    GPtrArray* stored = static_cast<GPtrArray*>(l->data);
    const DeferredStore::Partial* p = FindPartial(d, stored);
    if (!p) {
      if (SameEntries(reconstruction, stored)) return true;
      continue;
    }
    bool same = true;
    for (guint slot : p->saved)
      if (!AreRecsEqual(RecEntry(reconstruction, slot), RecEntry(stored, slot))) {
        same = false;
        break;
      }
    if (same) return true;
  }
  return false;
}

// AddReconstruction(storeRef, reconstruction, 1, 1) with the copy left pending.
static int StoreDeferred(DeferredStore& d, GList** storeRef, GPtrArray* reconstruction) {
  const double cost = RootCost(reconstruction);
  gboolean better = FALSE;
  if (*storeRef) {
    double diff = CheckReconstruction(*storeRef, reconstruction);
    if (diff > params.keepMargin) return 0;
    if (diff < params.keepMargin) better = TRUE;
  }
  if (!better && InBuffer(d, reconstruction, *storeRef)) return 0;
  if (better) {
    // As FilterRecList with the new one counted.
    const double best = *storeRef ? MIN(cost, GetBestScore(*storeRef)) : cost;
    for (GList* l = *storeRef; l;) {
      GList* next = l->next;
      GPtrArray* stored = static_cast<GPtrArray*>(l->data);
      if (RootCost(stored) > best + params.keepMargin) {
        DropStored(d, stored);
        *storeRef = g_list_delete_link(*storeRef, l);
      }
      l = next;
    }
  }
  d.pending = true;
  d.cost = cost;
  return 1;
}

// The partial pair in an order drawn at each visit.
static int DrawPartialOrder(Move trials[2]) {
  if (RandomIntRange(0, 100) >= 50) {
    trials[0] = MOVE_PARTIAL;
    trials[1] = MOVE_REMOVE;
  } else {
    trials[0] = MOVE_REMOVE;
    trials[1] = MOVE_PARTIAL;
  }
  return 2;
}

// The moves to try on a candidate, in order; 0 for none.
static int ListTrials(GNode* gnode, gboolean flip, gboolean partialOn, Move trials[2], bool& drawn) {
  drawn = false;
  if (!gnode->parent) return 0;
  Node* node = NodeOf(gnode);
  if (node->rec->numFilled == 0) return 0;
  if (flip && ((node->rec->flags & REC_REMOVED) || ParentEntry(gnode)->partialChild == node)) {
    trials[0] = MOVE_UNDO;
    return 1;
  }
  if (!IsRemovalSecure(node)) return 0;
  if (!partialOn) {
    trials[0] = MOVE_REMOVE;
    return 1;
  }
  drawn = true;
  return DrawPartialOrder(trials);
}

// Candidates a local search visits between two pumps of the GUI, besides
// the pump of each round: a round over a big tree takes seconds, and a stop
// must not wait for it.
constexpr guint kCandidatesPerPump = 256;

// The checked evaluation of the trials of a candidate the fast search passed
// over from its kept trials alone, and of the pass taking them back.
static void CheckPassedOver(EvaluationCheck* check, TrialScratch* scratch, GNode* gnode, int place,
                            double best, bool chosen) {
  int kinds[2];
  bool drawn = false, held = false;
  const int numTrials = ListedTrials(scratch, place, kinds, &drawn, &held);
  for (int k = 0; k < numTrials; k++) {
    guint16 flags;
    Node* partialChild;
    Node* node = ListedState(scratch, place, &flags, &partialChild);
    MoveState(node, static_cast<Move>(kinds[k]), flags, partialChild);
    CheckSkippedTrial(check, gnode, kinds[k], flags, partialChild, best, chosen);
  }
  if (numTrials > 0) CheckRestore(check, gnode);
}

double NodeRemoval(Tree* tree, GPtrArray* reconstruction, GPtrArray* candidates, int holdLimit,
                   GList** storeRef, guint16 strategy, Progress* progress) {
  g_return_val_if_fail(tree != nullptr && reconstruction != nullptr && candidates != nullptr, 0.0);
  const gboolean hill = (strategy & SEARCH_HILL) != 0;
  const gboolean flip = (strategy & SEARCH_FLIP) != 0;
  const gboolean partialOn = (params.removalFlags & REMOVAL_PARTIAL) != 0;
  int holdCount = storeRef ? 0 : holdLimit;
  const guint fullLength = candidates->len;
  guint active = fullLength;
  gboolean shuffle = TRUE;
  double best = RootCost(reconstruction);
  // The cost the walk across equal moves started from: the moves are judged
  // against it, not against the walk's current cost. Each equal move may
  // climb by up to the margin, and judged from where it stands, a walk whose
  // stores the buffer refuses (so that the hold never fills) would climb and
  // come back down for ever, every step down counted as an improvement.
  // Kept within the margin of its start, and improving only below it, the
  // walk ends. With no margin an equal move keeps the cost, so this is the
  // current cost.
  double plateau = best;
  gboolean moved = TRUE;
  // The fast trials leave the reconstruction as it is, so no pass takes them back.
  const bool fast = params.evaluation != EVAL_PLAIN;
  std::unique_ptr<TrialScratch, void (*)(TrialScratch*)> scratch(
      fast ? CreateTrialScratch() : nullptr, DestroyTrialScratch);
  // Over the whole tree, each candidate's trials are kept by its place.
  const bool indexed = fast && fullLength > 0 && fullLength == tree->nodes->len;
  std::vector<int> places(indexed ? fullLength : 0);
  if (indexed) IndexTrialCandidates(scratch.get(), candidates, places.data());
  std::unique_ptr<EvaluationCheck, void (*)(EvaluationCheck*)> check(
      fast ? CreateEvaluationCheck(tree, reconstruction) : nullptr, DestroyEvaluationCheck);
  DeferredStore deferred;
  guint sincePump = 0;
  auto stopped = [progress] { return progress && !progress->running; };

  while (moved && !stopped()) {
    moved = FALSE;
    // Keeps the windows alive through long passes on big trees.
    PumpOnMainThread();
    if (shuffle) ShufflePtrArrayWith(candidates, indexed ? places.data() : nullptr);
    best = plateau;
    GNode* chosen = nullptr;
    guint chosenIndex = 0;
    Move chosenMove = MOVE_REMOVE;
    double chosenCost = best;
    gboolean equal = FALSE, inPlace = FALSE;
    bool cut = false;

    for (guint i = 0; i < active && !inPlace; i++) {
      // Between candidates every trial is taken back: a stop leaves the
      // moves made so far, and no move half made.
      if (progress && ++sincePump == kCandidatesPerPump) {
        sincePump = 0;
        PumpOnMainThread();
      }
      if (stopped()) {
        cut = true;
        break;
      }
      GNode* gnode = static_cast<GNode*>(g_ptr_array_index(candidates, i));
      Move trials[2];
      int numTrials = -1;
      bool drawn = false;
      bool held = false;
      if (indexed) {
        // The candidates come in a shuffled order, each from a cold part of
        // memory: their kept trials are asked for a few candidates ahead.
        if (i + 8 < active) PrefetchTrials(scratch.get(), places[i + 8], false);
        if (i + 4 < active) PrefetchTrials(scratch.get(), places[i + 4], true);
        const guint next = VisitQuickHeld(scratch.get(), places.data(), i, active, chosen != nullptr);
        if (check)
          for (guint j = i; j < next; j++)
            CheckPassedOver(check.get(), scratch.get(), static_cast<GNode*>(candidates->pdata[j]),
                            places[j], best, chosen != nullptr);
        if (next != i) {
          i = next - 1;
          continue;
        }
        int kinds[2];
        numTrials = ListedTrials(scratch.get(), places[i], kinds, &drawn, &held);
        if (numTrials == 0) continue;
        if (numTrials > 0 && drawn)
          DrawPartialOrder(trials);
        else
          for (int k = 0; k < numTrials; k++) trials[k] = static_cast<Move>(kinds[k]);
      }
      const bool listed = numTrials > 0;
      if (!listed) {
        numTrials = ListTrials(gnode, flip, partialOn, trials, drawn);
        if (numTrials == 0) {
          if (indexed) NoteTrials(scratch.get(), places[i], gnode, 0, nullptr, false);
          continue;
        }
      }
      // The plain trials change the reconstruction: each starts from this state.
      Recons* entry = fast ? nullptr : NodeOf(gnode)->rec;
      Recons* parent = fast ? nullptr : ParentEntry(gnode);
      const guint16 savedFlags = fast ? 0 : entry->flags;
      Node* const savedPartial = fast ? nullptr : parent->partialChild;

      for (int k = 0; k < numTrials; k++) {
        NEF_SEARCH_COUNT(searchTrials);
        NEF_SEARCH_COUNT(searchPasses);
        double cost;
        if (held && !check) {
          NEF_SEARCH_COUNT(searchHeldTrials);
          cost = HeldTrialCost(scratch.get(), places[i], trials[k]);
        } else if (fast) {
          guint16 flags;
          Node* partialChild;
          Node* node;
          if (listed) {
            node = ListedState(scratch.get(), places[i], &flags, &partialChild);
          } else {
            node = NodeOf(gnode);
            flags = node->rec->flags;
            partialChild = ParentEntry(gnode)->partialChild;
          }
          MoveState(node, trials[k], flags, partialChild);
          if (held) {
            NEF_SEARCH_COUNT(searchHeldTrials);
            cost = HeldTrialCost(scratch.get(), places[i], trials[k]);
          } else {
            cost = TrialMoveCost(scratch.get(), gnode, trials[k], flags, partialChild,
                                 indexed ? places[i] : -1);
          }
          if (check) CheckTrial(check.get(), gnode, trials[k], flags, partialChild, cost, best);
        } else {
          // Each trial starts from the saved state; one pass re-evaluates the path.
          entry->flags = savedFlags;
          parent->partialChild = savedPartial;
          ApplyMove(gnode, trials[k]);
          cost = IncrementalDownPass(gnode);
        }
        if (cost < best) {
          chosen = gnode;
          chosenIndex = i;
          chosenMove = trials[k];
          chosenCost = cost;
          equal = FALSE;
          best = cost;
          if (hill) {
            inPlace = TRUE;
            break;
          }
        } else if (WithinKeepMargin(cost, best) && !chosen) {
          chosen = gnode;
          chosenIndex = i;
          chosenMove = trials[k];
          chosenCost = cost;
          equal = TRUE;
        }
      }
      if (inPlace) {
        if (fast) {
          guint16 flags = NodeOf(gnode)->rec->flags;
          Node* partialChild = ParentEntry(gnode)->partialChild;
          MoveState(NodeOf(gnode), chosenMove, flags, partialChild);
          if (storeRef) BeforeMove(deferred, storeRef, reconstruction, chosenCost, gnode);
          const double applied = ApplyTrialMove(scratch.get(), gnode, flags, partialChild);
          if (check) CheckApplied(check.get(), gnode, chosenMove, chosenCost, applied);
        }
        break;
      }
      if (fast) {
        // What the pass taking the trial back would feed.
        if (check) CheckRestore(check.get(), gnode);
        if (!indexed) {
          RestoreTrialFeed(scratch.get(), gnode);
          continue;
        }
        RestoreHeldFeed(scratch.get(), places[i]);
        if (!held) {
          int kinds[2] = {trials[0], numTrials > 1 ? trials[1] : trials[0]};
          NoteTrials(scratch.get(), places[i], gnode, numTrials, kinds, drawn);
        }
        continue;
      }
      entry->flags = savedFlags;
      parent->partialChild = savedPartial;
      NEF_SEARCH_COUNT(searchPasses);
      IncrementalDownPass(gnode);
    }

    if (cut) break;
    if (!chosen) break;
    if (equal && holdCount >= holdLimit) break;
    if (!inPlace) {
      NEF_SEARCH_COUNT(searchPasses);
      if (fast) {
        guint16 flags = NodeOf(chosen)->rec->flags;
        Node* partialChild = ParentEntry(chosen)->partialChild;
        MoveState(NodeOf(chosen), chosenMove, flags, partialChild);
        if (storeRef) BeforeMove(deferred, storeRef, reconstruction, chosenCost, chosen);
        best = ApplyTrialMove(scratch.get(), chosen, flags, partialChild);
        if (check) CheckApplied(check.get(), chosen, chosenMove, chosenCost, best);
      } else {
        ApplyMove(chosen, chosenMove);
        best = IncrementalDownPass(chosen);
      }
    }
    if (equal) {
      // Each node moves at most once on a plateau: it leaves the active part.
      const int chosenPlace = indexed ? places[chosenIndex] : 0;
      for (guint j = chosenIndex; j + 1 < active; j++) {
        candidates->pdata[j] = candidates->pdata[j + 1];
        if (indexed) places[j] = places[j + 1];
      }
      candidates->pdata[active - 1] = chosen;
      if (indexed) places[active - 1] = chosenPlace;
      active--;
      shuffle = FALSE;
    } else {
      active = fullLength;
      shuffle = TRUE;
      holdCount = storeRef ? 0 : holdLimit;
      plateau = RootCost(reconstruction);
    }
    if (storeRef && (fast ? StoreDeferred(deferred, storeRef, reconstruction)
                          : AddReconstruction(storeRef, reconstruction, 1, 1))) {
      holdCount++;
      // The pending store is not in the list yet.
      if (progress)
        CheckStoreBound(g_list_length(*storeRef) + (deferred.pending ? 1 : 0), reconstruction,
                        progress);
    }
    moved = TRUE;
  }
  if (fast) FinishTrials(scratch.get());
  if (check) CheckFinish(check.get());
  if (storeRef) FinishStores(deferred, storeRef, reconstruction);
  // best is the pass's bar, which a trial may have lowered without its move
  // being made.
  return RootCost(reconstruction);
}

// Runs the sector step of one iteration on the working copy.
static void SearchSectors(Tree* tree, GPtrArray* work, GPtrArray* sectorArray, Progress* progress) {
  const gboolean startOnly = (params.searchFlags & SEARCH_START_SECTOR) != 0;
  // The start sector is always searched by simple hill climbing.
  const guint16 strategy = startOnly ? HillClimbing(params.searchFlags) : params.searchFlags;
  const int limit = 2 * static_cast<int>(tree->nodes->len);
  for (int k = 0; k < limit && progress->running; k += params.sectorSize) {
    ShufflePtrArray(tmpNodeArray);
    g_ptr_array_set_size(sectorArray, 0);
    CopyPtrArrayPart(sectorArray, tmpNodeArray, 0, params.sectorSize);
    NodeRemoval(tree, work, sectorArray, 0, nullptr, strategy, progress);
    if (startOnly) break;
  }
}

double SearchIteration(Tree* tree, GPtrArray* work, GPtrArray* sectorArray, IntArray* intArray,
                       Progress* progress, GPtrArray** kept) {
  g_return_val_if_fail(tree && work && progress && tmpNodeArray, 0.0);
  const guint16 flags = params.searchFlags;
  g_ptr_array_set_size(tmpNodeArray, 0);
  CopyPtrArray(tmpNodeArray, tree->nodes);
  CopyRecArray(work, tree->orRec);
  SetRec(work);
  if (flags & (SEARCH_START_SECTOR | SEARCH_FULL_SECTOR)) SearchSectors(tree, work, sectorArray, progress);

  double cost;
  if (flags & (SEARCH_BLIND | SEARCH_GIBBS | SEARCH_NIXON)) {
    NodeRemoval(tree, work, tmpNodeArray, 0, nullptr, HillClimbing(flags), progress);
    if (flags & SEARCH_BLIND)
      cost = BlindAnnealing(tree, work, progress);
    else if (flags & SEARCH_GIBBS)
      cost = GibbsAnnealing(tree, work, sectorArray, intArray, progress);
    else
      cost = NixonAnnealing(tree, work, sectorArray, progress);
  } else {
    cost = NodeRemoval(tree, work, tmpNodeArray, params.hold, &tree->recList, flags, progress);
    // The local search stores only after a move: when the sectors already
    // reached its result, that result would be counted but never kept.
    if (!Refused(RootCost(work))) AddReconstruction(&tree->recList, work, 1, 1);
    if (params.keepAll) {
      if (kept)
        *kept = CreateRecArrayCopy(work);
      else
        AddReconstruction(&tree->recList, work, 0, 1);
    }
    CheckStoreBound(g_list_length(tree->recList), work, progress);
  }
  return cost;
}

void SearchMain(Progress* progress) {
  g_return_if_fail(progress != nullptr);
  const guint16 flags = params.searchFlags;
  // A sector walk advances by sectorSize; one below 1 would never end.
  g_return_if_fail(!(flags & (SEARCH_START_SECTOR | SEARCH_FULL_SECTOR | SEARCH_GIBBS |
                              SEARCH_NIXON)) ||
                   params.sectorSize > 0);
  progress->done = 0;
  GPtrArray* sectorArray = nullptr;
  IntArray* intArray = nullptr;
  if (flags & (SEARCH_START_SECTOR | SEARCH_FULL_SECTOR))
    sectorArray = g_ptr_array_sized_new(params.sectorSize);
  if (flags & (SEARCH_GIBBS | SEARCH_NIXON)) {
    if (!sectorArray) sectorArray = g_ptr_array_sized_new(params.sectorSize);
    intArray = CreateIntArray(params.sectorSize);
  }

  for (GList* t = trees; t && progress->running; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    if (!tree->orRec) continue;
    tmpNodeArray = g_ptr_array_sized_new(tree->nodes->len);
    if (!tree->recList) AddReconstruction(&tree->recList, tree->orRec, 1, 1);
    double best = GetBestScore(tree->recList);
    progress->best = best;
    long storedBefore = g_list_length(tree->recList);
    progress->stored = static_cast<gint32>(storedBefore);
    long hits = 0;
    GPtrArray* work = CreateRecArrayCopy(tree->orRec);

    int it = 0;
    if (params.threads > 0) {
      it = SearchIterationsOnWorkers(tree, progress, best, hits, storedBefore);
    } else {
      for (; it < params.iterations && progress->running; it++) {
        progress->subDone = it;
        UpdateOnCalculus();
        double cost = SearchIteration(tree, work, sectorArray, intArray, progress, nullptr);
        if (cost < best) {
          best = cost;
          progress->best = cost;
          tree->bestScore = cost;
          hits = 1;
          storedBefore = 0;
        } else if (cost == best) {
          hits++;
        }
      }
    }

    if (!progress->running) g_string_append(outLog, "\n\n**** Search interrupted ****");
    g_string_append_printf(outLog,
                           "\n\nTree %ld (%s)\nBest score: %0.4f\nHits: %ld of %ld iterations\n"
                           "Stored reconstructions: %ld",
                           static_cast<long>(progress->done), tree->name, tree->bestScore, hits,
                           static_cast<long>(it),
                           static_cast<long>(g_list_length(tree->recList)) - storedBefore);
    ReportStoreBound(tree, progress->done);
    tree->numRecs = g_list_length(tree->recList);
    SetRec(tree->orRec);
    tree->actRec = nullptr;
    DestroySingleRec(work);
    g_ptr_array_free(tmpNodeArray, TRUE);
    tmpNodeArray = nullptr;
    progress->done++;
  }

  if (sectorArray) g_ptr_array_free(sectorArray, TRUE);
  if (intArray) DestroyIntArray(intArray);
}

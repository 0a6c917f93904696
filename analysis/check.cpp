// The checked evaluation: every trial of a fast local search evaluated again
// by the plain pass, on a shadow of the Bremer values and scores, so that the
// search itself goes on exactly as the fast one. The first difference stops
// the program with the tree, node, move, both costs and both verdicts.
#include <unordered_map>
#include <vector>

#include "analysis/search.h"

#ifdef NEF_CHECK_EVALUATION
constexpr bool kCheckEveryFastSearch = true;
#else
constexpr bool kCheckEveryFastSearch = false;
#endif

struct EvaluationCheck {
  Tree* tree;
  GPtrArray* reconstruction;
  std::unordered_map<const Node*, size_t> index;
  // What the plain search would have fed so far.
  std::vector<double> bremer;
  double bestScore, worstScore;
  std::vector<double> saved;  // the real values of a path, during a plain pass
};

namespace {

inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

const char* MoveName(int move) {
  switch (move) {
    case 0:
      return "undo";
    case 1:
      return "remove";
    case 2:
      return "partial removal";
  }
  return "?";
}

// Where a trial stands against the search's best: what the search decides from.
const char* Verdict(double cost, double best) {
  if (cost < best) return "lower";
  if (WithinKeepMargin(cost, best)) return "within the margin";
  return "higher";
}

[[noreturn]] void Stop(const gchar* text) {
  // Every thread may get here; the message is the one thing that must come out.
  g_error("Evaluation check: %s", text);
}

[[noreturn]] void StopAtTrial(const EvaluationCheck* c, GNode* gnode, int move, double fast,
                              double plain, double best, const char* what) {
  gchar* text = g_strdup_printf(
      "%s: tree %d (%s), node %d, move %s: fast cost %a (%.17g, %s), plain cost %a (%.17g, %s), "
      "best %a",
      what, c->tree->id, c->tree->name ? c->tree->name : "", NodeOf(gnode)->id, MoveName(move), fast,
      fast, Verdict(fast, best), plain, plain, Verdict(plain, best), best);
  Stop(text);
}

// One incremental pass from gnode whose Bremer feed goes to the shadow
// (kept) or nowhere; the real values are left as they were.
double ShadowPass(EvaluationCheck* c, GNode* gnode, bool keep) {
  c->saved.clear();
  for (GNode* g = gnode; g; g = g->parent) {
    Node* node = NodeOf(g);
    c->saved.push_back(node->bremer);
    node->bremer = c->bremer[c->index.at(node)];
  }
  const double best = c->tree->bestScore, worst = c->tree->worstScore;
  c->tree->bestScore = c->bestScore;
  c->tree->worstScore = c->worstScore;
  const double cost = IncrementalDownPass(gnode);
  size_t i = 0;
  for (GNode* g = gnode; g; g = g->parent, i++) {
    Node* node = NodeOf(g);
    if (keep) c->bremer[c->index.at(node)] = node->bremer;
    node->bremer = c->saved[i];
  }
  if (keep) {
    c->bestScore = c->tree->bestScore;
    c->worstScore = c->tree->worstScore;
  }
  c->tree->bestScore = best;
  c->tree->worstScore = worst;
  return cost;
}

// The plain cost of a move given as the node's flags and its parent's
// partial child; the reconstruction is left as it was.
double PlainCost(EvaluationCheck* c, GNode* gnode, guint16 flags, Node* partialChild) {
  Recons* entry = NodeOf(gnode)->rec;
  Recons* parent = NodeOf(gnode->parent)->rec;
  const guint16 savedFlags = entry->flags;
  Node* const savedPartial = parent->partialChild;
  entry->flags = flags;
  parent->partialChild = partialChild;
  const double cost = ShadowPass(c, gnode, true);
  entry->flags = savedFlags;
  parent->partialChild = savedPartial;
  ShadowPass(c, gnode, false);
  return cost;
}

// Every entry as a pass over its children leaves it.
void CheckEvaluated(EvaluationCheck* c) {
  GPtrArray* copy = CreateRecArrayCopy(c->reconstruction);
  SetRec(copy);
  // The entries are in pre-order: backwards, children before parents.
  for (guint i = copy->len; i-- > 0;) OptimizeNode(RecEntry(copy, i)->node->gnode, OPT_INCREMENTAL);
  guint wrong = copy->len;
  for (guint i = 0; i < copy->len && wrong == copy->len; i++)
    if (!AreRecsEqual(RecEntry(copy, i), RecEntry(c->reconstruction, i))) wrong = i;
  SetRec(c->reconstruction);
  if (wrong < copy->len) {
    const Recons* kept = RecEntry(c->reconstruction, wrong);
    const Recons* fresh = RecEntry(copy, wrong);
    gchar* text = g_strdup_printf(
        "a local search started on a reconstruction that is not evaluated: tree %d (%s), node %d "
        "holds cost %a, flags %d, %d vicariances, %d removals, %d cells; a pass gives cost %a, "
        "flags %d, %d vicariances, %d removals, %d cells",
        c->tree->id, c->tree->name ? c->tree->name : "", kept->node->id, kept->cost, kept->flags,
        kept->numVic, kept->numRemoved, kept->numFilled, fresh->cost, fresh->flags, fresh->numVic,
        fresh->numRemoved, fresh->numFilled);
    DestroySingleRec(copy);
    Stop(text);
  }
  DestroySingleRec(copy);
}

}  // namespace

EvaluationCheck* CreateEvaluationCheck(Tree* tree, GPtrArray* reconstruction) {
  g_return_val_if_fail(tree && reconstruction, nullptr);
  if (params.evaluation != EVAL_CHECK && !(kCheckEveryFastSearch && params.evaluation == EVAL_FAST))
    return nullptr;
  EvaluationCheck* c = new EvaluationCheck();
  c->tree = tree;
  c->reconstruction = reconstruction;
  for (guint i = 0; i < tree->nodes->len; i++) {
    const Node* node = NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)));
    c->index[node] = i;
    c->bremer.push_back(node->bremer);
  }
  c->bestScore = tree->bestScore;
  c->worstScore = tree->worstScore;
  CheckEvaluated(c);
  return c;
}

void DestroyEvaluationCheck(EvaluationCheck* c) { delete c; }

void CheckTrial(EvaluationCheck* c, GNode* gnode, int move, guint16 flags, Node* partialChild,
                double fastCost, double best) {
  if (!c) return;
  const double plain = PlainCost(c, gnode, flags, partialChild);
  // Exactly: the search compares these doubles.
  if (plain != fastCost)
    StopAtTrial(c, gnode, move, fastCost, plain, best, "fast and plain trial costs differ");
}

void CheckSkippedTrial(EvaluationCheck* c, GNode* gnode, int move, guint16 flags,
                       Node* partialChild, double best, bool chosen) {
  if (!c) return;
  const double plain = PlainCost(c, gnode, flags, partialChild);
  // Passed over unevaluated: no lower than the best once a move was chosen,
  // above the margin before.
  if (chosen ? plain < best : WithinKeepMargin(plain, best))
    StopAtTrial(c, gnode, move, best, plain, best, "a trial passed over would have been a move");
}

void CheckRestore(EvaluationCheck* c, GNode* gnode) {
  if (!c) return;
  // UpdateBremer of the pass that takes the trials back, on the shadow.
  const double cost = NodeOf(c->tree->root)->rec->cost;
  for (GNode* g = gnode; g; g = g->parent) {
    Node* node = NodeOf(g);
    double& bremer = c->bremer[c->index.at(node)];
    if (!(node->rec->flags & REC_VICARIANCE) && bremer > cost) bremer = cost;
  }
  if (cost < c->bestScore) c->bestScore = cost;
  if (cost > c->worstScore) c->worstScore = cost;
}

void CheckApplied(EvaluationCheck* c, GNode* gnode, int move, double trialCost, double cost) {
  if (!c) return;
  if (trialCost != cost)
    StopAtTrial(c, gnode, move, trialCost, cost, trialCost,
                "the move applied costs other than its trial");
  CheckRestore(c, gnode);
}

void CheckFinish(EvaluationCheck* c) {
  if (!c) return;
  const Tree* tree = c->tree;
  if (tree->bestScore != c->bestScore || tree->worstScore != c->worstScore) {
    gchar* text = g_strdup_printf(
        "fast and plain scores differ after a local search: tree %d (%s): fast best %a, worst %a; "
        "plain best %a, worst %a",
        tree->id, tree->name ? tree->name : "", tree->bestScore, tree->worstScore, c->bestScore,
        c->worstScore);
    Stop(text);
  }
  for (guint i = 0; i < tree->nodes->len; i++) {
    const Node* node = NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)));
    if (node->bremer == c->bremer[i]) continue;
    gchar* text = g_strdup_printf(
        "fast and plain Bremer values differ after a local search: tree %d (%s), node %d: fast "
        "%a, plain %a",
        tree->id, tree->name ? tree->name : "", node->id, node->bremer, c->bremer[i]);
    Stop(text);
  }
}

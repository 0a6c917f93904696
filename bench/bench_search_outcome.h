// What the search benchmarks time and compare: a monotonic clock, and
// everything a search leaves behind.
#pragma once

#include <time.h>

#include <sstream>
#include <string>

#include "core/biogeo.h"

namespace bench {

inline double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The report, the scores, the Bremer values and every stored entry's verdict,
// removals, cost and overlap.
inline std::string SearchOutcome() {
  std::ostringstream out;
  out << outLog->str;
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    out << "|" << tree->bestScore << "," << tree->worstScore;
    for (guint i = 0; i < tree->nodes->len; i++)
      out << "," << static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data)->bremer;
    for (GList* l = tree->recList; l; l = l->next) {
      GPtrArray* rec = static_cast<GPtrArray*>(l->data);
      out << "|";
      for (guint i = 0; i < rec->len; i++) {
        const Recons* e = RecEntry(rec, i);
        out << e->flags << ":" << (e->partialChild ? e->partialChild->id : -1) << ":" << e->cost
            << ":" << e->numObs << ":" << e->overlap << ";";
      }
    }
  }
  return out.str();
}

}  // namespace bench

// The consensus and barrier commands without their windows; the allopatric
// sets and the triangulation they report on are built in barriers/.
#include "commands/barriers.h"

#include "barriers/alloset.h"
#include "core/biogeo.h"

// Both commands refuse to start unless some tree has stored reconstructions, then let
// MakeCommonBarriers build the consensus. The report goes on through the node array of each tree
// with a consensus and logs the nodes that carry an alloSet. MakeCommonBarriers has to run first,
// since the report reads the consensus it leaves on the trees.
gboolean HasStoredReconstructions() {
  for (GList* l = trees; l; l = l->next)
    if (static_cast<Tree*>(l->data)->recList) return TRUE;
  return FALSE;
}

gboolean RunConsensusViewCommand() {
  if (!HasStoredReconstructions()) return FALSE;
  MakeCommonBarriers();
  return TRUE;
}

gboolean RunBarrierReport() {
  if (!HasStoredReconstructions()) return FALSE;
  MakeCommonBarriers();
  g_string_append(outLog, "\n\nBarriers of consensus vicariances");
  // Position in the list from 0, not the tree's id. It advances past trees without a consensus
  // too.
  long index = 0;
  for (GList* l = trees; l; l = l->next, index++) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (!tree->consensus) continue;
    for (guint i = 0; i < tree->nodes->len; i++) {
      Node* node = static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data);
      if (!node->alloSet) continue;
      UpdateOnCalculus();
      guint own = g_list_length(GetEntryTriangles(node->rec));
      guint common = g_list_length(GetAlloSetTriangles(node->alloSet));
      g_string_append_printf(outLog,
                             "\nTree %ld, node %ld: %ld partners, barrier of %ld triangles, "
                             "common barrier of %ld triangles",
                             index, static_cast<long>(node->id), static_cast<long>(node->alloSet->numPartners),
                             static_cast<long>(own), static_cast<long>(common));
    }
  }
  g_string_append(outLog, "\n");
  return TRUE;
}

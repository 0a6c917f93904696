// The results file writer: every tree's stored reconstructions as lists of
// removed and partially removed nodes. The reader is input/results.cpp.
#include <cstdio>

#include "core/biogeo.h"
#include "output/out.h"

// " name=value", without the blank when it comes first in its element.
static void AppendReal(GString* text, const gchar* name, double value) {
  gchar number[G_ASCII_DTOSTR_BUF_SIZE];
  snprintf(number, sizeof number, "%.6f", value);
  CheckRealStr(number);
  if (text->str[text->len - 1] != '>') g_string_append_c(text, ' ');
  g_string_append_printf(text, "%s=%s", name, number);
}

// The seed and the settings the stored reconstructions came from, so that a
// run can be repeated. Readers skip an element they do not know inside the
// results element, so older versions read these files too.
static void AppendProvenance(GString* text) {
  g_string_append_printf(text, "\n\n<Provenance>\n\t<seed>%lu</seed>", static_cast<unsigned long>(randomSeed));
  g_string_append(text, "\n\t<grid>");
  AppendReal(text, "size", actualGridSize);
  g_string_append_printf(text, " fill=%d mode=%d</grid>", actualFill, gridMode);
  g_string_append(text, "\n\t<cost>");
  AppendReal(text, "removalCost", params.removalCost);
  AppendReal(text, "partialRemovalCost", params.partialRemovalCost);
  AppendReal(text, "timeLagCost", params.timeLagCost);
  AppendReal(text, "maxOverlap", params.maxOverlap);
  g_string_append_printf(text, " maxTimeLag=%d maxTime=%d costFlags=0x%x removalFlags=0x%x</cost>",
                         params.maxTimeLag, params.maxTime, params.costFlags, params.removalFlags);
  g_string_append_printf(text,
                         "\n\t<search>iterations=%d hold=%d refineHold=%d sectorSize=%d generations=%d "
                         "acceptEquals=%d searchFlags=0x%x keepAll=%d</search>",
                         params.iterations, params.hold, params.refineHold, params.sectorSize,
                         params.generations, params.acceptEquals, params.searchFlags, params.keepAll);
  g_string_append(text, "\n</Provenance>");
}

static long NodeId(const Node* node) { return static_cast<long>(node->id); }

gboolean WriteNFRFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GString* text = g_string_sized_new(1024);
  g_string_append(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  g_string_append(text, "\n\n<NefResults>");
  AppendProvenance(text);
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    // Entries are in the order of the tree's nodes; a node's parent entry is
    // found by the parent's index there.
    GHashTable* index = nullptr;
    for (GList* r = tree->recList; r; r = r->next) {
      UpdateOnCalculus();
      GPtrArray* reconstruction = static_cast<GPtrArray*>(r->data);
      if (!index) {
        index = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (guint i = 0; i < tree->nodes->len; i++)
          g_hash_table_insert(index, g_ptr_array_index(tree->nodes, i), GUINT_TO_POINTER(i + 1));
      }
      g_string_append_printf(text, "\n\n<Reconstruction>\n\t<treeID>%ld</treeID>", static_cast<long>(tree->id));
      for (guint i = 0; i < reconstruction->len; i++) {
        const Recons* entry = RecEntry(reconstruction, i);
        const Node* node = entry->node;
        if (entry->flags & REC_REMOVED)
          g_string_append_printf(text, "\n\t<DistroElimination>\n\t\t<nodeID>%ld</nodeID>\n\t</DistroElimination>",
                                 NodeId(node));
        GNode* parent = node->gnode->parent;
        if (!parent) continue;
        guint at = GPOINTER_TO_UINT(g_hash_table_lookup(index, parent));
        if (at == 0 || at > reconstruction->len) continue;
        if (RecEntry(reconstruction, at - 1)->partialChild == node)
          g_string_append_printf(text, "\n\t<PartialElimination>\n\t\t<nodeID>%ld</nodeID>\n\t</PartialElimination>",
                                 NodeId(node));
      }
      g_string_append(text, "\n</Reconstruction>");
    }
    if (index) g_hash_table_destroy(index);
  }
  g_string_append(text, "\n\n</NefResults>\n");
  return SaveText(path, text);
}

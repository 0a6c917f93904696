// The results file writer: every tree's stored reconstructions as lists of
// removed and partially removed nodes. The reader is input/results.cpp.
#include <cstdio>
#include <cstring>

#include "core/biogeo.h"
#include "output/out.h"

// " name=value", without the blank when it comes first in its element.
static void AppendSetting(GString* text, const gchar* name, double value) {
  if (text->str[text->len - 1] != '>') g_string_append_c(text, ' ');
  g_string_append_printf(text, "%s=", name);
  AppendReal(text, "%.6f", value);
}

// The seed and the settings of this run, as the lines of a provenance
// element. Caller frees with g_free.
gchar* CreateRunProvenance() {
  GString* text = g_string_sized_new(512);
  g_string_append_printf(text, "\n\t<seed>%lu</seed>", static_cast<unsigned long>(randomSeed));
  g_string_append(text, "\n\t<grid>");
  AppendSetting(text, "size", actualGridSize);
  g_string_append_printf(text, " fill=%d mode=%d</grid>", actualFill, gridMode);
  g_string_append(text, "\n\t<cost>");
  AppendSetting(text, "removalCost", params.removalCost);
  AppendSetting(text, "partialRemovalCost", params.partialRemovalCost);
  AppendSetting(text, "timeLagCost", params.timeLagCost);
  AppendSetting(text, "maxOverlap", params.maxOverlap);
  g_string_append_printf(text, " maxTimeLag=%d maxTime=%d costFlags=0x%x removalFlags=0x%x</cost>",
                         params.maxTimeLag, params.maxTime, params.costFlags, params.removalFlags);
  g_string_append_printf(text,
                         "\n\t<search>iterations=%d hold=%d refineHold=%d sectorSize=%d generations=%d "
                         "acceptEquals=%d searchFlags=0x%x keepAll=%d",
                         params.iterations, params.hold, params.refineHold, params.sectorSize,
                         params.generations, params.acceptEquals, params.searchFlags, params.keepAll);
  // Searches on workers draw another sequence from the same seed; how many
  // workers ran does not change the result, so it is not noted.
  if (params.threads > 0) g_string_append(text, " seeds=per-iteration");
  g_string_append(text, "</search>");
  return g_string_free(text, FALSE);
}

// Where the stored reconstructions came from: a block per search or refine
// run and per provenance element read with results, oldest first. Results
// read and saved again keep the blocks they were read with.
static GPtrArray* provenance = nullptr;

static gboolean AnyStored() {
  for (GList* t = trees; t; t = t->next)
    if (static_cast<Tree*>(t->data)->recList) return TRUE;
  return FALSE;
}

void BeginProvenance(gboolean keepEarlier) {
  if (!provenance) provenance = g_ptr_array_new_with_free_func(g_free);
  if (!keepEarlier || !AnyStored()) g_ptr_array_set_size(provenance, 0);
}

void AddProvenance(const gchar* block) {
  g_return_if_fail(block != nullptr);
  if (!provenance) provenance = g_ptr_array_new_with_free_func(g_free);
  for (guint i = 0; i < provenance->len; i++)
    if (strcmp(static_cast<const gchar*>(g_ptr_array_index(provenance, i)), block) == 0) return;
  g_ptr_array_add(provenance, g_strdup(block));
}

void NoteRunProvenance(gboolean keepEarlier) {
  BeginProvenance(keepEarlier);
  gchar* block = CreateRunProvenance();
  AddProvenance(block);
  g_free(block);
}

// Readers skip an element they do not know inside the results element, so
// older versions read these files too.
static void AppendProvenance(GString* text) {
  if (!provenance || provenance->len == 0) {
    // Stored by no search or read of this run (copied by hand): this run's settings.
    gchar* block = CreateRunProvenance();
    g_string_append_printf(text, "\n\n<Provenance>%s\n</Provenance>", block);
    g_free(block);
    return;
  }
  for (guint i = 0; i < provenance->len; i++)
    g_string_append_printf(text, "\n\n<Provenance>%s\n</Provenance>",
                           static_cast<const gchar*>(g_ptr_array_index(provenance, i)));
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

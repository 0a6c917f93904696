// The reconstruction store: per-node entries, whole reconstructions (pointer
// arrays in pre-order, root first), activation, copies and buffer filtering.
#include "core/barrier.h"
#include "core/biogeo.h"
#include "core/worker.h"

// Entries and their sets come from malloc, not GSlice: the search workers
// make and free them by the thousand, and GSlice hands them between threads
// under one global lock.
Recons* CreateRecons(Node* node) {
  // The sets take their size from the grid in force, so an entry must also be freed while that
  // size still holds.
  Recons* rec = g_new0(Recons, 1);
  rec->node = node;
  rec->filled = CreateBitField();
  rec->obs = CreateBitField();
  rec->youngest = kUnknownAge;
  return rec;
}

// Heap bytes behind one entry, the struct plus its two sets; with maxFieldSize at 200 that is
// sizeof(Recons) + 400. Triangles are not counted.
gsize RecEntryBytes() { return sizeof(Recons) + 2 * static_cast<gsize>(maxFieldSize); }

// Activates a reconstruction by pointing each node at its entry here. Nodes borrow the entry, and
// a later call for another reconstruction simply overwrites the link.
void SetRec(GPtrArray* reconstruction) {
  g_return_if_fail(reconstruction);
  for (guint i = 0; i < reconstruction->len; i++) {
    Recons* rec = RecEntry(reconstruction, i);
    rec->node->rec = rec;
  }
}

// Overwrites dst in place, node included, while dst keeps the set buffers it already owns. Those
// are saved first because the struct assignment replaces both pointers with those of src; without
// restoring them, two entries would own the same sets and the old buffers would leak.
void CopyRec(Recons* dst, const Recons* src) {
  g_return_if_fail(dst && src);
  BitField* filled = dst->filled;
  BitField* obs = dst->obs;
  // Triangles are drawn per reconstruction and never shared; the old ones go.
  DestroyTriangleList(dst->triangles);
  *dst = *src;
  dst->filled = filled;
  dst->obs = obs;
  dst->triangles = nullptr;
  CopyBitField(filled, src->filled);
  CopyBitField(obs, src->obs);
}

// Copies the sets as they are allocated: the searches copy whole
// reconstructions into their buffers at every store.
Recons* DuplicateRecons(const Recons* src) {
  Recons* rec = static_cast<Recons*>(g_memdup2(src, sizeof(Recons)));
  // The raw copy still points at the sets of src, so each owned pointer is replaced before the
  // entry is handed out.
  rec->filled = DuplicateBitField(src->filled);
  rec->obs = DuplicateBitField(src->obs);
  rec->triangles = nullptr;
  return rec;
}

GPtrArray* CreateRecArrayCopy(GPtrArray* reconstruction) {
  g_return_val_if_fail(reconstruction, nullptr);
  GPtrArray* copy = g_ptr_array_sized_new(reconstruction->len);
  // Growing the array this way sets its slots to NULL, which is what FillRecArrayCopies takes as
  // still to be filled.
  g_ptr_array_set_size(copy, reconstruction->len);
  FillRecArrayCopies(reconstruction, &copy, 1);
  return copy;
}

void FillRecArrayCopies(GPtrArray* reconstruction, GPtrArray* const* copies, guint numCopies) {
  g_return_if_fail(reconstruction && (copies || numCopies == 0));
  // Widened before multiplying, so a big tree times many copies does not overflow 32 bits.
  const gsize bytes = static_cast<gsize>(reconstruction->len) * numCopies * RecEntryBytes();
  // Slices may run on several threads without a lock: each writes only the slots of its own index
  // range and only reads the source.
  TouchInSlices(reconstruction->len, bytes, [=](guint begin, guint end) {
    for (guint i = begin; i < end; i++) {
      const Recons* entry = RecEntry(reconstruction, i);
      for (guint k = 0; k < numCopies; k++)
        if (!copies[k]->pdata[i]) copies[k]->pdata[i] = DuplicateRecons(entry);
    }
  });
}

// Crosses two reconstructions of the same tree: entries in the subtree of gnode come from other,
// the rest from base. Both arrays must list the nodes in the same order, since entries are paired
// by index.
GPtrArray* CreateRecArrayCopyOnNode(GPtrArray* base, GPtrArray* other, GNode* gnode) {
  g_return_val_if_fail(base && other && base->len == other->len, nullptr);
  GPtrArray* copy = g_ptr_array_sized_new(base->len);
  for (guint i = 0; i < base->len; i++) {
    Recons* src = RecEntry(base, i);
    if (IsDesc(src->node->gnode, gnode)) src = RecEntry(other, i);
    Recons* rec = CreateRecons(src->node);
    CopyRec(rec, src);
    g_ptr_array_add(copy, rec);
  }
  return copy;
}

void CopyRecArray(GPtrArray* dst, GPtrArray* src) {
  g_return_if_fail(dst && src && dst->len == src->len);
  for (guint i = 0; i < src->len; i++) CopyRec(RecEntry(dst, i), RecEntry(src, i));
}

void DestroySingleRec(GPtrArray* reconstruction) {
  if (!reconstruction) return;
  for (guint i = 0; i < reconstruction->len; i++) {
    Recons* rec = RecEntry(reconstruction, i);
    if (!rec) continue;  // a buffered copy freed before it was filled in
    // Another reconstruction may have been activated since, so the node's link is cleared only
    // when it points at this entry.
    if (rec->node && rec->node->rec == rec) rec->node->rec = nullptr;
    DestroyTriangleList(rec->triangles);
    DestroyBitField(rec->filled);
    DestroyBitField(rec->obs);
    g_free(rec);
  }
  g_ptr_array_free(reconstruction, TRUE);
}

void DestroyRecList(GList* list) {
  for (GList* l = list; l; l = l->next) DestroySingleRec(static_cast<GPtrArray*>(l->data));
  g_list_free(list);
}

void DestroyRecs() {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    DestroySingleRec(tree->orRec);
    DestroyRecList(tree->recList);
    DestroySingleRec(tree->consensus);
    tree->orRec = nullptr;
    tree->recList = nullptr;
    tree->consensus = nullptr;
    // actRec is an element of recList, so it dangles once the list is freed.
    tree->actRec = nullptr;
    tree->numRecs = 0;
  }
}

GList* CopyActRec(Tree* tree) {
  g_return_val_if_fail(tree, nullptr);
  GPtrArray* shown = tree->actRec ? static_cast<GPtrArray*>(tree->actRec->data) : tree->orRec;
  g_return_val_if_fail(shown, nullptr);
  // With an empty list g_list_last gives NULL and the new element stands alone, so it has to
  // become the head below. actRec itself does not move to the copy.
  GList* element = InsertListElement(g_list_last(tree->recList), CreateRecArrayCopy(shown));
  if (!tree->recList) tree->recList = element;
  tree->numRecs++;
  return element;
}

double GetBestScore(GList* list) {
  g_return_val_if_fail(list, 0.0);
  double best = RootCost(static_cast<GPtrArray*>(list->data));
  for (GList* l = list->next; l; l = l->next) {
    double cost = RootCost(static_cast<GPtrArray*>(l->data));
    if (cost < best) best = cost;
  }
  return best;
}

void SetTreeBestScore(Tree* tree) {
  g_return_if_fail(tree);
  if (!tree->orRec) return;
  double best = RootCost(tree->orRec);
  if (tree->recList) {
    double buffered = GetBestScore(tree->recList);
    if (buffered < best) best = buffered;
  }
  tree->bestScore = best;
}

// Returns the score that the kept reconstructions are measured against. With orCost 10 and margin
// 2, a best of 13 drops the whole list and returns 10; a best of 11.5 keeps costs up to 13.5 and
// returns 11.5. An orCost of zero or less skips the first test.
double FilterRecList(GList** listRef, double orCost, double margin) {
  g_return_val_if_fail(listRef, 0.0);
  if (!*listRef) return 0.0;
  double best = GetBestScore(*listRef);
  if (orCost > 0.0 && best > orCost + margin) {
    DestroyRecList(*listRef);
    *listRef = nullptr;
    return orCost;
  }
  GList* l = *listRef;
  while (l) {
    // Read before DestroyLink frees the element.
    GList* next = l->next;
    GPtrArray* reconstruction = static_cast<GPtrArray*>(l->data);
    if (RootCost(reconstruction) > best + margin) {
      DestroySingleRec(reconstruction);
      if (l == *listRef) *listRef = next;
      DestroyLink(l);
    }
    l = next;
  }
  return best;
}

void FilterRecs(double margin) {
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    // Without an OR reconstruction, -1 turns off the comparison with it in FilterRecList.
    double orCost = tree->orRec ? RootCost(tree->orRec) : -1.0;
    double score = tree->orRec ? orCost : 0.0;
    // The shown reconstruction may be filtered away. Filtering only frees, so a
    // kept element still at that address is the shown one.
    GList* shown = tree->actRec;
    if (tree->recList) score = FilterRecList(&tree->recList, orCost, margin);
    // g_list_position only compares addresses, so shown may already be freed here.
    if (shown && g_list_position(tree->recList, shown) < 0) tree->actRec = nullptr;
    g_string_append_printf(outLog, "\n\nTree %ld (%s)\nBest score: %0.4f", static_cast<long>(tree->id),
                           tree->name, score);
    if (!tree->recList) {
      tree->numRecs = 0;
      g_string_append(outLog, "\nJust keeping OR reconstruction");
      continue;
    }
    if (margin <= 0.0)
      g_string_append(outLog, "\nKeeping best reconstructions");
    else
      g_string_append_printf(outLog, "\nKeeping reconstructions between %.4f-%.4f", score, score + margin);
    tree->numRecs = static_cast<int>(g_list_length(tree->recList));
    g_string_append_printf(outLog, "\n%ld reconstructions kept", static_cast<long>(tree->numRecs));
  }
}

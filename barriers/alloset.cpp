// Allopatric sets and common barriers over the consensus of every tree; the
// consensus itself is built in analysis/consensus.cpp, the triangles in
// tessellation.cpp.
#include "barriers/alloset.h"

#include <cstdlib>
#include <vector>

#include "analysis/search.h"
#include "barriers/tessellation.h"

namespace {

BitField* CopyOf(const BitField* src) {
  BitField* copy = CreateBitField();
  CopyBitField(copy, src);
  return copy;
}

// The set of a consensus vicariance: each sister's filled cells minus the
// other's, and working copies of both to be widened.
AlloSet* CreateAlloSet(const Recons* entry) {
  AlloSet* set = g_slice_new0(AlloSet);
  const BitField* leftCells = entry->left->rec->filled;
  const BitField* rightCells = entry->right->rec->filled;
  set->ownLeft = CopyOf(leftCells);
  BitFieldRemove(set->ownLeft, rightCells);
  set->ownRight = CopyOf(rightCells);
  BitFieldRemove(set->ownRight, leftCells);
  set->left = CopyOf(set->ownLeft);
  set->right = CopyOf(set->ownRight);
  return set;
}

// Unites every partner's sides into the set's, crosswise when the partner's
// left lies on this set's right, then drops the cells both sides claim.
void WidenSet(AlloSet* set) {
  for (GList* l = set->partners; l; l = l->next) {
    const AlloSet* partner = static_cast<Node*>(l->data)->alloSet;
    if (!BitFieldAnd(set->ownLeft, partner->ownLeft)) {
      BitFieldORsum(set->left, partner->ownRight);
      BitFieldORsum(set->right, partner->ownLeft);
    } else {
      BitFieldORsum(set->left, partner->ownLeft);
      BitFieldORsum(set->right, partner->ownRight);
    }
  }
  BitField* leftBefore = CopyOf(set->left);
  BitFieldRemove(set->left, set->right);
  BitFieldRemove(set->right, leftBefore);
  DestroyBitField(leftBefore);
}

// The words of a bit field that hold its cells, [lo, hi]; empty when lo > hi.
// Cells are numbered along a walk of the grid's squares, so a distribution
// spans few words and most pairs of sides are told apart by their spans.
struct Span {
  int lo, hi;
};

Span SpanOf(const BitField* set) {
  Span span{0, -1};
  while (span.lo < maxNumFields && !set[span.lo]) span.lo++;
  for (int w = maxNumFields - 1; w >= span.lo; w--)
    if (set[w]) {
      span.hi = w;
      break;
    }
  return span;
}

// BitFieldAnd within the words both spans share.
bool Meet(const BitField* a, Span sa, const BitField* b, Span sb) {
  int lo = sa.lo > sb.lo ? sa.lo : sb.lo;
  int hi = sa.hi < sb.hi ? sa.hi : sb.hi;
  for (int w = lo; w <= hi; w++)
    if (a[w] & b[w]) return true;
  return false;
}

// One vicariance's sides with their spans, for comparing many pairs.
struct Sides {
  const BitField *left, *right;
  Span leftSpan, rightSpan;
};

// CompareSets of two vicariances' sides, word spans first.
bool Agree(const Sides& a, const Sides& b) {
  if (Meet(a.left, a.leftSpan, b.left, b.leftSpan))
    return Meet(a.right, a.rightSpan, b.right, b.rightSpan) &&
           !Meet(a.left, a.leftSpan, b.right, b.rightSpan) &&
           !Meet(a.right, a.rightSpan, b.left, b.leftSpan);
  return Meet(a.left, a.leftSpan, b.right, b.rightSpan) &&
         Meet(a.right, a.rightSpan, b.left, b.leftSpan) &&
         !Meet(a.right, a.rightSpan, b.right, b.rightSpan);
}

}  // namespace

int IsNodeComp(const Node* first, const Node* second) {
  g_return_val_if_fail(first && second, 0);
  if (first->tree == second->tree &&
      (IsDesc(first->gnode, second->gnode) || IsDesc(second->gnode, first->gnode)))
    return 0;
  if (params.maxTimeLag > 0 && std::abs(first->age - second->age) > params.maxTimeLag) return 0;
  return 1;
}

int CompareSets(const BitField* firstLeft, const BitField* firstRight, const BitField* secondLeft,
                const BitField* secondRight) {
  g_return_val_if_fail(firstLeft && firstRight && secondLeft && secondRight, 0);
  if (BitFieldAnd(firstLeft, secondLeft))
    return BitFieldAnd(firstRight, secondRight) && !BitFieldAnd(firstLeft, secondRight) &&
           !BitFieldAnd(firstRight, secondLeft);
  return BitFieldAnd(firstLeft, secondRight) && BitFieldAnd(firstRight, secondLeft) &&
         !BitFieldAnd(firstRight, secondRight);
}

void MakeCommonBarriers() {
  if (!trees) return;
  if (static_cast<Tree*>(trees->data)->consensus) {
    g_string_append(outLog, "\n\nConsensus of reconstructions");
    MakeConsensus();
    return;
  }
  RemoveAlloSets();
  // The sets are built again, so the counts start again too, also for a tree
  // whose consensus outlived the first tree's.
  for (GList* l = trees; l; l = l->next) static_cast<Tree*>(l->data)->numSupported = 0;
  MakeConsensus();

  std::vector<Node*> vicariances;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (!tree->consensus) continue;
    for (guint i = 0; i < tree->nodes->len; i++) {
      Node* node = static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data);
      Recons* entry = node->rec;
      if (!entry || !(entry->flags & REC_VICARIANCE) || !entry->left || !entry->right) continue;
      node->alloSet = CreateAlloSet(entry);
      vicariances.push_back(node);
    }
  }

  // Partners in collection order; the lists are built at the end in that order.
  std::vector<Sides> sides;
  for (Node* node : vicariances) {
    const AlloSet* set = node->alloSet;
    sides.push_back(Sides{set->left, set->right, SpanOf(set->left), SpanOf(set->right)});
  }
  std::vector<std::vector<Node*>> partners(vicariances.size());
  for (std::size_t i = 0; i < vicariances.size(); i++) {
    UpdateOnCalculus();
    for (std::size_t j = i + 1; j < vicariances.size(); j++) {
      // The set test first: it is cheap and rejects most pairs.
      if (Agree(sides[i], sides[j]) && IsNodeComp(vicariances[i], vicariances[j])) {
        partners[i].push_back(vicariances[j]);
        partners[j].push_back(vicariances[i]);
      }
    }
  }
  for (std::size_t i = 0; i < vicariances.size(); i++) {
    AlloSet* set = vicariances[i]->alloSet;
    for (Node* partner : partners[i]) set->partners = g_list_prepend(set->partners, partner);
    set->partners = g_list_reverse(set->partners);
    set->numPartners = static_cast<int>(partners[i].size());
  }
  for (Node* node : vicariances) {
    if (node->alloSet->numPartners == 0) continue;
    node->tree->numSupported++;
    WidenSet(node->alloSet);
  }

  long index = 0;
  for (GList* l = trees; l; l = l->next, index++) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (!tree->consensus) continue;
    g_string_append_printf(outLog, "\n\nTree %ld, (%s)\nDisjunct sister pairs: %ld\nSupported disjunctions: %ld\n",
                           index, tree->name, static_cast<long>(RecEntry(tree->consensus, 0)->numVic),
                           static_cast<long>(tree->numSupported));
  }
}

GList* GetAlloSetTriangles(AlloSet* set) {
  g_return_val_if_fail(set != nullptr, nullptr);
  if (!set->triangles) set->triangles = MakeVoronoi(set->left, set->right);
  return set->triangles;
}

GList* GetEntryTriangles(Recons* entry) {
  g_return_val_if_fail(entry != nullptr, nullptr);
  if (!(entry->flags & REC_VICARIANCE) || !entry->left || !entry->right) return nullptr;
  if (entry->triangles) return entry->triangles;
  const Recons* left = entry->left->rec;
  const Recons* right = entry->right->rec;
  g_return_val_if_fail(left && right, nullptr);
  BitField* first = CopyOf(left->obs);
  BitFieldRemove(first, right->filled);
  BitField* second = CopyOf(right->obs);
  BitFieldRemove(second, left->filled);
  entry->triangles = MakeVoronoi(first, second);
  DestroyBitField(first);
  DestroyBitField(second);
  return entry->triangles;
}

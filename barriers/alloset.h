// Allopatric sets of consensus vicariances and their common barriers: which
// vicariances, in one tree or across trees, split the map the same way. The
// AlloSet record and DestroyAlloSet are in core/barrier.h; the consensus they
// are built on is in analysis/search.h.
#pragma once

#include <glib.h>

#include "core/barrier.h"
#include "core/biogeo.h"

// --- alloset.cpp ---
// Builds every tree's consensus (MakeConsensus) and the allopatric set of each
// consensus vicariance (node.alloSet, owned by the node, freed by
// RemoveAlloSets), counts each tree's supported disjunctions and appends the
// per-tree report to outLog. When the first tree already has a consensus it
// only activates every consensus and logs "Consensus of reconstructions".
void MakeCommonBarriers();
// 1 when two vicariances may be partners: not one and its ancestor in the same
// tree, nor (with params.maxTimeLag above 0) ages further apart than it.
int IsNodeComp(const Node* first, const Node* second);
// 1 when two splits (left and right cell sets) agree, in either orientation.
int CompareSets(const BitField* firstLeft, const BitField* firstRight, const BitField* secondLeft,
                const BitField* secondRight);
// The common barrier of an allopatric set: MakeVoronoi of its left and right
// sides, built on first use and kept in set->triangles. Borrowed (NULL when no
// triangle straddles the sides).
GList* GetAlloSetTriangles(AlloSet* set);
// The own barrier of a vicariant entry of the active reconstruction: MakeVoronoi
// of the left sister's observed cells minus the right sister's filled ones and
// the other way round (the sisters' active entries), built on first use and
// kept in entry->triangles until the entry is evaluated again or freed.
// Borrowed; NULL for an entry that is no vicariance or has no straddling triangle.
GList* GetEntryTriangles(Recons* entry);

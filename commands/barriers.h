// The consensus view and the barriers of its vicariances without their
// windows: what the main window runs when "_Consensus reconstruction" is
// chosen, and the barrier listing of nef-batch. The engine is
// barriers/alloset.h and barriers/tessellation.h.
#pragma once

#include <glib.h>

// --- barriers.cpp ---
// TRUE when some tree has stored reconstructions, so a consensus can be built.
gboolean HasStoredReconstructions();
// What showing the consensus reconstruction runs (the "_Consensus" item that
// drops it is in commands/search.h): MakeCommonBarriers, its report appended
// to outLog (the caller flushes the log), every tree with a consensus left
// showing it. FALSE, with nothing run, when no tree has stored reconstructions.
gboolean RunConsensusViewCommand();
// Shows the consensus as RunConsensusViewCommand does, with its report, and
// appends one line per consensus vicariance to outLog: the tree, the node id,
// its number of partners and the triangles of its own barrier and of its
// common barrier, both built and kept as the map keeps them. FALSE, with
// nothing run, when no tree has stored reconstructions.
gboolean RunBarrierReport();

// nef-batch actions: the consensus and the barriers of its vicariances.
#include "commands/barriers.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "tools/batch/batch.h"

// Both actions pass one gate before their command runs: data loaded, then a grid, then stored
// reconstructions, tested in that order so the message names the earliest missing step. The &&
// short-circuits, so a failed check returns FALSE without running the command; otherwise the
// command's own result decides whether the run goes on.
static gboolean CheckResults(const char* option) {
  if (!trees) return BatchFail(option, "no data: open a data file first");
  if (!GetGridState()) return BatchFail(option, "no grid: create one first");
  if (!HasStoredReconstructions()) return BatchFail(option, "no stored reconstructions: run --search first");
  return TRUE;
}

static gboolean RunConsensus(const char*) {
  return CheckResults("consensus") && RunConsensusViewCommand();
}

static gboolean RunBarriers(const char*) {
  return CheckResults("barriers") && RunBarrierReport();
}

const BatchOption kBatchBarrierOptions[] = {
    {"consensus", BATCH_NO_ARG, nullptr, RunConsensus,
     "show the consensus of the stored reconstructions and its common barriers"},
    {"barriers", BATCH_NO_ARG, nullptr, RunBarriers,
     "list each consensus vicariance: partners, triangles of its barrier and of its common barrier"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};

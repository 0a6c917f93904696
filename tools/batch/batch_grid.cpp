// nef-batch actions: grid.
#include "tools/batch/batch.h"

const BatchOption kBatchGridOptions[] = {{nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};

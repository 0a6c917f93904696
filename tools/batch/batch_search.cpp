// nef-batch actions: search.
#include "tools/batch/batch.h"

const BatchOption kBatchSearchOptions[] = {{nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};

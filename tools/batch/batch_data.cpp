// nef-batch actions: data.
#include "tools/batch/batch.h"

const BatchOption kBatchDataOptions[] = {{nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};

// nef-batch actions: data files.
#include "commands/data.h"
#include "tools/batch/batch.h"

// As the main window's "_Open...": adds the file to what is loaded and logs
// the increase. A failed read has reported itself through OnError.
static gboolean RunOpen(const char* arg) { return RunOpenCommand(arg, &batchProgress); }

const BatchOption kBatchDataOptions[] = {
    {"open", BATCH_ARG, "FILE", RunOpen, "read a data file (native XML, phyloXML or KML) and add it"},
    {nullptr, BATCH_NO_ARG, nullptr, nullptr, nullptr}};

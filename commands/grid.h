// The "_Grid" menu's commands and the parameter page without their widgets:
// how the page's texts and checks become params and the report they write,
// the grid dialog's answers, and creating the grid. The menu handlers and
// nef-batch both call these; the engine is grid/grid.h.
#pragma once

#include <glib.h>

#include "core/progress.h"

// The texts and checks of the parameter page; the texts are owned (g_free).
struct ParamPage {
  gchar* removalCost;
  gchar* overlap;  // percent
  gchar* partialCost;
  gchar* maxTime;
  gchar* maxTimeLag;
  gchar* lagCost;
  gboolean fractionalCost, partialRemoval, useTime, fractionalTime;
};

// The grid dialog's answers: texts as typed (borrowed; NULL leaves the
// setting) and the radio states.
struct GridAnswers {
  const gchar* size;
  const gchar* fill;
  gboolean moore, vonNeumann;
};

// --- grid.cpp ---
// Rewrites every text from params in the page's own forms; the checks stay.
void ResetParamPageTexts(ParamPage* page);
// Takes the page into params with the page's checks, appends the parameter
// report to outLog and rewrites the texts it read; TRUE when a setting changed.
gboolean TakeParamPage(ParamPage* page);
// The page's Apply without its widgets: TakeParamPage, keeping the report in
// outLog only when a setting changed or force is set; TRUE when one changed.
gboolean ApplyParamPage(ParamPage* page, gboolean force);
// The page's Apply button, also the first step of the search and refine
// commands: ApplyParamPage, then every tree re-evaluated (MakeOptimization)
// when a setting changed while a grid exists; TRUE when a setting changed.
gboolean RunApplyParamsCommand(ParamPage* page, gboolean force);
// Frees the texts and sets them NULL.
void ClearParamPage(ParamPage* page);
// Takes the grid dialog's answers while no grid exists: a size above 0, a
// fill of 0 or more, the checked radio; anything else is ignored silently.
// TRUE when the size changed (the map redraws).
gboolean TakeGridAnswers(const GridAnswers& answers);
// "_Create grid" after its question, with data open and no grid yet: applies
// the page (always reporting), creates the grid and logs its report. FALSE
// when the grid could not be laid (reported through OnError), or when a
// given progress's running flag was cleared meanwhile (Stop): the new grid
// is then destroyed again and the log says so.
gboolean RunCreateGridCommand(ParamPage* page, const Progress* stop = nullptr);
// Appends the report of a newly created grid ("Grid created, ...") to outLog.
void LogGridCreated();
// "_Redo grid" after its question, with a grid: drops every consensus,
// applies the page (reporting only a change) and re-evaluates every tree's
// reconstructions; the buffers stay. FALSE when the grid is gone (reported).
gboolean RunRedoGridCommand(ParamPage* page);
// "_Destroy grid" after its question: frees the grid and every
// reconstruction, and logs it.
void RunDestroyGridCommand();
// "Set _fill in all nodes": every node's own fill becomes actualFill + 1000,
// so the grid's maximum fill governs every node.
void SetFillInAllNodes();

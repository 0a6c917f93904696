// Grid command steps that move to the command layer once it lands.
#pragma once

#include <glib.h>

struct GridAnswers {
  const gchar* size;
  const gchar* fill;
  gboolean moore, vonNeumann;
};
gboolean TakeGridAnswers(const GridAnswers& answers);
void SetFillInAllNodes();
void DropConsensus();
void LogGridStopped();
void LogGridDestroyed();

/*
 * Normalises decimal commas in one scan: 1,5 becomes 1.5; 1.2,5 stays.
 */
#include "core/text.h"

void CheckRealStr(gchar* text) {
  g_return_if_fail(text != nullptr);
  for (gchar* p = text; *p && *p != '.'; ++p) {
    if (*p == ',') {
      *p = '.';
      return;
    }
  }
}

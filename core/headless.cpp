// The headless error recorder: OnError keeps every text. The pump that pumps
// nothing is headless_pump.cpp, so a program can bring a pump of its own.
#include "core/headless.h"

#include "core/biogeo.h"

static GPtrArray* errors = nullptr;

GPtrArray* HeadlessErrors() {
  if (!errors) errors = g_ptr_array_new_with_free_func(g_free);
  return errors;
}

void HeadlessClearErrors() { g_ptr_array_set_size(HeadlessErrors(), 0); }

void OnError() {
  gchar* text = errorMessage ? errorMessage : g_strdup("");
  errorMessage = nullptr;
  g_ptr_array_add(HeadlessErrors(), text);
}


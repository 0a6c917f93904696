// Small helpers the headless test programs share: fixture paths, formatted
// and whole-file texts, and the error texts the headless seam recorded.
// Inline, so a program that never asks for the errors need not link them.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "core/headless.h"

// A fixture of tests/data: folder/name.
inline std::string DataPath(const char* folder, const char* name) {
  return std::string(NEF_TEST_DATA) + "/" + folder + "/" + name;
}

inline std::string Format(const char* format, ...) G_GNUC_PRINTF(1, 2);
inline std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gchar* text = g_strdup_vprintf(format, args);
  va_end(args);
  std::string result(text);
  g_free(text);
  return result;
}

// Text whose bytes are the file's; a missing file fails the test.
inline std::string ReadWhole(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  EXPECT_TRUE(g_file_get_contents(path.c_str(), &text, &length, nullptr)) << path;
  std::string result(text ? text : "", length);
  g_free(text);
  return result;
}

// Every error text shown since the last clear.
inline std::vector<std::string> Errors() {
  std::vector<std::string> list;
  GPtrArray* errors = HeadlessErrors();
  for (guint i = 0; i < errors->len; i++) list.emplace_back(static_cast<const char*>(errors->pdata[i]));
  return list;
}

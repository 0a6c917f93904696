// Test entry: the store starts empty for every program, as the desktop program's does.
#include <gtest/gtest.h>

#include "core/biogeo.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_random_set_seed(12345);
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  return RUN_ALL_TESTS();
}

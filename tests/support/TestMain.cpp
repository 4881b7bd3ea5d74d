// TestMain.cpp — shared main of the test programs: builds the process set-up object first.
#include "msgkit/system/SetupSystem.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  msgkit::CompleteSetupSystem setup;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

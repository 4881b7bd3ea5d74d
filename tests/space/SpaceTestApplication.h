// SpaceTestApplication.h — the one widget application of the map model tests (scenes need one).
#pragma once

#include "qtsupport/QtTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace msgkit_test {

class SpaceApplicationEnvironment : public ::testing::Environment {
 public:
  // The program's own application object, as the editor's I/O threads need it; it lives
  // until the process ends, as it does in the program.
  void SetUp() override {
    if (QApplication::instance() == nullptr) (void)msgkit_test::TestApplication();
  }
};

/// Registered once per program, however many test files include this header.
[[maybe_unused]] inline ::testing::Environment* const kSpaceEnvironment =
    ::testing::AddGlobalTestEnvironment(new SpaceApplicationEnvironment);

}  // namespace msgkit_test

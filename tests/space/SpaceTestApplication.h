// SpaceTestApplication.h — the one widget application of the map model tests (scenes need one).
#pragma once

#include "qtsupport/QtTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace msgkit_test {

/// The program's application object, made before the first test: scenes need one, and
/// the tests on a real cue server run its I/O threads.
class SpaceApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(TestApplication(), nullptr); }
};

/// Registered once per program, however many test files include this header.
[[maybe_unused]] inline ::testing::Environment* const kSpaceEnvironment =
    ::testing::AddGlobalTestEnvironment(new SpaceApplicationEnvironment);

}  // namespace msgkit_test

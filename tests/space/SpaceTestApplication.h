// SpaceTestApplication.h — the one widget application of the map model tests (scenes need one).
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

namespace msgkit_test {

class SpaceApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance() == nullptr) app_ = new QApplication(argc_, argv_);
  }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  char name_[12] = "space_tests";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};

/// Registered once per program, however many test files include this header.
[[maybe_unused]] inline ::testing::Environment* const kSpaceEnvironment =
    ::testing::AddGlobalTestEnvironment(new SpaceApplicationEnvironment);

}  // namespace msgkit_test

#pragma once
// An X server for one test alone, where there is Xvfb: on a server shared with other tests, a
// window that opens takes the focus from the one under test, and a lost focus lets go of every
// held key and pauses play; a shared server may also be busy with others' windows. Without
// Xvfb, the display the tests were given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "e2e/e2e_support.h"

// Names its server in DISPLAY for as long as it lives; then DISPLAY is as it was.
class OwnDisplay {
 public:
  OwnDisplay() {
    if (const char* d = std::getenv("DISPLAY")) given_ = d;
    if (x_.ok()) setenv("DISPLAY", x_.display().c_str(), 1);
  }
  ~OwnDisplay() {
    if (given_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", given_.c_str(), 1);
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool ok() const { return x_.ok(); }
  const std::string& whyNot() const { return x_.whyNot(); }

 private:
  std::string given_;
  e2e::XServer x_;
};

// For the tests that open the window in this process: skipped where there is no X server at all,
// each on a server of its own otherwise, with no sound device.
class OnOwnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    display_ = std::make_unique<OwnDisplay>();
    if (!display_->ok()) GTEST_SKIP() << display_->whyNot();
  }
  void TearDown() override { display_.reset(); }

 private:
  std::unique_ptr<OwnDisplay> display_;
};

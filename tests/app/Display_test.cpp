/*
 * Checks that HasDisplay reports a display when DISPLAY or WAYLAND_DISPLAY holds a non-empty
 * value, and none when both are empty or not given.
 */
#include "app/Display.h"

#include <gtest/gtest.h>

#include "tests/TestFolder.h"

namespace {

TEST(HasDisplayTest, EitherDisplayVariable) {
  const struct {
    const char* display;
    const char* wayland;
    bool has;
  } cases[] = {{nullptr, nullptr, false}, {"", "", false}, {":0", nullptr, true},
               {nullptr, "wayland-0", true}};
  for (const auto& c : cases) {
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(HasDisplay(), c.has);
  }
}

}  // namespace

#include "platform/SaveUnderWay.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using platform::ExitAfterSaves;
using platform::TSaveUnderWay;

TEST(SaveUnderWayDeathTest, AStopWithoutASaveEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        ExitAfterSaves(2);
        std::fputs("went on", stderr);
      },
      testing::ExitedWithCode(2), "^$");
}

TEST(SaveUnderWayDeathTest, AStopDuringASaveWaitsForTheEndOfTheLastSave) {
  EXPECT_EXIT(
      {
        TSaveUnderWay outer;
        {
          TSaveUnderWay inner;
          ExitAfterSaves(2);
          std::fputs("inner save finished;", stderr);
        }
        ExitAfterSaves(3);  // the first stop's status holds
        std::fputs("outer save finished", stderr);
      },
      testing::ExitedWithCode(2), "^inner save finished;outer save finished$");
}

}  // namespace

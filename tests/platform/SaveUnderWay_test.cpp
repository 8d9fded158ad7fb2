#include "platform/SaveUnderWay.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using platform::ExitAfterSaves;
using platform::TStopEndsWait;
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

// A save that waits for something that may never come, having changed nothing, lets a stop
// end the process at once: one asked before the wait at its start, one asked during it there
// and then; while another save is under way, the stop still waits for that one's end.
TEST(SaveUnderWayDeathTest, AStopBeforeOrDuringAWaitOfASaveEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        TSaveUnderWay saving;
        ExitAfterSaves(2);
        std::fputs("the save went on;", stderr);
        TStopEndsWait waiting;
        std::fputs("the wait went on", stderr);
      },
      testing::ExitedWithCode(2), "^the save went on;$");
  EXPECT_EXIT(
      {
        TSaveUnderWay saving;
        TStopEndsWait waiting;
        ExitAfterSaves(2);
        std::fputs("the wait went on", stderr);
      },
      testing::ExitedWithCode(2), "^$");
  EXPECT_EXIT(
      {
        TSaveUnderWay other;
        {
          TSaveUnderWay saving;
          TStopEndsWait waiting;
          ExitAfterSaves(2);
          std::fputs("the wait went on;", stderr);
        }
        std::fputs("the other save finished", stderr);
      },
      testing::ExitedWithCode(2), "^the wait went on;the other save finished$");
}

}  // namespace

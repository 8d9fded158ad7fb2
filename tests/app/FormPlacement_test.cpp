#include "app/FormPlacement.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "tests/app/TestApplication.h"

namespace {

TEST(FormPlacementTest, TextOfTenIntegers) {
  TFormPlacement placement;
  ASSERT_TRUE(TFormPlacement::FromText("2, 3,-1,-1,-8,-8,10,20,410,400", placement));
  EXPECT_EQ(placement.flags, 2);
  EXPECT_EQ(placement.showCmd, 3);
  EXPECT_EQ(placement.maxX, -8);
  EXPECT_EQ(placement.bottom, 400);
  EXPECT_EQ(placement.ToText(), "2,3,-1,-1,-8,-8,10,20,410,400");
}

TEST(FormPlacementTest, AnyOtherTextLeavesThePlacement) {
  for (const char* text : {"", "0,1,-1,-1,-1,-1,10,20,410", "0,1,-1,-1,-1,-1,10,20,410,400,5",
                           "0,1,-1,-1,-1,-1,10,20,410,x", "0,1,-1,-1,-1,-1,10,20,410,", "1;2",
                           // numbers beyond a window's reach count as no numbers
                           "0,1,-1,-1,-1,-1,-10,20,2147483648,400",
                           "0,1,-1,-1,-1,-1,-10,20,99999999999999999999,400",
                           "0,1,-1,-1,-1,-1,-2147483648,20,410,400",
                           "0,1,-1,-1,-1,-1,-10,20,2147483647,400",
                           "0,1,-1,-1,-1,-1,10,-16777216,410,400"}) {
    SCOPED_TRACE(text);
    TFormPlacement placement;
    placement.left = 77;
    EXPECT_FALSE(TFormPlacement::FromText(text, placement));
    EXPECT_EQ(placement.left, 77);
  }
}

TEST(FormPlacementTest, WindowStatesBothWays) {
  TestApplication();
  const struct {
    const char* text;
    Qt::WindowStates state;
    const char* written;
  } cases[] = {
      {"0,1,-1,-1,-1,-1,10,20,410,400", Qt::WindowNoState, "0,1,-1,-1,-1,-1,10,20,410,400"},
      {"0,3,-1,-1,-1,-1,10,20,410,400", Qt::WindowMaximized, "0,3,-1,-1,-1,-1,10,20,410,400"},
      {"0,2,5,6,7,8,10,20,410,400", Qt::WindowMinimized, "0,2,5,6,7,8,10,20,410,400"},
      {"2,6,-1,-1,-1,-1,10,20,410,400", Qt::WindowMinimized | Qt::WindowMaximized,
       "2,2,-1,-1,-1,-1,10,20,410,400"},
      {"0,7,-1,-1,-1,-1,10,20,410,400", Qt::WindowMinimized, "0,2,-1,-1,-1,-1,10,20,410,400"},
      {"0,9,-1,-1,-1,-1,10,20,410,400", Qt::WindowNoState, "0,1,-1,-1,-1,-1,10,20,410,400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QWidget window;
    TFormPlacement placement;
    ASSERT_TRUE(TFormPlacement::FromText(c.text, placement));
    PlaceWindow(window, placement);
    EXPECT_EQ(window.windowState(), c.state);
    EXPECT_EQ(PlacementOfWindow(window, false, placement).ToText(), c.written);
  }
}

TEST(FormPlacementTest, AMinimisedApplicationWritesShowStateTwo) {
  TestApplication();
  QWidget window;
  window.setGeometry(10, 20, 400, 380);
  EXPECT_EQ(PlacementOfWindow(window, true, {}).ToText(), "0,2,-1,-1,-1,-1,10,20,410,400");
}

}  // namespace

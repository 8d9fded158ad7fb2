#include "app/FormPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <string>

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

// A placement saved at a smaller scale (the window's least size has grown since), or on a screen
// that is gone, must not leave the window reaching past the screen.
TEST(FormPlacementTest, ARestoredWindowStaysWithinTheScreen) {
  TestApplication();
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize least(300, 250);
  ASSERT_TRUE(room.width() > least.width() && room.height() > least.height());
  const auto placement = [](int left, int top, int width, int height) {
    return "0,1,-1,-1,-1,-1," + std::to_string(left) + "," + std::to_string(top) + "," +
           std::to_string(left + width) + "," + std::to_string(top + height);
  };
  const int right = room.left() + room.width();
  const int bottom = room.top() + room.height();
  const struct {
    const char* name;
    std::string text;
    QRect expected;
  } cases[] = {
      {"within", placement(room.left() + 10, room.top() + 20, 310, 260),
       QRect(room.left() + 10, room.top() + 20, 310, 260)},
      {"grown past the bottom", placement(room.left() + 10, bottom - 200, 200, 150),
       QRect(room.left() + 10, bottom - 250, 300, 250)},
      {"on a screen to the right that is gone", placement(right + 400, room.top() + 20, 310, 260),
       QRect(right - 310, room.top() + 20, 310, 260)},
      {"above and left of the screen", placement(room.left() - 50, room.top() - 30, 310, 260),
       QRect(room.left(), room.top(), 310, 260)},
      {"larger than the screen", placement(room.left() - 5, room.top(), room.width() + 40,
                                           room.height() + 40),
       room},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.setMinimumSize(least);
    TFormPlacement read;
    ASSERT_TRUE(TFormPlacement::FromText(c.text, read));
    PlaceWindow(window, read);
    EXPECT_EQ(window.geometry(), c.expected);
  }
}

// A placement saved before the window manager's frame was known puts the client area at the
// screen's top, and the title bar above it: with the frame known, the whole frame is kept in.
TEST(FormPlacementTest, TheFrameStaysWithinTheRoom) {
  const QRect room(0, 0, 1024, 740);
  const QMargins frame(1, 20, 1, 5);
  const struct {
    const char* name;
    QRect client;
    QRect expected;
  } cases[] = {
      {"within", QRect(100, 100, 500, 453), QRect(100, 100, 500, 453)},
      {"client at the top left", QRect(0, 0, 500, 453), QRect(1, 20, 500, 453)},
      {"frame past the bottom right", QRect(600, 400, 500, 453), QRect(523, 282, 500, 453)},
      {"frame larger than the room", QRect(-30, -40, 1100, 800), QRect(1, 20, 1022, 715)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeptWithin(c.client, frame, room), c.expected);
  }
  EXPECT_EQ(KeptWithin(QRect(0, 0, 500, 453), QMargins(), room), QRect(0, 0, 500, 453));
}

// A window manager that starts after the window frames it where it stands: a window kept within
// the screen without a frame is kept within it again when it is shown with one.
TEST(FormPlacementTest, ALaterFrameIsKeptWithinTheScreenToo) {
  TestApplication();
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window(nullptr, Qt::FramelessWindowHint);
  const TPlacementWatch* watch = new TPlacementWatch(window);
  const QRect corner(room.left() + room.width() - 300, room.top() + room.height() - 200, 300, 200);
  window.setGeometry(corner);
  window.show();
  QApplication::processEvents();
  ASSERT_TRUE(watch->Placed());
  ASSERT_EQ(window.frameGeometry(), corner);
  // The offscreen platform frames a window as it makes it.
  window.setWindowFlags(window.windowFlags() & ~Qt::FramelessWindowHint);
  window.windowHandle()->destroy();
  window.show();
  QApplication::processEvents();
  ASSERT_FALSE(window.windowHandle()->frameMargins().isNull());
  EXPECT_TRUE(room.contains(window.frameGeometry()));
}

// Leaving the maximised state, the window manager may first tell of the normal state with the
// maximised size still, the client moved within the new frame, and then of the normal rectangle:
// the frame is checked against that rectangle, not against the stale one.
TEST(FormPlacementTest, AnUnmaximisedWindowIsCheckedInItsNormalRectangle) {
  TestApplication();
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect maximised = [] {
    QWidget window;
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    QApplication::processEvents();
    return window.geometry();
  }();
  const QSize size(500, 453);
  const struct {
    const char* name;
    QRect normal;
  } cases[] = {
      {"in the bottom right corner, its frame past the screen",
       QRect(room.bottomRight() - QPoint(size.width(), size.height()) + QPoint(1, 1), size)},
      {"of the maximised size elsewhere", maximised.translated(1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    new TPlacementWatch(window);
    TFormPlacement placement;
    placement.showCmd = TFormPlacement::kShowMaximized;
    placement.left = c.normal.x();
    placement.top = c.normal.y();
    placement.right = c.normal.x() + c.normal.width();
    placement.bottom = c.normal.y() + c.normal.height();
    PlaceWindow(window, placement);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(window.geometry(), maximised);
    window.overrideWindowState(Qt::WindowNoState);
    window.windowHandle()->setWindowStates(Qt::WindowNoState);
    window.windowHandle()->setGeometry(maximised.translated(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(window.geometry(), maximised.translated(10, 10));
    window.windowHandle()->setGeometry(c.normal);
    QApplication::processEvents();
    EXPECT_EQ(window.geometry().size(), c.normal.size());
    EXPECT_TRUE(room.contains(window.frameGeometry()));
  }
}

TEST(FormPlacementTest, AMinimisedApplicationWritesShowStateTwo) {
  TestApplication();
  QWidget window;
  window.setGeometry(10, 20, 400, 380);
  EXPECT_EQ(PlacementOfWindow(window, true, {}).ToText(), "0,2,-1,-1,-1,-1,10,20,410,400");
}

}  // namespace

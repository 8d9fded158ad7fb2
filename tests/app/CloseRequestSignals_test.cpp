#include "app/CloseRequestSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "tests/app/TestApplication.h"

namespace {

// A window that counts its close requests and answers them as a test says.
class CountingWindow : public QWidget {
 public:
  int closeRequests = 0;
  bool allowClose = true;
  std::function<void()> duringClose;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closeRequests;
    if (duringClose) duringClose();
    event->setAccepted(allowClose);
  }
};

// Pumps events for a while, long enough for a pending signal to be taken.
void PumpBriefly() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Pumps events until the window has seen `count` close requests or a second has passed, and
// then a little longer, so that a request too many would show.
void PumpUntil(const CountingWindow& window, int count) {
  QElapsedTimer timer;
  timer.start();
  while (window.closeRequests < count && timer.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  PumpBriefly();
}

class CloseRequestSignalsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestApplication(); }

  CountingWindow window_;
};

TEST_F(CloseRequestSignalsTest, EachSignalBecomesOneCloseOnTheWindowThread) {
  for (int signal : {SIGTERM, SIGINT}) {
    CountingWindow window;
    window.show();
    TCloseRequestSignals closeOnSignals(window);
    raise(signal);
    EXPECT_EQ(0, window.closeRequests);  // nothing happens inside the handler
    PumpUntil(window, 1);
    EXPECT_EQ(1, window.closeRequests);
    EXPECT_FALSE(window.isVisible());
    raise(signal);  // the window has closed: nothing more to do
    PumpBriefly();
    EXPECT_EQ(1, window.closeRequests);
  }
}

TEST_F(CloseRequestSignalsTest, ASecondSignalDuringTheCloseDoesNothingMore) {
  window_.show();
  TCloseRequestSignals closeOnSignals(window_);
  window_.duringClose = [this] {
    // As a question of the close or a stopping run would, pump events with a signal pending.
    window_.duringClose = nullptr;
    raise(SIGTERM);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  raise(SIGTERM);
  PumpUntil(window_, 1);
  PumpBriefly();
  EXPECT_EQ(1, window_.closeRequests);
}

TEST_F(CloseRequestSignalsTest, AfterARefusedCloseTheNextSignalAsksAgain) {
  window_.show();
  TCloseRequestSignals closeOnSignals(window_);
  window_.allowClose = false;
  raise(SIGINT);
  PumpUntil(window_, 1);
  EXPECT_EQ(1, window_.closeRequests);
  EXPECT_TRUE(window_.isVisible());
  window_.allowClose = true;
  raise(SIGINT);
  PumpUntil(window_, 2);
  EXPECT_EQ(2, window_.closeRequests);
  EXPECT_FALSE(window_.isVisible());
}

TEST_F(CloseRequestSignalsTest, GivesThePreviousHandlersBack) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    TCloseRequestSignals closeOnSignals(window_);
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(before.sa_handler, during.sa_handler);
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}  // namespace

#include "app/CloseRequestSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "platform/SaveUnderWay.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/TestApplication.h"

namespace {

const char kSavePrompt[] = "Do you want to save your current project first?";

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
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    CountingWindow window;
    window.show();
    TCloseRequestSignals closeOnSignals(window);
    raise(signal);
    EXPECT_EQ(0, window.closeRequests);  // nothing happens inside the handler
    PumpUntil(window, 1);
    EXPECT_EQ(1, window.closeRequests);
    EXPECT_FALSE(window.isVisible());
  }
}

using CloseRequestSignalsDeathTest = CloseRequestSignalsTest;

// The window has closed, but the process has not ended yet (a run still stopping, a box after
// it): a signal now is the second one, and ends it. A run after the close (a command line's run
// after its own close) takes its first signal as a close, which cancels it; after the run, with
// or without a signal during it, the close is under way again.
TEST_F(CloseRequestSignalsDeathTest, ASignalAfterTheWindowClosedEndsTheProcessWithTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  enum class Between { Nothing, AQuietRun, ASignalledRun };
  for (Between between : {Between::Nothing, Between::AQuietRun, Between::ASignalledRun}) {
    EXPECT_EXIT(
        {
          window_.show();
          TCloseRequestSignals closeOnSignals(window_);
          raise(SIGTERM);
          PumpUntil(window_, 1);
          if (between != Between::Nothing) {
            const TRunUnderWay run;
            if (between == Between::ASignalledRun) {
              raise(SIGTERM);
              PumpUntil(window_, 2);
            }
            std::fprintf(stderr, "run closed %d;", window_.closeRequests);
          }
          raise(SIGINT);
          PumpBriefly();
          std::_Exit(0);
        },
        testing::ExitedWithCode(2),
        between == Between::Nothing      ? ""
        : between == Between::AQuietRun ? "run closed 1;$"
                                        : "run closed 2;$");
  }
}

// A thread that cannot take the first request (blocked in the kernel, or in the close's own
// question) must not make the process unstoppable: the second signal ends it with status 2.
TEST_F(CloseRequestSignalsDeathTest, ASecondSignalWhileTheFirstWaitsEndsTheProcessWithTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          TCloseRequestSignals closeOnSignals(window_);
          raise(signal);
          raise(signal);
          PumpUntil(window_, 1);
          std::_Exit(0);
        },
        testing::ExitedWithCode(2), "");
  }
  EXPECT_EXIT(
      {
        window_.show();
        TCloseRequestSignals closeOnSignals(window_);
        window_.duringClose = [] { raise(SIGINT); };
        raise(SIGTERM);
        PumpUntil(window_, 1);
        std::_Exit(0);
      },
      testing::ExitedWithCode(2), "");
}

// The program takes its window and Qt down after its event loop, and the handlers with them: a
// stop meanwhile still ends it with 2, and a hang-up ignored from the start stays ignored.
TEST_F(CloseRequestSignalsDeathTest, AStopWhileTheProgramEndsEndsItWithTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool hangUpIgnored : {false, true}) {
    EXPECT_EXIT(
        {
          if (hangUpIgnored) signal(SIGHUP, SIG_IGN);
          {
            TCloseRequestSignals closeOnSignals(window_);
            EndProcessOnCloseSignals();
          }
          raise(hangUpIgnored ? SIGHUP : SIGTERM);
          std::_Exit(0);
        },
        testing::ExitedWithCode(hangUpIgnored ? 0 : 2), "");
  }
}

// Started under nohup, the program is meant to outlive its terminal.
TEST_F(CloseRequestSignalsTest, AHangUpIgnoredFromTheStartStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGHUP, &ignore, &before);
  {
    window_.show();
    TCloseRequestSignals closeOnSignals(window_);
    raise(SIGHUP);
    PumpBriefly();
    EXPECT_EQ(0, window_.closeRequests);
    EXPECT_TRUE(window_.isVisible());
  }
  sigaction(SIGHUP, &before, nullptr);
}

// A dialog or box left waiting after the window closed would take input for a program that is
// ending: a signal's close turns every one of them down, unless the window stays.
TEST_F(CloseRequestSignalsTest, AWindowThatASignalClosesTakesEveryWaitingDialogWithIt) {
  for (const bool windowCloses : {true, false}) {
    for (const bool box : {false, true}) {
      SCOPED_TRACE(testing::Message() << (box ? "a box" : "a dialog")
                                      << (windowCloses ? "" : ", the window stays"));
      CountingWindow window;
      window.allowClose = windowCloses;
      window.show();
      std::unique_ptr<QDialog> dialog;
      if (box) {
        dialog = std::make_unique<QMessageBox>(QMessageBox::NoIcon, "Brisquel", "Waiting",
                                               QMessageBox::Ok);
      } else {
        dialog = std::make_unique<QDialog>();
      }
      TCloseRequestSignals closeOnSignals(window);
      bool answeredByTest = false;
      QTimer::singleShot(0, dialog.get(), [] { raise(SIGTERM); });
      QTimer::singleShot(1000, dialog.get(), [&] {
        answeredByTest = true;
        dialog->done(QDialog::Accepted);
      });
      dialog->exec();
      EXPECT_EQ(1, window.closeRequests);
      EXPECT_EQ(!windowCloses, answeredByTest);
      EXPECT_FALSE(dialog->isVisible());
    }
  }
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

// The close that a run's first signal asked for is under way until the process ends: a second
// signal is a hard stop, within the run and after it.
TEST_F(CloseRequestSignalsDeathTest, TheCloseARunsSignalAskedForStaysUnderWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool withinTheRun : {true, false}) {
    EXPECT_EXIT(
        {
          TCloseRequestSignals closeOnSignals(window_);
          {
            const TRunUnderWay run;
            raise(SIGTERM);
            PumpUntil(window_, 1);
            if (withinTheRun) {
              std::fputs("within;", stderr);
              raise(SIGTERM);
            }
          }
          std::fputs("run over;", stderr);
          raise(SIGTERM);
          std::_Exit(0);
        },
        testing::ExitedWithCode(2), withinTheRun ? "within;$" : "run over;$");
  }
}

// A stop must not cut a settings or project file short: the first signal during a save asks for
// a close as any first signal does, and a second one ends the process as soon as the save is over.
TEST_F(CloseRequestSignalsDeathTest, ASecondSignalDuringASaveEndsTheProcessOnceTheSaveIsOver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TCloseRequestSignals closeOnSignals(window_);
        {
          const platform::TSaveUnderWay saving;
          raise(SIGTERM);
          std::fputs("asked;", stderr);
          raise(SIGINT);
          std::fputs("saved;", stderr);
        }
        std::fputs("went on", stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(2), "asked;saved;$");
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

// Dialogs whose save question raises signals while it is open, running events between them as
// a modal box does, and then answers it.
class SignallingDialogs : public ScriptedUserDialogs {
 public:
  std::vector<int> raised;

  Answer AskYesNoCancel(const std::string& text, const std::string& caption) override {
    for (int signal : raised) {
      raise(signal);
      PumpBriefly();
    }
    return ScriptedUserDialogs::AskYesNoCancel(text, caption);
  }
};

class CloseUnderWayTest : public WindowTest {
 protected:
  // A window whose project has changes, so that its close asks.
  std::unique_ptr<TFilterConfigForm> ModifiedForm(UserDialogs& dialogs) {
    auto form = std::make_unique<TFilterConfigForm>(dialogs);
    form->TimerProgramStartup->stop();
    form->RestoreApplication();
    form->SetModified(true);
    return form;
  }
};

using CloseUnderWayDeathTest = CloseUnderWayTest;

// The window's own close question (the close box, a run's end, "Exit") may have nobody to answer
// it; a signal while it is open ends the process, whoever asked for the close.
TEST_F(CloseUnderWayDeathTest, ASignalDuringTheWindowsOwnCloseQuestionEndsTheProcessWithTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One signal: a second one would end the process whatever the first did.
  for (int signal : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          SignallingDialogs asking;
          asking.raised = {signal};
          asking.ExpectQuestion(kSavePrompt, UserDialogs::Answer::No);
          auto form = ModifiedForm(asking);
          TCloseRequestSignals closeOnSignals(*form);
          form->close();
          std::_Exit(0);
        },
        testing::ExitedWithCode(2), "");
  }
}

// A close the user refused is over: the next signal asks again, and does not end the process.
TEST_F(CloseUnderWayTest, AfterTheWindowsOwnCloseWasRefusedASignalAsksAgain) {
  dialogs.ExpectQuestion(kSavePrompt, UserDialogs::Answer::Cancel);
  dialogs.ExpectQuestion(kSavePrompt, UserDialogs::Answer::Cancel);
  auto form = ModifiedForm(dialogs);
  TCloseRequestSignals closeOnSignals(*form);
  EXPECT_FALSE(form->close());
  raise(SIGTERM);
  PumpBriefly();
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(form->isVisible());
}

}  // namespace

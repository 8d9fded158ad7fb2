// SIGINT, SIGTERM and SIGHUP (the terminal hung up) as this platform's close request: they reach
// one window as a close, as its close box would, taken on the window's thread in the event loop,
// never inside the handler. A SIGHUP that the process was started to ignore (nohup) stays
// ignored. SIGQUIT keeps its usual action: it asks for a core dump.
//
//   TCloseRequestSignals closeOnSignals(window);   // Ctrl+C now closes the window
//
// The handler only writes a byte into a pipe; a socket notifier reads it in the event loop and
// calls the window's close(). A window that a signal closed takes every other window of the
// program with it (a dialog that waits is turned down, as its Cancel would), so that nothing
// stays on screen taking input for a program that is ending.
//
// While a close is under way a signal is a hard stop that ends the process with exit status 2,
// at once or as soon as a file being saved is whole: nobody may be there to answer the close's
// question, and a batch run must still be stoppable without SIGKILL. A close is under way from
// the signal that asks for it (the thread may be blocked in the kernel, or in a long match)
// until the window has taken it, and during the window's own close sequence (TCloseUnderWay),
// whoever asked for it, until the window refuses to close; once the window has closed it stays
// under way until the process has ended (a run still stopping, a box after it), except during a
// run (TRunUnderWay), whose first signal asks for a close and so cancels it. One instance per
// process; the window must outlive it.
#ifndef BRISQUEL_APP_CLOSEREQUESTSIGNALS_H_
#define BRISQUEL_APP_CLOSEREQUESTSIGNALS_H_

#include <csignal>

#include <QObject>

class QSocketNotifier;
class QWidget;

class TCloseRequestSignals : public QObject {
 public:
  explicit TCloseRequestSignals(QWidget& window);
  // Puts the previous handlers back.
  ~TCloseRequestSignals() override;
  TCloseRequestSignals(const TCloseRequestSignals&) = delete;  // owns the process's handlers
  TCloseRequestSignals& operator=(const TCloseRequestSignals&) = delete;

 private:
  void TakeSignal();
  // Whether the window closed.
  bool RequestClose();

  QWidget& window_;
  QSocketNotifier* notifier_ = nullptr;
  // The handlers before ours: SIGINT's, SIGTERM's and SIGHUP's.
  struct sigaction oldActions_[3] {};
};

// For a program that has no window to take a stop as its close: from here each close signal
// ends the process with 2, at once or as soon as a save under way is whole. TCloseRequestSignals
// takes the signals over while it lives and gives these handlers back when it goes. A hang-up
// ignored from the start stays ignored.
void EndProcessOnCloseSignals();

// Whether the close that a window is taking now was asked for by a signal: a window's close
// handling may treat a stop apart from its user's close.
bool SignalAskedForThisClose();

// Held by a window's close handling for its whole length, from its question to its end: a
// signal meanwhile ends the process at once with 2. Unless Accepted() was called the window
// stays open, and the next signal asks for a close again.
//
//   TCloseUnderWay closing;
//   if (!AskSaveIfModified()) return;   // refused
//   closing.Accepted();
class TCloseUnderWay {
 public:
  TCloseUnderWay();
  ~TCloseUnderWay();
  TCloseUnderWay(const TCloseUnderWay&) = delete;  // ends the close once
  TCloseUnderWay& operator=(const TCloseUnderWay&) = delete;

  // The window closes: the process is ending, and every later signal ends it at once.
  void Accepted() { accepted_ = true; }

 private:
  bool before_;
  bool accepted_ = false;
};

// Held for the whole of a run: its first signal asks for a close, which cancels the run, also
// where the window had closed before it (a command line's close before its run). After the
// run a close from before it is under way again, and so is one that came during it.
//
//   TRunUnderWay run;
//   ...read the logs, pumping events...
class TRunUnderWay {
 public:
  TRunUnderWay();
  ~TRunUnderWay();
  TRunUnderWay(const TRunUnderWay&) = delete;  // ends the run once
  TRunUnderWay& operator=(const TRunUnderWay&) = delete;

 private:
  bool closeBefore_;
  bool runBefore_;
};

#endif  // BRISQUEL_APP_CLOSEREQUESTSIGNALS_H_

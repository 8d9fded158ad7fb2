// SIGINT and SIGTERM as this platform's close request: they reach one window as a close, as its
// close box would, taken on the window's thread in the event loop, never inside the handler.
//
//   TCloseRequestSignals closeOnSignals(window);   // Ctrl+C now closes the window
//
// The handler only writes a byte into a pipe; a socket notifier reads it in the event loop and
// calls the window's close(). While a close is under way a signal is a hard stop that ends the
// process at once with exit status 2: nobody may be there to answer the close's question, and a
// batch run must still be stoppable without SIGKILL. A close is under way from the signal that
// asks for it (the thread may be blocked in the kernel, or in a long match) and during the
// window's own close sequence (TCloseUnderWay), whoever asked for it, until the window refuses
// to close; once the window has closed it stays under way until the process has ended (a run
// still stopping, a box after it). One instance per process; the window must outlive it.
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

  QWidget& window_;
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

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

#endif  // BRISQUEL_APP_CLOSEREQUESTSIGNALS_H_

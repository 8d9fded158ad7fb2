// SIGINT and SIGTERM as this platform's close request: they reach one window as a close, as its
// close box would, taken on the window's thread in the event loop, never inside the handler.
//
//   TCloseRequestSignals closeOnSignals(window);   // Ctrl+C now closes the window
//
// The handler only writes a byte into a pipe; a socket notifier reads it in the event loop and
// calls the window's close(). A signal that comes while an earlier one still waits to be taken
// or handled (the thread blocked in the kernel, a question of the close open, a run still
// stopping) ends the process at once with exit status 2; once the window has closed a signal
// does nothing more. One instance per process; the window must outlive it.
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
  bool closed_ = false;
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

#endif  // BRISQUEL_APP_CLOSEREQUESTSIGNALS_H_

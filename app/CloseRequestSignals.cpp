#include "app/CloseRequestSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "platform/SaveUnderWay.h"

namespace {

// Read end, write end. The handler may run at any moment, so it sees only this.
int signalPipe[2] = {-1, -1};
// Set by a signal that the window thread has not yet taken: meanwhile that thread is busy
// elsewhere (blocked in the kernel, in a long match), and the next signal is a hard stop.
std::atomic<bool> requestWaiting{false};
// Set during the window's close sequence and, once the window has closed, until the process
// ends: nobody may be there to answer the close, and a signal is a hard stop. A run clears it
// for its length, since a run takes its first signal as a cancel.
std::atomic<bool> closeUnderWay{false};
// Whether a run is going on; the window thread's alone.
bool runUnderWay = false;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

void WriteSignalByte(int) {
  // A second signal while the first is still on its way is a hard stop, as a second Ctrl+C
  // usually is. A save under way finishes first, so that the stop leaves no file half written.
  if (requestWaiting.exchange(true) || closeUnderWay.load()) return platform::ExitAfterSaves(2);
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a request; the byte is not needed.
  [[maybe_unused]] ssize_t ignored = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

void Install(int signal, struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, &old);
}

}  // namespace

TCloseRequestSignals::TCloseRequestSignals(QWidget& window) : window_(window) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  requestWaiting = false;
  closeUnderWay = false;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TCloseRequestSignals::TakeSignal);
  Install(SIGINT, oldInterrupt_);
  Install(SIGTERM, oldTerminate_);
}

TCloseRequestSignals::~TCloseRequestSignals() {
  if (notifier_ == nullptr) return;
  sigaction(SIGINT, &oldInterrupt_, nullptr);
  sigaction(SIGTERM, &oldTerminate_, nullptr);
  delete notifier_;
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void TCloseRequestSignals::TakeSignal() {
  char bytes[64];
  while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  // A window that closes takes the process with it.
  if (RequestClose()) closeUnderWay = true;
  requestWaiting = false;
}

// Qt takes no close() from a window that has closed already, but a run after that close (the
// command line's run after its own close) is cancelled by the window's close handling: during
// a run the window hears of every close.
bool TCloseRequestSignals::RequestClose() {
  if (!runUnderWay || window_.isVisible()) return window_.close();
  QCloseEvent event;
  QCoreApplication::sendEvent(&window_, &event);
  return event.isAccepted();
}

TCloseUnderWay::TCloseUnderWay() : before_(closeUnderWay.exchange(true)) {}

TCloseUnderWay::~TCloseUnderWay() {
  if (!accepted_) closeUnderWay = before_;
}

TRunUnderWay::TRunUnderWay()
    : closeBefore_(closeUnderWay.exchange(false)), runBefore_(std::exchange(runUnderWay, true)) {}

// A close during the run stays; one from before the run comes back.
TRunUnderWay::~TRunUnderWay() {
  runUnderWay = runBefore_;
  if (closeBefore_) closeUnderWay = true;
}

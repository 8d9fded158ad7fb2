#include "app/CloseRequestSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QSocketNotifier>
#include <QWidget>

#include "platform/SaveUnderWay.h"

namespace {

// Read end, write end. The handler may run at any moment, so it sees only this.
int signalPipe[2] = {-1, -1};
// Set by a signal or by the window's close sequence; cleared only when the window refuses the
// close. While it is set the window thread is busy elsewhere (blocked in the kernel, in a long
// match, in the close's own question) or the process is ending, and a signal is a hard stop.
std::atomic<bool> closeUnderWay{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void WriteSignalByte(int) {
  // A second signal while the first is still on its way is a hard stop, as a second Ctrl+C
  // usually is.
  // A save under way finishes first, so that the stop leaves no file half written.
  if (closeUnderWay.exchange(true)) return platform::ExitAfterSaves(2);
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
  // A window that closes takes the process with it: the flag stays set until the end.
  if (!window_.close()) closeUnderWay = false;
}

TCloseUnderWay::TCloseUnderWay() : before_(closeUnderWay.exchange(true)) {}

// A signal that came before the close began still waits for its own close.
TCloseUnderWay::~TCloseUnderWay() {
  if (!accepted_) closeUnderWay = before_;
}

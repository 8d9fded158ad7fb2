#include "app/CloseRequestSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QSocketNotifier>
#include <QWidget>

namespace {

// Read end, write end. The handler may run at any moment, so it sees only this.
int signalPipe[2] = {-1, -1};
// Set by a signal, cleared once the window thread has handled the close it asked for. While
// it is set that thread is busy elsewhere (blocked in the kernel, in a long match, in the
// close's own question), and a batch run must still be stoppable without SIGKILL.
std::atomic<bool> requestWaiting{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void WriteSignalByte(int) {
  // A second signal while the first still waits is a hard stop, as a second Ctrl+C usually is.
  if (requestWaiting.exchange(true)) _exit(2);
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
  if (!closed_) closed_ = window_.close();
  requestWaiting = false;
}

#include "app/CloseRequestSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>
#include <QWidget>

namespace {

// Read end, write end. The handler may run at any moment, so it sees only this.
int signalPipe[2] = {-1, -1};

void WriteSignalByte(int) {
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
  if (handling_ || closed_) return;
  handling_ = true;
  closed_ = window_.close();
  handling_ = false;
}

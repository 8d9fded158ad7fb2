#include "app/CloseRequestSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <type_traits>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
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
// Set while the window takes a close that a signal asked for; the window thread's alone.
bool signalClosing = false;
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

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Whoever started the program with a hang-up ignored (nohup) wants it to outlive its terminal.
bool KeepsIgnored(int signal, const struct sigaction& old) {
  return signal == SIGHUP && old.sa_handler == SIG_IGN;
}

void EndWithStopStatus(int) { platform::ExitAfterSaves(2); }

void Install(int signal, struct sigaction& old) {
  sigaction(signal, nullptr, &old);
  if (KeepsIgnored(signal, old)) return;
  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// A window left open after the main one would take input for a program that is ending: its
// dialog's OK would do nothing, and a box's would let the caller go on as if nothing had come.
void CloseOtherWindows(const QWidget& mainWindow) {
  QList<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != &mainWindow && window->isVisible()) windows.append(window);
  }
  for (const QPointer<QWidget>& window : windows) {
    if (window.isNull()) continue;  // went with one closed before it
    // A box without a Cancel button refuses close(); rejecting ends its wait all the same.
    if (auto* dialog = qobject_cast<QDialog*>(window.data())) {
      dialog->reject();
    } else {
      window->close();
    }
  }
}

}  // namespace

bool SignalAskedForThisClose() { return signalClosing; }

void EndProcessOnCloseSignals() {
  for (int signal : kCloseSignals) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (KeepsIgnored(signal, current)) continue;
    struct sigaction action {};
    action.sa_handler = EndWithStopStatus;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

TCloseRequestSignals::TCloseRequestSignals(QWidget& window) : window_(window) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  requestWaiting = false;
  closeUnderWay = false;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TCloseRequestSignals::TakeSignal);
  static_assert(std::size(kCloseSignals) == std::extent_v<decltype(oldActions_)>);
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i) {
    Install(kCloseSignals[i], oldActions_[i]);
  }
}

TCloseRequestSignals::~TCloseRequestSignals() {
  if (notifier_ == nullptr) return;
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i) {
    // One set after ours stays.
    struct sigaction current {};
    sigaction(kCloseSignals[i], nullptr, &current);
    if (current.sa_handler == WriteSignalByte) {
      sigaction(kCloseSignals[i], &oldActions_[i], nullptr);
    }
  }
  delete notifier_;
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void TCloseRequestSignals::TakeSignal() {
  char bytes[64];
  while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  const bool closed = RequestClose();
  // A window that closes takes the process with it.
  if (closed) closeUnderWay = true;
  requestWaiting = false;
  if (closed) CloseOtherWindows(window_);
}

// Qt takes no close() from a window that has closed already, but a run after that close (the
// command line's run after its own close) is cancelled by the window's close handling: during
// a run the window hears of every close.
bool TCloseRequestSignals::RequestClose() {
  const bool before = std::exchange(signalClosing, true);
  bool closed = false;
  if (!runUnderWay || window_.isVisible()) {
    closed = window_.close();
  } else {
    QCloseEvent event;
    QCoreApplication::sendEvent(&window_, &event);
    closed = event.isAccepted();
  }
  signalClosing = before;
  return closed;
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

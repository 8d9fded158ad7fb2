// The program's entry: the application, the main window, the event loop, and the exit status
// of the main window as the process's exit code.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>

#include "app/AddRuleWizardFormUnit.h"
#include "app/CloseRequestSignals.h"
#include "app/FilterConfigFormUnit.h"
#include "app/UserDialogs.h"

namespace {

// A run that writes one output file per client host needs far more files open than the usual
// soft limit of 1024.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Asks the X server that DISPLAY names, with its authority, as Qt's own connection will.
bool XDisplayOpens() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool opens = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opens;
}

// A compositor listens on a socket of that name in XDG_RUNTIME_DIR, or at that path.
bool WaylandDisplayOpens(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (name.front() != '/' && runtime == nullptr) return false;
  const std::string path = name.front() == '/' ? name : std::string(runtime) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool opens =
      connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socket);
  return opens;
}

// A display that is named but does not open (a stale ssh session's, one a cron job inherited)
// would abort Qt at start: it counts as none, and the program says so once.
void ForgetDisplayThatDoesNotOpen() {
  const std::string x = qEnvironmentVariable("DISPLAY").toStdString();
  const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (x.empty() && wayland.empty()) return;
  if (!x.empty() && XDisplayOpens()) return;
  if (!wayland.empty() && WaylandDisplayOpens(wayland)) return;
  const std::string names = x.empty() ? wayland : wayland.empty() ? x : x + " nor " + wayland;
  std::fprintf(stderr, "Cannot open the display %s: running without a window.\n", names.c_str());
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
}

// A write past the file-size limit fails with EFBIG and the run counts it as any failed write;
// the signal that comes with it would kill the process, and every other output's buffered lines
// with it. A handler that does nothing, not SIG_IGN, so that programs started from here (the
// help's viewer) get the signal's usual action.
void SurviveFileSizeLimit() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  SurviveFileSizeLimit();
  RaiseOpenFileLimit();
  ForgetDisplayThatDoesNotOpen();
  const bool display = HasDisplay();
  if (!display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  }
  // The arguments are ours, as the shell split them; Qt gets none to interpret.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("Brisquel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Brisquel"));
  QApplication::setApplicationVersion(QStringLiteral(BRISQUEL_VERSION));

  std::unique_ptr<UserDialogs> dialogs;
  if (display) {
    dialogs = std::make_unique<QtUserDialogs>();
  } else {
    dialogs = std::make_unique<HeadlessUserDialogs>();
  }
  std::unique_ptr<TFilterConfigForm> form;
  std::unique_ptr<TFormAddRuleWizard> wizard;  // goes before the window that shows it
  try {
    form = std::make_unique<TFilterConfigForm>(*dialogs);
    form->SetCommandLine(arguments);
    const TCloseRequestSignals closeOnSignals(*form);
    wizard = std::make_unique<TFormAddRuleWizard>();
    FormAddRuleWizard = wizard.get();
    // Nobody sees a window on the offscreen platform; painting it would only slow a run.
    if (!display) form->setUpdatesEnabled(false);
    application.exec();
  } catch (const std::exception& error) {
    dialogs->ShowError(error.what());
  } catch (...) {
    dialogs->ShowError("");
  }
  // Without a main window there is no exit status to return: the start failed.
  return form ? form->GetExitStatus() : 1;
}

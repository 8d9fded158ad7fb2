// The program's entry: the application, the main window, the event loop, and the exit status
// of the main window as the process's exit code.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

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

// The check's own connection to the X server. It is kept until Qt has made its own: a server
// with no other client resets itself when its last connection ends, and Qt would wait for that.
struct XDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XConnection = std::unique_ptr<xcb_connection_t, XDisconnect>;

// A server that takes the connection and never answers would hold the start inside xcb_connect
// for ever, before the window or its signal handlers exist.
constexpr std::chrono::seconds kXServerAnswerLimit(3);

// Asks the X server that DISPLAY names, with its authority, as Qt's own connection will: the
// connection when the server answers in time and has the screen that DISPLAY names, else none.
XConnection ConnectToXDisplay() {
  struct Attempt {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int screen = 0;
  };
  auto attempt = std::make_shared<Attempt>();
  const auto ask = [attempt] {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    const std::lock_guard lock(attempt->mutex);
    if (attempt->abandoned) {
      xcb_disconnect(connection);
      return;
    }
    attempt->connection = connection;
    attempt->screen = screen;
    attempt->done = true;
    attempt->answered.notify_one();
  };
  // xcb_connect takes no time limit, so it runs on a thread of its own; one left waiting on a
  // server that never answers ends with the process. Without a thread to spare it asks here.
  try {
    std::thread(ask).detach();
  } catch (const std::system_error&) {
    ask();
  }
  std::unique_lock lock(attempt->mutex);
  if (!attempt->answered.wait_for(lock, kXServerAnswerLimit, [&] { return attempt->done; })) {
    attempt->abandoned = true;
    return nullptr;
  }
  XConnection connection(attempt->connection);
  if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
  // Qt opens the screen that DISPLAY names; one the server lacks aborts it.
  const int screens = xcb_setup_roots_length(xcb_get_setup(connection.get()));
  if (attempt->screen < 0 || attempt->screen >= screens) return nullptr;
  return connection;
}

// Qt reaches Wayland only through its Wayland platform plugin, which need not be installed; it
// looks for platform plugins in the "platforms" folder of each library path and in the folder
// that QT_QPA_PLATFORM_PLUGIN_PATH names.
bool QtHasWaylandPlugin() {
  QStringList folders;
  for (const QString& path : QCoreApplication::libraryPaths()) {
    folders << path + QStringLiteral("/platforms");
  }
  const QString named = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!named.isEmpty()) folders << named;
  const QStringList plugins{QStringLiteral("libqwayland*.so")};
  return std::any_of(folders.cbegin(), folders.cend(), [&plugins](const QString& folder) {
    return !QDir(folder).entryList(plugins, QDir::Files).isEmpty();
  });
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

// A display that is named but does not open (a stale ssh session's, one a cron job inherited, a
// screen the server lacks, a Wayland one that Qt cannot reach) would abort Qt at start: it
// counts as none, and the program says so once. Where both kinds open, Qt chooses. Returns the
// check's connection to an X display that opens, for the caller to keep until Qt has its own.
XConnection ForgetDisplayThatDoesNotOpen() {
  const std::string x = qEnvironmentVariable("DISPLAY").toStdString();
  const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (x.empty() && wayland.empty()) return nullptr;
  if (!x.empty()) {
    if (XConnection connection = ConnectToXDisplay()) return connection;
  }
  if (!wayland.empty() && QtHasWaylandPlugin() && WaylandDisplayOpens(wayland)) return nullptr;
  const std::string names = x.empty() ? wayland : wayland.empty() ? x : x + " nor " + wayland;
  std::fprintf(stderr, "Cannot open the display %s: running without a window.\n", names.c_str());
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return nullptr;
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
  // A SIGINT or SIGTERM during the check ends the process as it usually does: nothing is open
  // yet that a close would have to save.
  XConnection displayCheck = ForgetDisplayThatDoesNotOpen();
  const bool display = HasDisplay();
  if (!display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  }
  // The arguments are ours, as the shell split them; Qt gets none to interpret.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  displayCheck.reset();  // Qt holds a connection of its own now
  // No display name: Qt would append it to every window's and box's caption.
  QApplication::setApplicationName(QStringLiteral("Brisquel"));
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

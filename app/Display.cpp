#include "app/Display.h"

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
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

namespace {

// A server that takes the connection and never answers would hold the start inside xcb_connect
// for ever, before the window or its signal handlers exist.
constexpr std::chrono::seconds kXServerAnswerLimit(3);

// Asks the X server that DISPLAY names, with its authority, as Qt's own connection will: the
// connection when the server answers in time and has the screen that DISPLAY names, else none.
DisplayConnection ConnectToXDisplay() {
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
  DisplayConnection connection(attempt->connection);
  if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
  // Qt opens the screen that DISPLAY names; one the server lacks aborts it.
  const int screens = xcb_setup_roots_length(xcb_get_setup(connection.get()));
  if (attempt->screen < 0 || attempt->screen >= screens) return nullptr;
  return connection;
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

// "xcb", "wayland-egl", "xcb:option=value": the platforms of Qt that show their windows on an X
// or a Wayland display.
bool NeedsDisplay(const QString& platform) {
  const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
  return name.startsWith(QLatin1String("xcb")) || name.startsWith(QLatin1String("wayland"));
}

}  // namespace

void DisplayDisconnect::operator()(xcb_connection_t* connection) const {
  xcb_disconnect(connection);
}

DisplayConnection CountDisplayThatDoesNotOpenAsNone() {
  const std::string x = qEnvironmentVariable("DISPLAY").toStdString();
  const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
  if (x.empty() && wayland.empty()) return nullptr;
  if (!x.empty()) {
    if (DisplayConnection connection = ConnectToXDisplay()) return connection;
  }
  if (!wayland.empty() && QtHasWaylandPlugin() && WaylandDisplayOpens(wayland)) return nullptr;
  const std::string names = x.empty() ? wayland : wayland.empty() ? x : x + " nor " + wayland;
  std::fprintf(stderr, "Cannot open the display %s: running without a window.\n", names.c_str());
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return nullptr;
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

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Qt tries the platforms of a list ("wayland;xcb") in turn: one of them that needs no display
// still starts.
void StartOffscreenWithoutDisplay() {
  if (HasDisplay()) return;
  const QStringList platforms =
      qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (std::all_of(platforms.cbegin(), platforms.cend(), NeedsDisplay)) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  }
}

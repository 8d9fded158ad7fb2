// Times a run of the window over a long list of logs and prints seconds and peak memory:
//
//   list_bench [LOGS]        (default 100000)
//
// The listed logs do not exist, so that marking each listed line in turn, as the run does, is
// the work that grows with the list: the run's time must stay linear in the list's length and
// its memory flat. Runs on Qt's offscreen platform, with a home of its own in a temporary folder.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "app/EditorLines.h"
#include "app/FilterConfigFormUnit.h"
#include "app/UserDialogs.h"

namespace {

long PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

std::string ListOfMissingLogs(long logs, const std::string& folder) {
  std::string list;
  for (long i = 0; i < logs; ++i) list += folder + "access-" + std::to_string(i) + ".log\n";
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const long logs = argc > 1 ? atol(argv[1]) : 100000;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("list_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  HeadlessUserDialogs dialogs;
  double seconds = 0;
  long before = 0;
  int exitStatus = 0;
  {
    TFilterConfigForm form(dialogs);
    form.TimerProgramStartup->stop();
    SetEditorText(*form.RichEditFiles, ListOfMissingLogs(logs, (home / "missing/").string()));
    before = PeakMiB();
    const auto start = std::chrono::steady_clock::now();
    form.ActionGo->trigger();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    exitStatus = form.GetExitStatus();
  }
  std::filesystem::remove_all(home);
  printf("logs %ld  run %.3f s  peak %ld MiB (%ld MiB before the run)\n", logs, seconds,
         PeakMiB(), before);
  return exitStatus;
}

// Times runs of the window over a long list of logs and prints, for each, seconds and peak
// memory:
//
//   list_bench [LOGS]        (default 100000)
//
// missing logs, offscreen   the listed logs do not exist, so that the window's own work over
//                           the list is what grows with it: the run's time must stay linear in
//                           the list's length and its memory flat.
// small logs, ...           the list names a hundred logs of 20 lines over and over: the time
//                           the window costs beside the engine. On Qt's offscreen platform, then
//                           on the display that DISPLAY names, the window minimised (as under
//                           "-nogui") and shown; a shown window must cost little more than a
//                           minimised one. Without a display the last two rows are skipped.
//
// Each row runs in a child process of its own (Qt's platform is chosen once a process), with a
// home of its own in a temporary folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include "app/EditorLines.h"
#include "app/FilterConfigFormUnit.h"
#include "app/UserDialogs.h"

namespace {

constexpr int kSmallLogs = 100;
constexpr int kSmallLogLines = 20;

struct Row {
  const char* name;
  bool missingLogs;
  bool display;
  bool shown;
};

constexpr Row kRows[] = {
    {"missing logs, offscreen", true, false, false},
    {"small logs, offscreen", false, false, false},
    {"small logs, display, minimised", false, true, false},
    {"small logs, display, shown", false, true, true},
};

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

std::string ListOfSmallLogs(long logs, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::string line =
      "10.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 200 2326 \"-\" \"M\"\n";
  for (int i = 0; i < kSmallLogs; ++i) {
    std::ofstream log(folder / ("access-" + std::to_string(i) + ".log"), std::ios::binary);
    for (int n = 0; n < kSmallLogLines; ++n) log << line;
  }
  std::string list;
  for (long i = 0; i < logs; ++i) {
    list += (folder / ("access-" + std::to_string(i % kSmallLogs) + ".log")).string() + "\n";
  }
  return list;
}

// The window as a user has it: mapped and drawn before the run starts.
void ShowAndWaitForExposure(TFilterConfigForm& form) {
  form.RestoreApplication();
  QElapsedTimer waited;
  waited.start();
  while ((form.windowHandle() == nullptr || !form.windowHandle()->isExposed()) &&
         waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QCoreApplication::processEvents();
}

int RunRow(const Row& row, long logs, char** argv) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("list_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  if (!row.display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string list = row.missingLogs ? ListOfMissingLogs(logs, (home / "missing/").string())
                                           : ListOfSmallLogs(logs, home / "logs");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  HeadlessUserDialogs dialogs;
  double seconds = 0;
  long before = 0;
  int exitStatus = 0;
  {
    TFilterConfigForm form(dialogs);
    form.TimerProgramStartup->stop();
    SetEditorText(*form.RichEditFiles, list);
    if (row.shown) {
      ShowAndWaitForExposure(form);
    } else if (row.display) {
      form.noGui = true;
      form.MinimizeApplication();
      QCoreApplication::processEvents();
    }
    before = PeakMiB();
    const auto start = std::chrono::steady_clock::now();
    form.ActionGo->trigger();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    exitStatus = form.GetExitStatus();
  }
  std::filesystem::remove_all(home);
  printf("%-32s logs %ld  run %.3f s  peak %ld MiB (%ld MiB before the run)\n", row.name, logs,
         seconds, PeakMiB(), before);
  fflush(stdout);  // the child ends with _exit
  return exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  const long logs = argc > 1 ? atol(argv[1]) : 100000;
  const bool display = getenv("DISPLAY") != nullptr && *getenv("DISPLAY") != '\0';
  int worst = 0;
  for (const Row& row : kRows) {
    if (row.display && !display) {
      printf("%-32s skipped: no display (DISPLAY is not set)\n", row.name);
      continue;
    }
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) _exit(RunRow(row, logs, argv));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      printf("%-32s failed\n", row.name);
      worst = 1;
    } else if (WEXITSTATUS(status) != 0) {
      worst = WEXITSTATUS(status);
    }
  }
  return worst;
}

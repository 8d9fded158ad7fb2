// The program's entry: the application, the main window, the event loop, and the exit status
// of the main window as the process's exit code.
#include <signal.h>
#include <sys/resource.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>

#include "app/AddRuleWizardFormUnit.h"
#include "app/CloseRequestSignals.h"
#include "app/Display.h"
#include "app/FilterConfigFormUnit.h"
#include "app/UserDialogs.h"
#include "platform/StandardStreams.h"

namespace {

// A run that writes one output file per client host needs far more files open than the usual
// soft limit of 1024.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// A write past the file-size limit fails with EFBIG, and one into a pipe whose reader has gone
// (a "| head", a closed terminal's stderr) with EPIPE; the run counts either as any failed
// write. The signal that comes with it would kill the process, and every other output's
// buffered lines with it. A handler that does nothing, not SIG_IGN, so that programs started
// from here (the help's viewer) get the signals' usual action.
void SurviveFailedWrites() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGXFSZ, SIGPIPE}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything opens a descriptor, the display check's connection and the signal pipe
  // among them: a stream closed at the start would give them its number, and messages to it.
  platform::OpenClosedStandardStreams();
  SurviveFailedWrites();
  // Until the window can take a stop as its close, and again once it has closed and the
  // program only ends, a stop ends the process with 2 at once (or once a save under way is
  // whole), not by the signal's usual action: also while the start waits, for a display that
  // does not answer or for another instance's save of the settings it reads.
  EndProcessOnCloseSignals();
  RaiseOpenFileLimit();
  DisplayConnection displayCheck = CountDisplayThatDoesNotOpenAsNone();
  const bool display = HasDisplay();
  StartOffscreenWithoutDisplay();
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
    form = std::make_unique<TFilterConfigForm>(*dialogs, arguments);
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

// The program's entry: the application, the main window, the event loop, and the exit status
// of the main window as the process's exit code.
#include <sys/resource.h>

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

}  // namespace

int main(int argc, char* argv[]) {
  RaiseOpenFileLimit();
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

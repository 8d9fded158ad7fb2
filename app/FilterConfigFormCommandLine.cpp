// The main window's command line, read once shortly after start-up, and the files dropped onto
// its file list.
#include "app/FilterConfigFormUnit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/Display.h"
#include "app/Dropper.h"
#include "app/EditorLines.h"
#include "app/FileNames.h"
#include "platform/Files.h"
#include "platform/WholeFile.h"

namespace {

// A piece of a script file that becomes one line of the editor, terminator included.
constexpr int kScriptPieceSize = 1024;

bool HasFolderPart(const std::string& name) { return name.find('/') != std::string::npos; }

// The switches that take the next argument as a file name.
bool TakesFileName(const std::string& argument) {
  return argument == "-f" || argument == "-s" || argument == "-p";
}

// A piece read by fgets without the line end that closes it (LF, or CR LF).
std::string WithoutLineEnd(const char* piece) {
  std::size_t length = std::strlen(piece);
  if (length > 0 && piece[length - 1] == '\n') {
    --length;
    if (length > 0 && piece[length - 1] == '\r') --length;
  }
  return std::string(piece, length);
}

}  // namespace

void TFilterConfigForm::SetCommandLine(std::vector<std::string> arguments) {
  commandLine_ = std::move(arguments);
}

void TFilterConfigForm::CreateFileDropper() {
  FileDropper = new TFileDropper(this);
  FileDropper->setObjectName(QStringLiteral("FileDropper"));
  FileDropper->DropSite = RichEditFiles;
  FileDropper->OnDrop = [this](QObject* sender, const std::string& fileName) {
    FileDropperDrop(sender, fileName);
  };
  FileDropper->AllowDir = false;
  FileDropper->RecurseOneSubFolder = true;
  FileDropper->Loaded();
}

void TFilterConfigForm::TimerProgramStartupTimer() {
  if (!startupPending_ || commandLineStopped_) return;
  startupPending_ = false;
  TimerProgramStartup->stop();
  const bool display = HasDisplay();
  // The pass asks its user until it reads "-nogui".
  unattended_ = false;
  if (!display && commandLine_.empty()) {
    Dialogs().ShowMessage("No display: the window cannot be shown here. "
                         "Run a project with -nogui, as below.\r\n");
    ShowCommandLineHelp("");
  }
  ProcessCommandLine();
  // Without a display nobody could close the window, so it closes itself once the pass (and
  // the run it started) is over, unless a close has already taken it away.
  if (!display && isVisible()) close();
  // A window closed during the pass was never shown, so Qt's end of the event loop with the
  // last window never comes.
  if (firstShowPending_) QCoreApplication::quit();
  // A window that a batch run left open asks its user again.
  unattended_ = false;
}

void TFilterConfigForm::ProcessCommandLine() {
  bool start = false;
  // A close request does not stop the pass; a window that it closed is not brought back. A
  // stop during one of the pass's boxes has closed the window already and ends the pass.
  bool closed = false;
  const auto closeWindow = [this] { return commandLineStopped_ || close(); };
  const int count = static_cast<int>(commandLine_.size());
  for (int i = 1; i <= count && !commandLineStopped_; ++i) {
    const std::string& argument = commandLine_[i - 1];
    if (TakesFileName(argument) && i == count) {
      ShowCommandLineHelp("ERROR: " + argument + " option needs to specify project file name");
      closed |= closeWindow();
    } else if (TakesFileName(argument)) {
      ++i;
      std::string name = commandLine_[i - 1];
      ResolveFileName(name);
      if (argument == "-f") {
        AppendEditorLine(*RichEditFiles, name);
      } else if (argument == "-s") {
        if (!AppendFileToEditor(*RichEditScript, name)) {
          commandLineFileUnread_ = true;
          closed |= closeWindow();
        }
      } else {
        LoadCommandLineProject(name);
      }
    } else if (argument == "-go") {
      start = true;
    } else if (argument == "-nogui") {
      noGui = true;
      unattended_ = true;
      start = true;
    } else if (argument == "-close") {
      autoClose = true;
    } else {
      ShowCommandLineHelp("");
      closed |= closeWindow();
    }
  }
  // A stop that came while the pass read its files, with no event loop there to take it, ends
  // the pass before its run as any other does.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  commandLinePassOpen_ = false;
  if (commandLineStopped_) return;
  if (!closed) {
    if (noGui) {
      MinimizeApplication();
    } else {
      RestoreApplication();
    }
  }
  if (start) ActionGo->trigger();
}

void TFilterConfigForm::ShowCommandLineHelp(const std::string& error) {
  std::string text = "Brisquel Commmandline Arguments:\r\n";
  if (!error.empty()) text += error + "\r\n\r\n";
  text +=
      "-f FILENAME \t (specify a log file for input)\r\n"
      "-s FILENAME \t (specify a script file)\r\n"
      "-p FILENAME \t (specify a project file)\r\n"
      "-go         \t (start immediately)\r\n"
      "-nogui      \t (no gui, pure commandline)\r\n"
      "-close      \t (auto close on completion)\r\n"
      "-help       \t (show this help)\r\n";
  ReportMessage(text);
}

void TFilterConfigForm::ResolveFileName(std::string& name) {
  if (FileExists(name) && HasFolderPart(name)) return;
  for (const std::string* folder : {&searchDir, &exeDir, &dataDir, &projectsDir}) {
    const std::string candidate = *folder + name;
    if (FileExists(candidate)) {
      name = candidate;
      return;
    }
  }
}

// A project that cannot be read is reported as the menu's load reports it. One that does not
// exist loads nothing and names a new project in the window, but a batch run that names it
// meant a file that is not there: from "-nogui" on it is reported and counted as unread.
void TFilterConfigForm::LoadCommandLineProject(const std::string& name) {
  rsIniDataProject.SetFileName(name);
  const std::string path = rsIniDataProject.GetFileName();  // the file the load looks for
  if (unattended_ && !platform::NamesSomething(path)) {
    Dialogs().ShowError("Cannot open file \"" + path + "\". " + std::strerror(ENOENT));
    commandLineFileUnread_ = true;
    return;
  }
  bool read = false;
  RunCommand([this, &name, &read] { read = LoadProject(name); });
  if (!read) commandLineFileUnread_ = true;
}

bool TFilterConfigForm::AppendFileToEditor(QPlainTextEdit& editor, const std::string& path) {
  // A folder opens for reading here, yet holds no script: it counts as a file that does not open.
  const bool folder = platform::StatPath(path.c_str()) == platform::PathKind::Directory;
  FILE* file = folder ? nullptr : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    exitStatus = 1;
    ReportMessage("Unable to open " + path);
    return false;
  }
  char piece[kScriptPieceSize];
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
    AppendEditorLine(editor, WithoutLineEnd(piece));
  }
  std::fclose(file);
  return true;
}

void TFilterConfigForm::FileDropperDrop(QObject*, const std::string& fileName) {
  AddLogFile(fileName);
}

// Projects and editors: New, Load, Save and Save As, the recent projects, the caption, the
// modified flag with its save prompt, clearing the editors, adding a log file, the help file.
#include "app/FilterConfigFormUnit.h"

#include <string>

#include <QAction>
#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QString>
#include <QUrl>

#include "app/EditorLines.h"
#include "app/FileNames.h"
#include "app/TBXMRUList.h"

namespace {

constexpr const char* kConfirmationCaption = "Confirmation Request..";

// A store keeps what a failed read took in before its error, which the next save would write
// into the project shown: a read that fails leaves the store empty.
void LoadWholeOrNothing(TrsStorage& store) {
  try {
    store.Load();
  } catch (...) {
    store.Clear();
    throw;
  }
}

}  // namespace

void TFilterConfigForm::ActionFileNewExecute() {
  if (!AskSaveIfModified()) return;
  NewProject();
  if (FileExists(defaultProjectPath)) {
    LoadProject(defaultProjectPath);
    SetProjectFileName("");
    SetModified(false);
  }
}

// Emptying the script reports a change, but a new project holds nothing to save: it starts
// unmodified.
void TFilterConfigForm::NewProject() {
  SetModified(false);
  SetProjectFileName("");
  ActionClearFileList->trigger();
  ClearScript();
  SetModified(false);
}

void TFilterConfigForm::ActionFileLoadExecute() {
  if (!AskSaveIfModified()) return;
  if (OpenDialogProject.InitialDir.empty()) OpenDialogProject.InitialDir = projectsDir;
  if (!Dialogs().ChooseFileToOpen(OpenDialogProject)) return;
  const std::string path = OpenDialogProject.FileName;
  LoadProject(path);
  OpenDialogProject.InitialDir = ExtractFilePath(path);
}

void TFilterConfigForm::TBXMRUListProjectsClick(const std::string& path) {
  if (!AskSaveIfModified()) return;
  OpenDialogProject.InitialDir = ExtractFilePath(path);
  LoadProject(path);
}

void TFilterConfigForm::ActionFileSaveExecute() {
  if (projectFileName.empty()) {
    ActionFileSaveAsExecute();
  } else {
    SaveProject(projectFileName);
  }
}

void TFilterConfigForm::ActionFileSaveAsExecute() {
  if (SaveDialogProject.InitialDir.empty()) SaveDialogProject.InitialDir = projectsDir;
  if (!Dialogs().ChooseFileToSave(SaveDialogProject)) return;
  const std::string path = SaveDialogProject.FileName;
  SaveProject(path);
  SaveDialogProject.InitialDir = ExtractFilePath(path);
}

bool TFilterConfigForm::LoadProject(const std::string& path) {
  const std::string files = EditorText(*RichEditFiles);
  const std::string script = EditorText(*RichEditScript);
  rsIniDataProject.SetFileName(path);
  LoadWholeOrNothing(rsStorageProject);
  rsPropSaverProject.LoadValues();
  if (EditorLineCount(*RichEditFiles) == 0) SetEditorText(*RichEditFiles, files);
  if (EditorLineCount(*RichEditScript) == 0) SetEditorText(*RichEditScript, script);
  SetProjectFileName(path);
  SetModified(false);
  return true;
}

bool TFilterConfigForm::SaveProject(const std::string& path) {
  rsIniDataProject.SetFileName(path);
  rsPropSaverProject.SaveValues();
  rsStorageProject.Save();
  SetProjectFileName(path);
  SetModified(false);
  return true;
}

void TFilterConfigForm::SetProjectFileName(const std::string& name) {
  projectFileName = name;
  ShowCaption();
  if (!name.empty() && name != defaultProjectPath) TBXMRUListProjects->Add(name);
}

// The application's title (appTitle, or the run's percentage during a run) leads the caption,
// and the project's name follows it.
void TFilterConfigForm::ShowCaption() {
  setWindowTitle(QString::fromLocal8Bit(
      projectFileName.empty() ? applicationTitle_
                              : applicationTitle_ + " - " + ExtractFileName(projectFileName)));
}

bool TFilterConfigForm::AskSaveIfModified() {
  if (!modified) return true;
  switch (Dialogs().AskYesNoCancel("Do you want to save your current project first?",
                                  kConfirmationCaption)) {
    case UserDialogs::Answer::Yes: ActionFileSaveExecute(); return !modified;
    case UserDialogs::Answer::No: return true;
    case UserDialogs::Answer::Cancel: break;
  }
  return false;
}

// Changes of the file list do not make the project modified: only the script's do.
void TFilterConfigForm::RichEditFilesChange() {}

void TFilterConfigForm::RichEditScriptChange() {
  if (trackScriptChanges) SetModified(true);
}

void TFilterConfigForm::ClearScript() { ClearEditor(*RichEditScript); }

void TFilterConfigForm::ActionClearFileListExecute() { ClearEditor(*RichEditFiles); }

void TFilterConfigForm::ActionClearScriptExecute() {
  if (Dialogs().AskYesNo("Are you sure you want to erase all lines of this script?",
                        kConfirmationCaption)) {
    ClearScript();
  }
}

void TFilterConfigForm::ActionAddLogFileExecute() {
  if (!Dialogs().ChooseFileToOpen(OpenDialogLogFile)) return;
  const std::string path = OpenDialogLogFile.FileName;
  OpenDialogLogFile.InitialDir = ExtractFilePath(path);
  AddLogFile(path);
}

void TFilterConfigForm::AddLogFile(const std::string& path) {
  for (const char* archive : {".tgz", ".TGZ", ".gz", ".GZ", ".zip", ".ZIP"}) {
    if (path.find(archive) != std::string::npos) {
      Dialogs().ShowMessage(
          "Sorry but compressed archive logs are not directly readable yet.\r\n\r\n"
          "You have to uncompress your log files before filtering them.\r\n\r\n"
          "This feature will be added in a future version.");
      return;
    }
  }
  AppendEditorLine(*RichEditFiles, path);
}

// A desktop with no program for HTML files opens nothing and says so on stderr only: the user
// is told, with the manual's file, so that it can be opened some other way.
void TFilterConfigForm::ActionHelpContentsExecute() {
  const std::string path = exeDir + helpFileName;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path)))) {
    Dialogs().ShowError("The manual could not be opened.\r\n\r\nIts file is " + path +
                       "; open it in a web browser.");
  }
}

// The main window: the file list and the script of a project, the run of the filter over the
// list, the project commands, the settings file and the close sequence.
//
//   QtUserDialogs dialogs;
//   TFilterConfigForm form(dialogs);      // folders, settings, an empty untitled project
//   app.exec();
//   return form.GetExitStatus();
//
// Every question, box and file dialog goes through the UserDialogs given to the constructor,
// which must outlive the window. Everything runs on the window's thread; a run pumps the
// window's events every 3000 lines and after each file, so that cancel and close still act.
// The window's members live in several files by concern: FilterConfigFormUnit.cpp (start-up,
// settings, close), FilterConfigFormRun.cpp (the run), FilterConfigFormProjects.cpp (projects
// and editors), FilterConfigFormRules.cpp (the rule wizard's command and the rules menu),
// FilterConfigFormCommandLine.cpp (the command line and dropped files).
#ifndef BRISQUEL_APP_FILTERCONFIGFORMUNIT_H_
#define BRISQUEL_APP_FILTERCONFIGFORMUNIT_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/FormPlacement.h"
#include "app/Lineparser.h"
#include "app/UserDialogs.h"
#include "engine/Twlogparser.h"
#include "storage/rsIniData.h"
#include "storage/rsPropSaver.h"
#include "storage/rsStore.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QWidget;
class TFileDropper;
class TTBXMRUList;
class TTBXStatusBar;

class TFilterConfigForm : public QMainWindow {
 public:
  // The command line is the one the start-up timer's pass reads (SetCommandLine replaces it);
  // the settings loaded here are reported as that pass reports, on stderr under "-nogui".
  explicit TFilterConfigForm(UserDialogs& dialogs, std::vector<std::string> commandLine = {});
  ~TFilterConfigForm() override;
  TFilterConfigForm(const TFilterConfigForm&) = delete;  // owns the engine and its files
  TFilterConfigForm& operator=(const TFilterConfigForm&) = delete;

  // The window is made minimised and is not mapped until the start-up timer's pass shows it:
  // restored, in the state the settings gave it (normal or maximised), or minimised under
  // "-nogui". No desktop sees it come up and go down again, and none without a window manager
  // gets a minimised window it cannot bring back.
  void MinimizeApplication();
  void RestoreApplication();
  bool IsApplicationMinimized() const;

  // A file named on the command line that could not be read is an error whatever the runs
  // after it set: a batch caller must not see success. A stop that ended the command-line pass
  // before its run is 2, as a cancelled run is.
  int GetExitStatus() const {
    return commandLineStopped_ ? 2 : commandLineFileUnread_ ? 1 : exitStatus;
  }

  // ---- start-up, settings and shutdown (FilterConfigFormUnit.cpp) ----
  bool InitializeProgram();
  void SetupFolders();
  bool LoadMainSettings();
  bool LoadSettingsAndRulesMenu();
  bool SaveMainSettings();
  bool SaveSettingsOnClose();
  void FormCloseQuery(bool& canClose);
  void FormClose();
  // The session's end asking (Qt's request to commit the data): later closes ask nothing.
  void WMQueryEndSession();
  // The session ending: Qt reports it to no window here, it ends the event loop itself.
  void WMEndSession();
  void ActionExitExecute();
  void ActionHelpAboutExecute();

  // ---- the run (FilterConfigFormRun.cpp) ----
  void ActionGoExecute();
  bool PrepareScript();
  void ReportScriptError();
  void ReportScriptNotSaved(const std::string& path);
  bool RunFilter();
  bool ProcessLogFile(const std::string& path);
  void EnterRunningState();
  void EnterIdleState();
  void MarkEditorLine(QPlainTextEdit& editor, int line, bool mark);
  void ButtonCancelProcessClick();
  static std::string FormatElapsedTime(double seconds);
  void SetStatusText(const std::string& text);
  bool ShowProgress(int perMille, int64_t lines);
  std::string StatusText() const;
  void ReportMessage(const std::string& text);

  // ---- projects and editors (FilterConfigFormProjects.cpp) ----
  void ActionFileNewExecute();
  void ActionFileLoadExecute();
  void ActionFileSaveExecute();
  void ActionFileSaveAsExecute();
  void TBXMRUListProjectsClick(const std::string& path);
  void SetProjectFileName(const std::string& name);
  bool AskSaveIfModified();
  bool IsModified() const { return modified; }
  void SetModified(bool value) { modified = value; }
  void NewProject();
  void RichEditFilesChange();
  void RichEditScriptChange();
  void ClearScript();
  bool LoadProject(const std::string& path);
  bool SaveProject(const std::string& path);
  void ActionHelpContentsExecute();
  void ActionClearFileListExecute();
  void ActionClearScriptExecute();
  void ActionAddLogFileExecute();
  void AddLogFile(const std::string& path);

  // ---- rule wizard and rules menu (FilterConfigFormRules.cpp) ----
  void ActionScriptItemAddExecute();
  void ActionScriptItemEditExecute();
  // Puts the text in as whole lines above the line that holds the caret (the selection's start),
  // as a change of the script editor.
  void InsertAboveCaretLine(const std::string& text);
  void RebuildRulesMenu();
  void TBXMRUListRulesClick(const std::string& path);
  // The whole text of a file as stored; empty when it does not open. A zero byte drops the rest of
  // the 1023-byte piece it stands in.
  static std::string ReadFileText(const std::string& path);

  // ---- command line and dropped files (FilterConfigFormCommandLine.cpp) ----
  // The arguments after the program's name, as the shell split them; read once, by the first
  // event of TimerProgramStartup.
  void SetCommandLine(std::vector<std::string> arguments);
  void TimerProgramStartupTimer();
  void ProcessCommandLine();
  void ShowCommandLineHelp(const std::string& error);
  void ResolveFileName(std::string& name);
  void LoadCommandLineProject(const std::string& name);
  bool AppendFileToEditor(QPlainTextEdit& editor, const std::string& path);
  void FileDropperDrop(QObject* sender, const std::string& fileName);

  // Called by ShowProgress with its arguments, before anything is shown; lets a test watch and
  // steer a run at the moments the window is updated.
  std::function<void(int perMille, int64_t lines)> OnShowProgress;
  // The run's clock in milliseconds, which spaces the window's updates; empty: the system's
  // steady clock. A test puts its own, so that no test depends on the machine's speed.
  std::function<int64_t()> ProgressClock;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The design's widths of the status text's and CANCEL's panels.
  static constexpr int kDesignedStatusTextSize = 220;
  static constexpr int kDesignedCancelSize = 90;

  void CreateActions();
  void CreateMenus();
  void CreatePanes();
  void CreateStatusBar();
  void CreateContextMenus();
  void CreateStorage();
  void ConnectHandlers();
  // Runs a command as the event loop would: an error of the settings layer leaving it is shown
  // in an error box and ends the command.
  void RunCommand(void (TFilterConfigForm::*command)());
  void RunCommand(const std::function<void()>& command);
  // Where every box and question goes: to the user, or to stderr where nobody is there to
  // answer (the command-line pass from "-nogui" on).
  UserDialogs& Dialogs() { return unattended_ ? batchDialogs_ : dialogs_; }
  void MoveDamagedSettingsAside(const std::string& reason);
  void SetMenusEnabled(bool enabled);
  // The application's title, the run's percentage during a run: it leads the window's caption,
  // which the taskbar shows here.
  void SetApplicationTitle(const std::string& title);
  void ShowCaption();
  int SplitterPos() const;
  void SetSplitterPos(int position);
  // None while the window manager has not placed the window: the settings keep theirs.
  std::optional<std::string> PlacementText() const;
  void RestorePlacement(const std::string& text);
  // What the run lost (outputs, input, lines of a looping script), to stand after its final
  // text; empty when nothing.
  std::string FailureReport() const;
  int StatusTextPanelSize() const;
  // The width of the widest progress text in the status panel's font.
  int ProgressTextWidth() const;
  // The design's pixels grown for the font in use (DesignScale.h): the window's sizes, the
  // panes' and the status bar's.
  void ScaleToFont();
  int Scaled(int designed) const;
  // Brings the mark of the log being read, the progress, the status text and the title up to
  // date: at once when now is set, else only when the last update is long enough ago.
  void ShowRunProgress(int perMille, int64_t lines, bool now);
  // The final report of the last run: in a box where the window stays open after it, else on
  // the standard error stream.
  void ReportRunLoss();
  void CreateFileDropper();

 public:
  // ---- members of the window, in their order ----
  TesselParser logParser;
  LmConfigManager configManager;
  bool portableMode = false;
  std::string configDir;
  std::string exeDir;
  std::string dataDir;
  std::string projectsDir;
  std::string rulesDir;
  std::string searchDir;
  std::string appTitle;
  std::string helpFileName;
  std::string settingsFileName;
  std::string defaultProjectPath;
  std::string projectFileName;
  bool trackScriptChanges = false;
  bool modified = false;
  bool endingSession = false;
  bool cancelRequested = false;
  bool running = false;
  bool noGui = false;
  bool autoClose = false;
  int32_t exitStatus = 0;
  time_t runStartTime = 0;
  int64_t totalLines = 0;
  uint64_t totalBytes = 0;

  // ---- components of the form ----
  QMenu* TBXSubmenuItemFile = nullptr;
  QMenu* TBXSubmenuItemInsertRules = nullptr;
  QMenu* TBXSubmenuItemHelp = nullptr;
  QSplitter* acSplitterPanelMain = nullptr;
  QWidget* acSplitterPanelFileList = nullptr;
  QWidget* acSplitterPanelScript = nullptr;
  QLabel* LabelFiles = nullptr;
  QLabel* LabelScript = nullptr;
  QPlainTextEdit* RichEditFiles = nullptr;
  QPlainTextEdit* RichEditScript = nullptr;
  QPushButton* ButtonGo = nullptr;
  TTBXStatusBar* TBXStatusBar = nullptr;
  QProgressBar* ProgressBarStatusBar = nullptr;
  QPushButton* ButtonCancelProcess = nullptr;
  QMenu* TBXPopupMenuFiles = nullptr;
  QMenu* TBXPopupMenuScript = nullptr;

  QAction* ActionFileNew = nullptr;
  QAction* ActionFileLoad = nullptr;
  QAction* ActionFileSave = nullptr;
  QAction* ActionFileSaveAs = nullptr;
  QAction* ActionHelpContents = nullptr;
  QAction* ActionHelpAbout = nullptr;
  QAction* ActionExit = nullptr;
  QAction* ActionClearFileList = nullptr;
  QAction* ActionGo = nullptr;
  QAction* ActionClearScript = nullptr;
  QAction* ActionScriptItemAdd = nullptr;
  QAction* ActionScriptItemEdit = nullptr;
  QAction* ActionAddLogFile = nullptr;

  TrsStorage rsStorageMain;
  TrsIniData rsIniDataMain;
  TrsPropSaver rsPropSaverMain;
  TrsStorage rsStorageProject;
  TrsIniData rsIniDataProject;
  TrsPropSaver rsPropSaverProject;
  TFileDialog OpenDialogProject;
  TFileDialog SaveDialogProject;
  TFileDialog OpenDialogLogFile;
  TTBXMRUList* TBXMRUListProjects = nullptr;
  TTBXMRUList* TBXMRUListRules = nullptr;
  QTimer* TimerProgramStartup = nullptr;
  TFileDropper* FileDropper = nullptr;

 private:
  UserDialogs& dialogs_;
  UnattendedUserDialogs batchDialogs_;
  // Set while a batch run's command line is read and run: nobody waits for its boxes.
  bool unattended_ = false;
  QLabel* statusPanelText_ = nullptr;
  double designScale_ = 1.0;
  // The placement read from the settings; Qt keeps no minimised or maximised positions.
  TFormPlacement placement_;
  TPlacementWatch* placementWatch_ = nullptr;
  // Our own, not Qt's application display name, which Qt would append to every caption.
  std::string applicationTitle_;
  // The designed height of the file-list pane until the splitter has been laid out.
  int splitterPos_ = 152;
  std::vector<std::string> commandLine_;
  // Cleared by the first start-up timer event; later ones do nothing.
  bool startupPending_ = true;
  // The line of the file list being read, and the one whose mark the window shows (-1: none).
  int readLog_ = -1;
  int markedLog_ = -1;
  // The run's clock reading before which the window is not updated again.
  int64_t nextRunUpdate_ = 0;
  // The final status text of the last run, in the bytes it was made of.
  std::string runReport_;
  // The settings file did not read and could not be moved aside: no save may replace it.
  bool keepUnreadSettings_ = false;
  // A file named by "-s" or "-p" did not read: the process ends with 1 whatever a run set.
  bool commandLineFileUnread_ = false;
  // Until the command-line pass starts its run or ends: a signal's close meanwhile is a stop
  // that ends the pass (commandLineStopped_), where a close of the pass's own goes on with it.
  bool commandLinePassOpen_ = true;
  bool commandLineStopped_ = false;
  // Minimised as the form is made, and not mapped, until the window is first shown. Qt is not
  // told: a placement given to a hidden window that Qt holds minimised comes up normal where
  // it should be maximised.
  bool firstShowPending_ = true;
};

#endif  // BRISQUEL_APP_FILTERCONFIGFORMUNIT_H_

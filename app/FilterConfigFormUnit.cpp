#include "app/FilterConfigFormUnit.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CloseRequestSignals.h"
#include "app/DesignScale.h"
#include "app/Display.h"
#include "app/Dropper.h"
#include "app/EditorLines.h"
#include "app/FileNames.h"
#include "app/TBXMRUList.h"
#include "app/TBXStatusBar.h"
#include "configdir/Lmutils_win.h"
#include "platform/Files.h"
#include "platform/Program.h"
#include "storage/rsSysUtils.h"

namespace {

constexpr int kClientWidth = 395;
constexpr int kClientHeight = 358;
constexpr int kMinimumPaneHeight = 120;
constexpr int kDesignedSplitterPos = 152;
// A pane's margin to the left and right of its caption and editor.
constexpr int kPaneMargin = 4;

// A store, its file and its saver: the file's path is exactly the name it is given.
void LinkStorage(TrsStorage& store, TrsIniData& file, TrsPropSaver& saver, const char* section) {
  store.SetData(&file);
  file.SetFileDir(fdCustom);
  file.SetOptions(0);
  saver.Storage = &store;
  saver.Section = section;
}

// An editor's lines, kept under "<editor>.Lines".
void KeepEditorLines(TrsPropSaver& saver, const std::string& name, QPlainTextEdit& editor) {
  saver.AddStringList(
      name + ".Lines", [&editor] { return EditorLines(editor); },
      [&editor](const std::vector<std::string>& lines) { SetEditorLines(editor, lines); });
}

// The first folder of a file dialog, kept under "<dialog>.InitialDir".
void KeepInitialDir(TrsPropSaver& saver, const std::string& name, TFileDialog& dialog) {
  saver.AddText(
      name + ".InitialDir", [&dialog] { return dialog.InitialDir; },
      [&dialog](const std::string& folder) { dialog.InitialDir = folder; });
}

QAction* NewAction(QObject* owner, const char* name, const char* caption) {
  auto* action = new QAction(QString::fromLatin1(caption), owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// An editor of whole lines: no word wrap, both scroll bars, its own context menu.
QPlainTextEdit* NewEditor(QWidget* parent, const char* name) {
  auto* editor = new QPlainTextEdit(parent);
  editor->setObjectName(QString::fromLatin1(name));
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  // Tab moves on, as in the other controls: a keyboard user must be able to leave the editor,
  // and a tab typed at a path's end would name a file that is not there.
  editor->setTabChangesFocus(true);
  return editor;
}

// Keeps dragged files off an editor that takes dragged text: only the file list takes files, and
// a file's address pasted into the script would be script text nobody wrote.
class FileDragRefuser : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->mimeData() != nullptr && !TFileDropper::DroppedNames(*drag->mimeData()).empty()) {
        drag->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// A pane of the splitter: a label above an editor, the pane at least kMinimumPaneHeight high.
struct Pane {
  QWidget* widget;
  QLabel* label;
  QPlainTextEdit* editor;
  QVBoxLayout* layout;
};

Pane NewPane(QSplitter& splitter, const char* name, const char* caption, const char* editorName) {
  auto* widget = new QWidget(&splitter);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setMinimumHeight(kMinimumPaneHeight);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(kPaneMargin, 2, kPaneMargin, 2);
  layout->setSpacing(2);
  auto* label = new QLabel(QString::fromLatin1(caption), widget);
  QPlainTextEdit* editor = NewEditor(widget, editorName);
  label->setBuddy(editor);
  layout->addWidget(label);
  layout->addWidget(editor, 1);
  splitter.addWidget(widget);
  return {widget, label, editor, layout};
}

}  // namespace

TFilterConfigForm::TFilterConfigForm(UserDialogs& dialogs, std::vector<std::string> commandLine)
    : dialogs_(dialogs),
      batchDialogs_(dialogs, "-nogui"),
      unattended_(std::find(commandLine.begin(), commandLine.end(), "-nogui") != commandLine.end()) {
  SetCommandLine(std::move(commandLine));
  setObjectName(QStringLiteral("FilterConfigForm"));
  placementWatch_ = new TPlacementWatch(*this);
  CreateActions();
  CreateMenus();
  CreatePanes();
  CreateStatusBar();
  CreateContextMenus();
  CreateStorage();
  CreateFileDropper();
  ScaleToFont();
  TimerProgramStartup = new QTimer(this);
  TimerProgramStartup->setObjectName(QStringLiteral("TimerProgramStartup"));
  TimerProgramStartup->setInterval(100);
  TimerProgramStartup->setSingleShot(true);
  ConnectHandlers();

  InitializeProgram();
  LoadSettingsAndRulesMenu();
  trackScriptChanges = true;
  running = false;
  noGui = false;
  autoClose = false;
  exitStatus = 0;
  EnterIdleState();
  SetProjectFileName("");
  // Started last: a box shown while the window is made runs events, and the timer must not read
  // the command line before the window is whole and has been given it.
  TimerProgramStartup->start();
}

// The editors go with the base window, after the members their change handlers read.
TFilterConfigForm::~TFilterConfigForm() {
  RichEditFiles->disconnect(this);
  RichEditScript->disconnect(this);
}

// ---- the form ----

void TFilterConfigForm::CreateActions() {
  ActionFileNew = NewAction(this, "ActionFileNew", "&New Project");
  ActionFileLoad = NewAction(this, "ActionFileLoad", "&Load Project..");
  ActionFileSave = NewAction(this, "ActionFileSave", "&Save Project");
  ActionFileSaveAs = NewAction(this, "ActionFileSaveAs", "Save Project As..");
  ActionHelpContents = NewAction(this, "ActionHelpContents", "&Contents");
  ActionHelpAbout = NewAction(this, "ActionHelpAbout", "&About");
  ActionExit = NewAction(this, "ActionExit", "Exit");
  ActionClearFileList = NewAction(this, "ActionClearFileList", "&Clear File List");
  ActionGo = NewAction(this, "ActionGo", "&GO!");
  ActionClearScript = NewAction(this, "ActionClearScript", "&Clear Script");
  ActionScriptItemAdd = NewAction(this, "ActionScriptItemAdd", "&Add New Script Rule..");
  ActionScriptItemEdit = NewAction(this, "ActionScriptItemEdit", "&Edit This Script Rule..");
  ActionAddLogFile = NewAction(this, "ActionAddLogFile", "&Add a Log File to Input List..");
}

void TFilterConfigForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("TBXToolbarMain"));

  TBXSubmenuItemFile = bar->addMenu(QStringLiteral("&File"));
  TBXSubmenuItemFile->setObjectName(QStringLiteral("TBXSubmenuItemFile"));
  TBXSubmenuItemFile->addAction(ActionFileNew);
  TBXSubmenuItemFile->addSeparator();
  TBXSubmenuItemFile->addAction(ActionFileLoad);
  TBXSubmenuItemFile->addAction(ActionFileSave);
  TBXSubmenuItemFile->addAction(ActionFileSaveAs);
  TBXSubmenuItemFile->addSeparator();
  QAction* afterProjects = TBXSubmenuItemFile->addSeparator();
  TBXSubmenuItemFile->addAction(ActionAddLogFile);
  TBXSubmenuItemFile->addSeparator();
  TBXSubmenuItemFile->addAction(ActionExit);
  TBXMRUListProjects = new TTBXMRUList(10, this);
  TBXMRUListProjects->setObjectName(QStringLiteral("TBXMRUListProjects"));
  TBXMRUListProjects->ShowIn(TBXSubmenuItemFile, afterProjects);

  TBXSubmenuItemInsertRules = bar->addMenu(QStringLiteral("&Insert Rule"));
  TBXSubmenuItemInsertRules->setObjectName(QStringLiteral("TBXSubmenuItemInsertRules"));
  // The same command as in the script's context menu, with a caption of its own here.
  auto* wizardItem = new QAction(QStringLiteral("&Add New Script Rule Using Wizard.."), this);
  wizardItem->setObjectName(QStringLiteral("TBXItemScriptItemAdd"));
  connect(wizardItem, &QAction::triggered, ActionScriptItemAdd, &QAction::trigger);
  TBXSubmenuItemInsertRules->addAction(wizardItem);
  TBXSubmenuItemInsertRules->addSeparator();
  TBXMRUListRules = new TTBXMRUList(400, this);
  TBXMRUListRules->setObjectName(QStringLiteral("TBXMRUListRules"));
  TBXMRUListRules->ShowIn(TBXSubmenuItemInsertRules, nullptr);

  TBXSubmenuItemHelp = bar->addMenu(QStringLiteral("&Help"));
  TBXSubmenuItemHelp->setObjectName(QStringLiteral("TBXSubmenuItemHelp"));
  TBXSubmenuItemHelp->addAction(ActionHelpContents);
  TBXSubmenuItemHelp->addAction(ActionHelpAbout);
}

void TFilterConfigForm::CreatePanes() {
  acSplitterPanelMain = new QSplitter(Qt::Vertical, this);
  acSplitterPanelMain->setObjectName(QStringLiteral("acSplitterPanelMain"));
  acSplitterPanelMain->setChildrenCollapsible(false);

  const Pane files = NewPane(*acSplitterPanelMain, "acSplitterPanelFileList",
                            "Log Files to Process (Drag+Drop from explorer)", "RichEditFiles");
  acSplitterPanelFileList = files.widget;
  LabelFiles = files.label;
  RichEditFiles = files.editor;
  const Pane script = NewPane(*acSplitterPanelMain, "acSplitterPanelScript", "Brisquel Script",
                              "RichEditScript");
  acSplitterPanelScript = script.widget;
  LabelScript = script.label;
  RichEditScript = script.editor;
  RichEditScript->viewport()->installEventFilter(new FileDragRefuser(RichEditScript));
  ButtonGo = new QPushButton(ActionGo->text(), acSplitterPanelScript);
  ButtonGo->setObjectName(QStringLiteral("ButtonGo"));
  script.layout->addWidget(ButtonGo);
  // The file list keeps its height when the window is resized; the script takes the rest.
  acSplitterPanelMain->setStretchFactor(0, 0);
  acSplitterPanelMain->setStretchFactor(1, 1);
  SetSplitterPos(kDesignedSplitterPos);
  setCentralWidget(acSplitterPanelMain);
}

void TFilterConfigForm::CreateStatusBar() {
  TBXStatusBar = new TTBXStatusBar(this);
  TBXStatusBar->setObjectName(QStringLiteral("TBXStatusBar"));
  statusPanelText_ = new TTBXStatusPanelText;
  statusPanelText_->setObjectName(QStringLiteral("TBXStatusPanelText"));
  ProgressBarStatusBar = new QProgressBar;
  ProgressBarStatusBar->setObjectName(QStringLiteral("ProgressBarStatusBar"));
  ProgressBarStatusBar->setRange(0, 1000);
  ProgressBarStatusBar->setTextVisible(false);
  ButtonCancelProcess = new QPushButton(QStringLiteral("&CANCEL"));
  ButtonCancelProcess->setObjectName(QStringLiteral("ButtonCancelProcess"));
  TBXStatusBar->AddPanel(statusPanelText_, kDesignedStatusTextSize, 0);
  TBXStatusBar->AddPanel(ProgressBarStatusBar, 0, 1);
  TBXStatusBar->AddPanel(ButtonCancelProcess, kDesignedCancelSize, 0);
  setStatusBar(TBXStatusBar);
}

// The design's pixels are for an 8 point dialog font. They grow with the font in use, and
// further where the captions, the whole progress text, a progress bar of the width its style
// needs or CANCEL would not fit the room the design gives them, so that all of them fit the
// window at its least size.
void TFilterConfigForm::ScaleToFont() {
  TDesignScale scale(fontMetrics());
  for (QLabel* caption : {LabelFiles, LabelScript}) {
    scale.Fit(caption->sizeHint(), kClientWidth - 2 * kPaneMargin, 0);
  }
  scale.Fit({ProgressTextWidth(), 0}, kDesignedStatusTextSize, 0);
  // What the design leaves the progress bar beside the other two panels, less their spacing.
  constexpr int kDesignedProgressWidth = kClientWidth - kDesignedStatusTextSize -
                                         kDesignedCancelSize - 10;
  scale.Fit(ProgressBarStatusBar->minimumSizeHint(), kDesignedProgressWidth, 0);
  scale.Fit(ButtonCancelProcess->minimumSizeHint(), kDesignedCancelSize, 0);
  designScale_ = scale.Factor();

  for (QWidget* pane : {acSplitterPanelFileList, acSplitterPanelScript}) {
    pane->setMinimumHeight(Scaled(kMinimumPaneHeight));
  }
  SetSplitterPos(Scaled(kDesignedSplitterPos));
  resize(Scaled(kClientWidth), Scaled(kClientHeight));
  setMinimumSize(Scaled(kClientWidth), Scaled(kClientHeight));
}

int TFilterConfigForm::Scaled(int designed) const {
  return TDesignScale::Scaled(designed, designScale_);
}

void TFilterConfigForm::CreateContextMenus() {
  TBXPopupMenuFiles = new QMenu(this);
  TBXPopupMenuFiles->setObjectName(QStringLiteral("TBXPopupMenuFiles"));
  TBXPopupMenuFiles->addAction(ActionAddLogFile);
  TBXPopupMenuFiles->addSeparator();
  TBXPopupMenuFiles->addAction(ActionClearFileList);

  TBXPopupMenuScript = new QMenu(this);
  TBXPopupMenuScript->setObjectName(QStringLiteral("TBXPopupMenuScript"));
  TBXPopupMenuScript->addAction(ActionScriptItemAdd);
  TBXPopupMenuScript->addSeparator();
  TBXPopupMenuScript->addAction(ActionClearScript);

  connect(RichEditFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    TBXPopupMenuFiles->popup(RichEditFiles->viewport()->mapToGlobal(at));
  });
  connect(RichEditScript, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    TBXPopupMenuScript->popup(RichEditScript->viewport()->mapToGlobal(at));
  });
}

void TFilterConfigForm::CreateStorage() {
  LinkStorage(rsStorageMain, rsIniDataMain, rsPropSaverMain, "FilterConfigForm.rsPropSaverMain");
  rsPropSaverMain.AddInteger(
      "acSplitterPanelMain.SplitterPos", [this] { return SplitterPos(); },
      [this](int32_t position) { SetSplitterPos(position); });
  KeepInitialDir(rsPropSaverMain, "OpenDialogProject", OpenDialogProject);
  KeepInitialDir(rsPropSaverMain, "SaveDialogProject", SaveDialogProject);
  rsPropSaverMain.AddStringList(
      "TBXMRUListProjects.Items", [this] { return TBXMRUListProjects->Items(); },
      [this](const std::vector<std::string>& items) { TBXMRUListProjects->SetItems(items); });
  KeepInitialDir(rsPropSaverMain, "OpenDialogLogFile", OpenDialogLogFile);
  rsPropSaverMain.PlacementGetter = [this] { return PlacementText(); };
  rsPropSaverMain.PlacementSetter = [this](const std::string& text) { RestorePlacement(text); };

  LinkStorage(rsStorageProject, rsIniDataProject, rsPropSaverProject,
              "FilterConfigForm.rsPropSaverProject");
  KeepEditorLines(rsPropSaverProject, "RichEditFiles", *RichEditFiles);
  KeepEditorLines(rsPropSaverProject, "RichEditScript", *RichEditScript);
  KeepInitialDir(rsPropSaverProject, "OpenDialogProject", OpenDialogProject);
  KeepInitialDir(rsPropSaverProject, "SaveDialogProject", SaveDialogProject);
  KeepInitialDir(rsPropSaverProject, "OpenDialogLogFile", OpenDialogLogFile);

  OpenDialogProject.Title = "Load Brisquel Project..";
  OpenDialogProject.Filter = "Brisquel Scripts (*.bsq)|*.bsq|All Files (*.*)|*.*";
  OpenDialogProject.DefaultExt = "bsq";
  SaveDialogProject.Title = "Save Brisquel Project As..";
  SaveDialogProject.Filter = OpenDialogProject.Filter;
  SaveDialogProject.DefaultExt = "bsq";
  SaveDialogProject.OverwritePrompt = true;
  OpenDialogLogFile.Title = "Browse to a DECOMPRESSED Apache log file..";
  OpenDialogLogFile.Filter = "All Files (*.*)|*.*";
}

void TFilterConfigForm::ConnectHandlers() {
  const std::pair<QAction*, void (TFilterConfigForm::*)()> commands[] = {
      {ActionFileNew, &TFilterConfigForm::ActionFileNewExecute},
      {ActionFileLoad, &TFilterConfigForm::ActionFileLoadExecute},
      {ActionFileSave, &TFilterConfigForm::ActionFileSaveExecute},
      {ActionFileSaveAs, &TFilterConfigForm::ActionFileSaveAsExecute},
      {ActionHelpContents, &TFilterConfigForm::ActionHelpContentsExecute},
      {ActionHelpAbout, &TFilterConfigForm::ActionHelpAboutExecute},
      {ActionExit, &TFilterConfigForm::ActionExitExecute},
      {ActionClearFileList, &TFilterConfigForm::ActionClearFileListExecute},
      {ActionGo, &TFilterConfigForm::ActionGoExecute},
      {ActionClearScript, &TFilterConfigForm::ActionClearScriptExecute},
      {ActionScriptItemAdd, &TFilterConfigForm::ActionScriptItemAddExecute},
      {ActionScriptItemEdit, &TFilterConfigForm::ActionScriptItemEditExecute},
      {ActionAddLogFile, &TFilterConfigForm::ActionAddLogFileExecute},
  };
  for (const auto& [action, command] : commands) {
    connect(action, &QAction::triggered, this, [this, command = command] { RunCommand(command); });
  }
  connect(ButtonGo, &QPushButton::clicked, ActionGo, &QAction::trigger);
  connect(TimerProgramStartup, &QTimer::timeout, this, [this] { TimerProgramStartupTimer(); });
  connect(ButtonCancelProcess, &QPushButton::clicked, this, [this] { ButtonCancelProcessClick(); });
  connect(RichEditFiles, &QPlainTextEdit::textChanged, this, [this] { RichEditFilesChange(); });
  connect(RichEditScript, &QPlainTextEdit::textChanged, this, [this] { RichEditScriptChange(); });
  TBXMRUListProjects->OnClick = [this](const std::string& path) {
    RunCommand([this, path] { TBXMRUListProjectsClick(path); });
  };
  TBXMRUListRules->OnClick = [this](const std::string& path) { TBXMRUListRulesClick(path); };
  // The request to commit the data is the session's end asking. Its request to save the state is
  // none: a session manager sends that to every client right after it registers, and at each
  // checkpoint, and the session really ending quits the event loop without a close.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { WMQueryEndSession(); });
  }
}

void TFilterConfigForm::RunCommand(void (TFilterConfigForm::*command)()) {
  RunCommand([this, command] { (this->*command)(); });
}

void TFilterConfigForm::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    Dialogs().ShowError(error.what());
  }
}

// ---- start-up ----

bool TFilterConfigForm::InitializeProgram() {
  trackScriptChanges = false;
  endingSession = false;
  SetupFolders();
  NewProject();
  return true;
}

void TFilterConfigForm::SetupFolders() {
  char program[platform::kMaxPath];
  platform::ProgramFileName(program, sizeof program);
  exeDir = ExtractFilePath(program);
  portableMode = false;
  std::string folder;
  FindConfigDir("", folder, true, "Brisquel", "Tarnwick/Brisquel", portableMode);
  InstallFileInConfigDir("", "Brisquel.ini", folder, true);
  configDir = folder;
  dataDir = configDir;
  projectsDir = configDir + "Projects/";
  rulesDir = configDir + "Rules/";
  searchDir = configDir;
  appTitle = "Brisquel";
  applicationTitle_ = appTitle;
  helpFileName = "Brisquel.html";
  settingsFileName = "Brisquel.ini";
  defaultProjectPath = projectsDir + "Default.bsq";
  rsIniDataMain.SetFileName(dataDir + settingsFileName);
}

bool TFilterConfigForm::LoadMainSettings() {
  try {
    rsStorageMain.Load();
  } catch (const ErsStorageError& error) {
    MoveDamagedSettingsAside(error.what());
    return true;
  }
  rsPropSaverMain.LoadValues();
  return true;
}

// A settings file that does not read would be overwritten at the next close: it is kept aside
// under a name that says why, and the window starts with the form's values. One that cannot be
// moved aside stays where it is, and the close leaves it so: the next start reads it again.
void TFilterConfigForm::MoveDamagedSettingsAside(const std::string& reason) {
  rsStorageMain.Clear();
  const std::string path = rsIniDataMain.GetFileName();
  std::string aside = path + ".unreadable";
  for (int n = 2; platform::StatPath(aside.c_str()) != platform::PathKind::Missing; ++n) {
    aside = path + ".unreadable-" + std::to_string(n);
  }
  // The reason names the file.
  std::string text = "The settings file could not be read:\r\n" + reason + "\r\n\r\n";
  if (std::rename(path.c_str(), aside.c_str()) == 0) {
    text += "It was kept as " + aside + "; the program starts with its default settings.";
  } else {
    text += "It could not be moved aside either; the program starts with its default settings, "
            "and leaves the file as it is: the settings are not saved when it closes.";
    keepUnreadSettings_ = true;
  }
  Dialogs().ShowError(text);
}

bool TFilterConfigForm::LoadSettingsAndRulesMenu() {
  const bool loaded = LoadMainSettings();
  RebuildRulesMenu();
  return loaded;
}

bool TFilterConfigForm::SaveMainSettings() {
  if (keepUnreadSettings_) {
    Dialogs().ShowError("The settings were not saved: " + rsIniDataMain.GetFileName() +
                        " could not be read at the start and is left as it is.");
    return true;
  }
  rsPropSaverMain.SaveValues();
  rsStorageMain.Save();
  return true;
}

bool TFilterConfigForm::SaveSettingsOnClose() { return SaveMainSettings(); }

void TFilterConfigForm::MinimizeApplication() {
  firstShowPending_ = false;
  showMinimized();
}

void TFilterConfigForm::RestoreApplication() {
  firstShowPending_ = false;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    raise();
    activateWindow();
  }
}

bool TFilterConfigForm::IsApplicationMinimized() const {
  return firstShowPending_ || isMinimized();
}

// ---- placement and the splitter ----

int TFilterConfigForm::SplitterPos() const {
  const QList<int> sizes = acSplitterPanelMain->sizes();
  return acSplitterPanelMain->isVisible() && !sizes.isEmpty() ? sizes.first() : splitterPos_;
}

// A position no window can have (as a damaged settings file may hold) counts as none given.
void TFilterConfigForm::SetSplitterPos(int position) {
  if (position < 0 || position > QWIDGETSIZE_MAX) return;
  splitterPos_ = position;
  const int total = acSplitterPanelMain->isVisible() ? acSplitterPanelMain->height() : 0;
  acSplitterPanelMain->setSizes(
      {position, std::max(total - position, Scaled(kMinimumPaneHeight))});
}

// Without a display the window stands on the offscreen platform, where nobody sees it and no
// window manager places it: Qt puts it at 2,2 inside a frame of its own making.
std::optional<std::string> TFilterConfigForm::PlacementText() const {
  if (!HasDisplay() || !placementWatch_->Placed()) return std::nullopt;
  return PlacementOfWindow(*this, IsApplicationMinimized(), placement_).ToText();
}

void TFilterConfigForm::RestorePlacement(const std::string& text) {
  if (!TFormPlacement::FromText(text, placement_)) return;
  PlaceWindow(*this, placement_);
}

// ---- the close sequence ----

void TFilterConfigForm::closeEvent(QCloseEvent* event) {
  // Whoever asked for the close, nobody may be there to answer its question: a signal now ends
  // the process.
  TCloseUnderWay closing;
  bool canClose = true;
  try {
    FormCloseQuery(canClose);
  } catch (const std::exception& error) {
    Dialogs().ShowError(error.what());
    canClose = false;
  }
  if (!canClose) {
    event->ignore();
    return;
  }
  closing.Accepted();
  // Whoever stops the program before the command line's run wants no run: a batch job's
  // timeout, a user's kill.
  if (commandLinePassOpen_ && SignalAskedForThisClose()) commandLineStopped_ = true;
  FormClose();
  event->accept();
  // Qt ends the event loop when the last window that was shown closes. A window closed before
  // it was ever shown ends the loop here, unless the command-line pass is under way: its later
  // boxes must still show, so the pass ends the loop once it is over.
  if (firstShowPending_ && startupPending_) QCoreApplication::quit();
}

void TFilterConfigForm::FormCloseQuery(bool& canClose) {
  if (running) cancelRequested = true;
  canClose = endingSession ? true : AskSaveIfModified();
}

// A settings file that cannot be written must not keep the window open: the user is told, and
// the window closes.
void TFilterConfigForm::FormClose() {
  try {
    SaveSettingsOnClose();
  } catch (const std::exception& error) {
    Dialogs().ShowError(error.what());
  }
}

void TFilterConfigForm::WMQueryEndSession() { endingSession = true; }

void TFilterConfigForm::WMEndSession() { endingSession = true; }

void TFilterConfigForm::ActionExitExecute() { close(); }

void TFilterConfigForm::ActionHelpAboutExecute() {
  Dialogs().ShowMessage(
      "Brisquel " BRISQUEL_VERSION
      "\r\n\r\nFilters web-server access logs in the Apache combined "
      "format through a rule script and writes the lines it selects to output files.");
}

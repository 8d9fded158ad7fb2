// The run: from "&GO!" through the engine over every listed log to the final status line, the
// progress shown every 3000 lines, cancel, and the exit status.
#include "app/FilterConfigFormUnit.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMargins>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>

#include "app/CloseRequestSignals.h"
#include "app/EditorLines.h"
#include "app/FileNames.h"
#include "app/TBXStatusBar.h"
#include "platform/Files.h"
#include "platform/SaveUnderWay.h"
#include "storage/rsSysUtils.h"

namespace {

constexpr int kProgressInterval = 3000;
constexpr uint64_t kMegabyte = 1000000;
// A run updates the window at most five times a second: each title set is answered by the
// window manager and each mark and progress step is painted, and a long list of small logs
// would otherwise spend more time on the desktop than on its logs.
constexpr int64_t kRunUpdateSpacingMs = 200;

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "45.30": two decimals with a point, whatever the user's locale.
std::string FixedTwoDecimals(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, result.ptr);
}

std::string ProgressText(uint64_t position, int perMille, int64_t lines) {
  return "Imported " + std::to_string(position / kMegabyte) + "mb - " +
         FixedTwoDecimals(perMille * 0.1) + "% / " + std::to_string(lines) + " lines";
}

std::string Counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A script cut short by a full disk would load as a valid shorter script: a failed write counts
// as a file not written.
bool WriteEditorLines(QPlainTextEdit& editor, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  for (const std::string& line : EditorLines(editor)) {
    std::fputs(line.c_str(), file);
    std::fputs("\r\n", file);
  }
  const bool written = !std::ferror(file);
  return std::fclose(file) == 0 && written;
}

}  // namespace

void TFilterConfigForm::ActionGoExecute() {
  if (running) return;
  {
    // A signal cancels a run as the cancel button does, whatever closed the window before it,
    // also while its script is written and read: a hard stop then would leave the script
    // behind.
    const TRunUnderWay run;
    if (!PrepareScript()) return;
    logParser.SetSkipDateParsing(!logParser.UsesDateField());
    RunFilter();
  }
  // A run that lost output still ran to its end: it counts as finished here.
  const bool finished = !cancelRequested;
  const bool closes = (autoClose && (finished || noGui)) || (noGui && finished);
  if (closes) close();
  ReportRunLoss();
}

// The status line may be cut, and lost data must not go unseen: whoever stays with the window
// gets a box. Without the window (under "-nogui", or when the run or a close during it took
// the window away) nobody would see a box, and one with no window behind it would keep the
// process from ending: the report goes where a batch job's user looks.
void TFilterConfigForm::ReportRunLoss() {
  if (FailureReport().empty()) return;
  const bool windowStays = isVisible() && !noGui;
  if (windowStays) {
    Dialogs().ShowError(runReport_);
  } else {
    dialogs_.WriteConsole(runReport_ + "\n");
  }
}

// Instances that share a configuration folder must never load each other's script: each
// process writes one of its own and removes it once the engine has read it. A hard stop
// meanwhile waits until it is gone, as it waits for a save: nothing else would ever remove it
// from the user's folder. What went wrong is told after that, for a box may wait long.
bool TFilterConfigForm::PrepareScript() {
  const std::string path =
      dataDir + "tempscript-" + std::to_string(QCoreApplication::applicationPid()) + ".txt";
  bool written = false;
  bool loaded = false;
  {
    const platform::TSaveUnderWay scriptOnDisk;
    written = WriteEditorLines(*RichEditScript, path);
    loaded = written && logParser.LoadScript(path);
    platform::DeleteFile(path.c_str());
  }
  if (!written) {
    ReportScriptNotSaved(path);
  } else if (!loaded) {
    ReportScriptError();
  }
  return loaded;
}

void TFilterConfigForm::ReportScriptNotSaved(const std::string& path) {
  exitStatus = 1;
  ReportMessage("Unable to save temp script to " + path);
}

void TFilterConfigForm::ReportScriptError() {
  const int line = logParser.GetErrorLine();
  const std::string error = logParser.GetErrorText();
  MarkEditorLine(*RichEditScript, line - 1, true);
  if (isVisible()) RichEditScript->setFocus();
  SetStatusText("Script Error on Line " + std::to_string(line) + ": " + error);
  exitStatus = 1;
  ReportMessage("Tessel Parser Reports:\r\n\r\nScript Error on Line " + std::to_string(line) +
                ": " + "\r\n" + error);
  MarkEditorLine(*RichEditScript, line - 1, false);
}

bool TFilterConfigForm::RunFilter() {
  EnterRunningState();
  logParser.PrepareFilters();
  totalLines = 0;
  totalBytes = 0;
  runStartTime = std::time(nullptr);
  nextRunUpdate_ = std::numeric_limits<int64_t>::min();
  const std::vector<std::string> files = EditorLines(*RichEditFiles);
  for (size_t i = 0; i < files.size(); ++i) {
    // Marked when the window is next brought up to date while this log is read.
    readLog_ = static_cast<int>(i);
    ProcessLogFile(files[i]);
    if (cancelRequested) break;
  }
  MarkEditorLine(*RichEditFiles, -1, true);
  readLog_ = markedLog_ = -1;
  logParser.CloseOutputFiles();
  const std::string elapsed = FormatElapsedTime(std::difftime(std::time(nullptr), runStartTime));
  char text[512];
  std::snprintf(text, sizeof text, "%s after filtering %" PRIu64 "mb (%" PRId64 " lines) / %s",
                cancelRequested ? "Canceled" : "Finished", totalBytes / kMegabyte, totalLines,
                elapsed.c_str());
  exitStatus = cancelRequested ? 2 : 0;
  const std::string failures = FailureReport();
  if (!failures.empty()) exitStatus = 1;
  runReport_ = text + failures;
  SetStatusText(runReport_);
  SetApplicationTitle(appTitle);
  EnterIdleState();
  return true;
}

// Lost output, lost input and a looping script must not read as a clean finish: the report
// counts each and names the first file that failed, so that the user can act on it.
std::string TFilterConfigForm::FailureReport() const {
  std::string report;
  const auto add = [&report](const std::string& part) {
    report += (report.empty() ? " - " : ", ") + part;
  };
  if (const int outputs = logParser.GetOutputFailureCount()) {
    add(Counted(outputs, "output failed", "outputs failed"));
  }
  if (const int inputs = logParser.GetInputFailureCount()) {
    add("input lost from " + Counted(inputs, "log", "logs"));
  }
  if (const int loops = logParser.GetLoopLimitCount()) {
    add("the script loops (" + Counted(loops, "line", "lines") + " stopped at the rule bound)");
  }
  const std::string first = logParser.GetFirstFailureText();
  if (!report.empty() && !first.empty()) report += "; first: " + first;
  return report;
}

bool TFilterConfigForm::ProcessLogFile(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  if (!logParser.OpenInputFile(path)) return false;
  logParser.SetRunPostDatabase(true);
  logParser.SetSplitAfterPresplitStop(false);
  logParser.SetOutputDir(folder.c_str());
  ShowRunProgress(0, 0, false);
  int64_t count = 0;
  int step = 0;
  while (logParser.ReadLine()) {
    logParser.ProcessLine();
    ++count;
    if (++step == kProgressInterval) {
      ShowRunProgress(static_cast<int>(logParser.GetProgressPerMille()), count, false);
      QCoreApplication::processEvents();
      step = 0;
    }
    if (cancelRequested) break;
  }
  logParser.CloseInputFile();
  totalLines += count;
  totalBytes += logParser.GetFilePosition();
  if (!cancelRequested) {
    // A log whose mark the window shows is seen to end; the others pass unseen between
    // updates.
    ShowRunProgress(1000, count, markedLog_ == readLog_);
    QCoreApplication::processEvents();
  }
  return true;
}

void TFilterConfigForm::ShowRunProgress(int perMille, int64_t lines, bool now) {
  const int64_t time = ProgressClock ? ProgressClock() : SteadyMilliseconds();
  if (!now && time < nextRunUpdate_) return;
  nextRunUpdate_ = time + kRunUpdateSpacingMs;
  if (markedLog_ != readLog_) {
    MarkEditorLine(*RichEditFiles, readLog_, true);
    markedLog_ = readLog_;
  }
  ShowProgress(perMille, lines);
}

bool TFilterConfigForm::ShowProgress(int perMille, int64_t lines) {
  if (OnShowProgress) OnShowProgress(perMille, lines);
  ProgressBarStatusBar->setValue(perMille);
  std::string text;
  if (perMille != 0 || lines != 0) {
    text = ProgressText(logParser.GetFilePosition(), perMille, lines);
  }
  SetStatusText(text);
  if (perMille > 0) {
    SetApplicationTitle(
        appTitle + ": " +
        RSFloatToGeneralStr(perMille * 0.1, RSCurrentFormatSettings().DecimalSeparator) + "%");
  } else {
    SetApplicationTitle(appTitle);
  }
  return true;
}

std::string TFilterConfigForm::FormatElapsedTime(double seconds) {
  // A run of a day or more shows its hours beyond 23 ("26hr:03min:00sec").
  const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%02lldhr:%02lldmin:%02lldsec", whole / 3600, whole / 60 % 60,
                whole % 60);
  return text;
}

void TFilterConfigForm::SetStatusText(const std::string& text) {
  statusPanelText_->setText(QString::fromLocal8Bit(text));
  // The whole text, also where the panel cuts it.
  statusPanelText_->setToolTip(statusPanelText_->text());
  statusPanelText_->setPalette(QPalette());
}

std::string TFilterConfigForm::StatusText() const {
  return statusPanelText_->text().toLocal8Bit().toStdString();
}

// The window manager answers each caption set, and the title is given at every update of a
// run: Qt's window takes a caption only when its text changes.
void TFilterConfigForm::SetApplicationTitle(const std::string& title) {
  applicationTitle_ = title;
  ShowCaption();
}

void TFilterConfigForm::ReportMessage(const std::string& text) {
  if (noGui) {
    dialogs_.WriteConsole(text);
  } else {
    Dialogs().ShowMessage(text);
  }
}

// A mark is the view's only: marking every line of a long list in turn costs no more than the
// list, keeps no undo history and leaves the project as modified as it was.
void TFilterConfigForm::MarkEditorLine(QPlainTextEdit& editor, int line, bool mark) {
  if (EditorLineCount(editor) == 0) return;
  const int start = line < 0 ? -1 : EditorLineStart(editor, line);
  QTextCursor cursor(editor.document());
  if (start >= 0) {
    cursor.setPosition(start);
    if (!mark) cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  }
  // The caret leaves the marked line before its mark goes, so that nothing lays it out again.
  editor.setTextCursor(cursor);
  ClearEditorMarks(editor);
  if (start >= 0 && mark) SetEditorLineMarked(editor, line, true);
}

void TFilterConfigForm::ButtonCancelProcessClick() { cancelRequested = true; }

void TFilterConfigForm::SetMenusEnabled(bool enabled) {
  for (QMenu* menu : {TBXSubmenuItemFile, TBXSubmenuItemInsertRules, TBXSubmenuItemHelp}) {
    menu->setEnabled(enabled);
    menu->menuAction()->setEnabled(enabled);
  }
}

void TFilterConfigForm::EnterRunningState() {
  running = true;
  cancelRequested = false;
  ButtonGo->setEnabled(false);
  TBXStatusBar->SetPanel(2, Scaled(kDesignedCancelSize), 0);
  TBXStatusBar->SetPanel(1, 10, 1);
  TBXStatusBar->SetPanel(0, StatusTextPanelSize(), 0);
  ButtonCancelProcess->setVisible(true);
  RichEditFiles->setEnabled(false);
  RichEditScript->setEnabled(false);
  SetMenusEnabled(false);
}

void TFilterConfigForm::EnterIdleState() {
  TBXStatusBar->SetPanel(2, 0, 0);
  TBXStatusBar->SetPanel(1, 0, 0);
  TBXStatusBar->SetPanel(0, StatusTextPanelSize(), 1);
  ButtonCancelProcess->setVisible(false);
  RichEditFiles->setEnabled(true);
  RichEditScript->setEnabled(true);
  ButtonGo->setEnabled(true);
  SetMenusEnabled(true);
  running = false;
}

// The designed 220 pixels, grown with the font, and at least as wide as the progress text of a
// log of up to 10 GB and 100 million lines needs in the font in use.
int TFilterConfigForm::StatusTextPanelSize() const {
  return std::max(Scaled(kDesignedStatusTextSize), ProgressTextWidth());
}

int TFilterConfigForm::ProgressTextWidth() const {
  const QString widest = QString::fromLatin1(ProgressText(9999 * kMegabyte, 1000, 99999999));
  const QMargins margins = statusPanelText_->contentsMargins();
  return statusPanelText_->fontMetrics().horizontalAdvance(widest) + margins.left() +
         margins.right();
}

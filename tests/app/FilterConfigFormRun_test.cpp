// The run: "&GO!" over the file list, progress, cancel, the final status and the exit status.
#include "app/FilterConfigFormUnit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/EditorLines.h"
#include "app/TBXStatusBar.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EditorMarks.h"

namespace {

// Writes past this many bytes fail for the whole process, as on a full disk, until it goes.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) : oldSignal_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;  // restores once
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  void (*oldSignal_)(int);
  rlimit old_{};
};

using Answer = UserDialogs::Answer;
using Updates = std::vector<std::pair<int, int64_t>>;

constexpr const char* kWriteAll =
    "@rule: all\n@field: line\n@condition: always\n@action: write\n@actionval: out.txt\n";

std::string LogLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "10.0.0." + std::to_string(i % 250) +
            " - - [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 200 2326\n";
  }
  return text;
}

int LinesIn(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class RunTest : public WindowTest {
 protected:
  // Each reading of the run's clock is a second later, so that every moment at which a run
  // may update the window does so.
  RunTest() : form(MakeForm()) {
    form->ProgressClock = [this] { return clock += 1000; };
    form->OnShowProgress = [this](int perMille, int64_t lines) {
      updates.push_back({perMille, lines});
      if (onUpdate) onUpdate(perMille, lines);
    };
  }

  // Lists the logs (paths below the temporary folder; written when given a content).
  void List(const std::vector<std::pair<std::string, std::string>>& logs) {
    for (const auto& [name, content] : logs) {
      AppendEditorLine(*form->RichEditFiles,
                       content.empty() ? root_.Path(name) : Write(name, content));
    }
  }
  void Go(const std::string& script = kWriteAll) {
    SetEditorText(*form->RichEditScript, script);
    form->ActionGo->trigger();
  }
  // The final text up to its elapsed time, which depends on the machine's speed.
  std::string StatusBeforeElapsed() const {
    const std::string text = form->StatusText();
    const size_t slash = text.rfind(" / ");
    const std::regex elapsed(" / \\d\\dhr:\\d\\dmin:\\d\\dsec");
    EXPECT_TRUE(std::regex_match(text.substr(slash), elapsed)) << text;
    return text.substr(0, slash);
  }

  std::unique_ptr<TFilterConfigForm> form;
  int64_t clock = 0;
  Updates updates;
  std::function<void(int, int64_t)> onUpdate;
};

TEST_F(RunTest, AnEmptyListFinishesAtOnce) {
  Go();
  EXPECT_EQ(form->StatusText(), "Finished after filtering 0mb (0 lines) / 00hr:00min:00sec");
  EXPECT_EQ(form->GetExitStatus(), 0);
  EXPECT_TRUE(updates.empty());
}

TEST_F(RunTest, AMissingFileBetweenTwoIsSkipped) {
  List({{"logs/a.log", LogLines(10)}, {"logs/missing.log", ""}, {"logs/b.log", LogLines(5)}});
  Go();
  EXPECT_EQ(StatusBeforeElapsed(), "Finished after filtering 0mb (15 lines)");
  EXPECT_EQ(LinesIn(Read(root_.Path("logs/out.txt"))), 15);
  EXPECT_EQ(form->GetExitStatus(), 0);
}

// Folder, log and output names are bytes, as the system has them, UTF-8 or not.
TEST_F(RunTest, NamesOfAnyBytes) {
  List({{"log dir \xe9/a.log", LogLines(3)}});
  Go("@rule: all\n@field: line\n@condition: always\n@action: write\n@actionval: caf\xe9.log\n");
  EXPECT_EQ(StatusBeforeElapsed(), "Finished after filtering 0mb (3 lines)");
  EXPECT_EQ(LinesIn(Read(root_.Path("log dir \xe9/caf\xe9.log"))), 3);
}

// Each listed log is marked while it is read; a mark is no edit of the list, so a long list
// costs no undo history and reports no change.
TEST_F(RunTest, MarkingTheListedLogsIsNoEdit) {
  std::string list;
  for (int i = 0; i < 2000; ++i) {
    list += root_.Path("missing/" + std::to_string(i) + ".log") + "\n";
  }
  list += Write("logs/a.log", LogLines(2)) + "\n" + Write("logs/b.log", LogLines(2)) + "\n";
  SetEditorText(*form->RichEditFiles, list);
  std::vector<std::vector<int>> marked;
  onUpdate = [&](int, int64_t) { marked.push_back(MarkedLines(*form->RichEditFiles)); };
  int changes = 0;
  QObject watcher;
  QObject::connect(form->RichEditFiles, &QPlainTextEdit::textChanged, &watcher,
                   [&changes] { ++changes; });
  Go();
  EXPECT_EQ(marked, (std::vector<std::vector<int>>{{2000}, {2000}, {2001}, {2001}}));
  EXPECT_TRUE(MarkedLines(*form->RichEditFiles).empty());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(form->RichEditFiles->document()->availableUndoSteps(), 0);
  EXPECT_FALSE(form->RichEditFiles->document()->isModified());
  EXPECT_EQ(EditorLines(*form->RichEditFiles), TrsPropSaver::TextToList(list));
}

TEST_F(RunTest, ProgressEvery3000LinesOfAFile) {
  const struct {
    const char* name;
    std::vector<int> files;
    Updates expected;
  } cases[] = {
      {"2999 lines", {2999}, {{0, 0}, {1000, 2999}}},
      {"two files of 2000", {2000, 2000}, {{0, 0}, {1000, 2000}, {0, 0}, {1000, 2000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updates.clear();
    ClearEditor(*form->RichEditFiles);
    for (size_t i = 0; i < c.files.size(); ++i) {
      List({{std::string(c.name) + "/" + std::to_string(i) + ".log", LogLines(c.files[i])}});
    }
    Go("");
    EXPECT_EQ(updates, c.expected);
  }
  updates.clear();
  ClearEditor(*form->RichEditFiles);
  List({{"3000.log", LogLines(3000)}});
  Go("");
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[1].second, 3000);
  EXPECT_GE(updates[1].first, 999);
  EXPECT_EQ(updates[2], (std::pair<int, int64_t>{1000, 3000}));
  EXPECT_EQ(StatusBeforeElapsed(), "Finished after filtering 0mb (3000 lines)");
}

// Counts the captions a window really takes.
class CaptionChanges : public QObject {
 public:
  explicit CaptionChanges(QWidget& window) { window.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange) ++count;
    return false;
  }
};

// A long list of small logs must not flood the desktop: the title, the progress and the marks
// are brought up to date a few times a second of the run's clock.
TEST_F(RunTest, AListOfSmallLogsUpdatesTheWindowAFewTimesASecond) {
  const std::string log = Write("a.log", LogLines(1));
  std::string list;
  for (int i = 0; i < 2000; ++i) list += log + "\n";
  SetEditorText(*form->RichEditFiles, list);
  CaptionChanges captions(*form);
  std::vector<int> marks;
  onUpdate = [&](int, int64_t) {
    const std::vector<int> marked = MarkedLines(*form->RichEditFiles);
    EXPECT_EQ(marked.size(), 1u);
    if (marked.size() == 1) marks.push_back(marked.front());
  };
  const struct {
    const char* name;
    int msPerReading;
    size_t most;
  } cases[] = {
      // 2000 logs at two readings each: 4 s, at most twice for each fifth of a second
      {"1 ms a reading", 1, 2 * 4000 / 200 + 2},
      {"a clock that stands", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updates.clear();
    marks.clear();
    captions.count = 0;
    form->ProgressClock = [this, step = c.msPerReading] { return clock += step; };
    Go("");
    EXPECT_GE(updates.size(), 2u);
    EXPECT_LE(updates.size(), c.most);
    EXPECT_LE(captions.count, static_cast<int>(updates.size()) + 1);
    EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end()));
    EXPECT_EQ(StatusBeforeElapsed(), "Finished after filtering 0mb (2000 lines)");
    EXPECT_TRUE(MarkedLines(*form->RichEditFiles).empty());
  }
}

// The caption is set only when its text changes, since the window manager answers each set: a
// log of 3000 lines shows "Brisquel: 100%" after its 3000th line and again at its end.
TEST_F(RunTest, TheCaptionIsSetOnlyWhenItChanges) {
  List({{"a.log", LogLines(3000)}, {"b.log", LogLines(3000)}});
  const CaptionChanges captions(*form);
  std::vector<std::string> shown;
  onUpdate = [&](int, int64_t) { shown.push_back(form->windowTitle().toStdString()); };
  Go("");
  ASSERT_EQ(updates.size(), 6u);
  // Each update sees the caption the one before it made.
  EXPECT_EQ(shown, (std::vector<std::string>{"Brisquel", "Brisquel", "Brisquel: 100%",
                                             "Brisquel: 100%", "Brisquel", "Brisquel: 100%"}));
  EXPECT_EQ(form->windowTitle().toStdString(), "Brisquel");
  EXPECT_EQ(captions.count, 4);
}

// A log reached between two updates is marked at the next one while it is read, and a log
// whose mark shows is seen to end.
TEST_F(RunTest, TheMarkOfALongLogShowsWhileItIsRead) {
  List({{"small.log", LogLines(1)}, {"long.log", LogLines(8000)}});
  std::vector<std::pair<int64_t, std::vector<int>>> seen;
  onUpdate = [&](int, int64_t lines) {
    seen.push_back({lines, MarkedLines(*form->RichEditFiles)});
  };
  // Due at the small log's start; its end is seen; the long log starts too soon after.
  form->ProgressClock = [this] { return clock += 100; };
  Go("");
  using Seen = std::vector<std::pair<int64_t, std::vector<int>>>;
  EXPECT_EQ(seen, (Seen{{0, {0}}, {1, {0}}, {3000, {1}}, {8000, {1}}}));
}

TEST_F(RunTest, CancelDuringTheSecondOfThreeFiles) {
  List({{"a.log", LogLines(4000)}, {"b.log", LogLines(4000)}, {"c.log", LogLines(4000)}});
  int opened = 0;
  onUpdate = [&](int perMille, int64_t lines) {
    if (perMille == 0 && lines == 0) ++opened;
    if (opened == 2 && lines == 3000) {
      // Only the cancel button and a close act while a run pumps.
      EXPECT_TRUE(form->ButtonCancelProcess->isVisibleTo(form.get()));
      EXPECT_FALSE(form->ButtonGo->isEnabled());
      EXPECT_FALSE(form->RichEditScript->isEnabled());
      EXPECT_FALSE(form->TBXSubmenuItemFile->isEnabled());
      EXPECT_EQ(form->TBXStatusBar->GetPanel(1).StretchPriority, 1);
      form->ButtonCancelProcess->click();
    }
  };
  Go();
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(StatusBeforeElapsed(), "Canceled after filtering 0mb (7000 lines)");
  EXPECT_EQ(LinesIn(Read(root_.Path("out.txt"))), 7000);
  EXPECT_EQ(form->GetExitStatus(), 2);
  EXPECT_FALSE(form->ButtonCancelProcess->isVisibleTo(form.get()));
  EXPECT_TRUE(form->ButtonGo->isEnabled());
  EXPECT_EQ(form->TBXStatusBar->GetPanel(0).StretchPriority, 1);
}

// The byte total counts the engine's position, one past the last byte read.
TEST_F(RunTest, MegabytesAreWholeMillionsOfTheByteTotal) {
  const struct {
    size_t fileSize;
    const char* status;
  } cases[] = {{1999998, "Finished after filtering 1mb (20000 lines)"},
               {1999999, "Finished after filtering 2mb (20000 lines)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSize);
    ClearEditor(*form->RichEditFiles);
    std::string text;
    for (int i = 0; i < 19999; ++i) text += std::string(99, 'x') + "\n";
    text += std::string(c.fileSize - text.size() - 1, 'y') + "\n";
    List({{std::to_string(c.fileSize) + ".log", text}});
    Go("");
    EXPECT_EQ(StatusBeforeElapsed(), c.status);
  }
}

TEST_F(RunTest, ElapsedTime) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "00hr:00min:00sec"},     {59, "00hr:00min:59sec"},    {59.9, "00hr:00min:59sec"},
      {60, "00hr:01min:00sec"},    {3600, "01hr:00min:00sec"},  {3725, "01hr:02min:05sec"},
      {86400, "24hr:00min:00sec"}, {93780, "26hr:03min:00sec"}, {360000, "100hr:00min:00sec"}};
  for (const auto& c : cases) EXPECT_EQ(TFilterConfigForm::FormatElapsedTime(c.seconds), c.text);
}

// The run's percentage leads the window's caption, which the taskbar shows, and keeps the
// project's name after it; Qt is given no application name to append to each caption.
TEST_F(RunTest, ProgressTextsAndCaption) {
  const struct {
    int perMille;
    int64_t lines;
    const char* status;
    const char* title;
  } cases[] = {{453, 12, "Imported 0mb - 45.30% / 12 lines", "Brisquel: 45.3%"},
               {1000, 3000, "Imported 0mb - 100.00% / 3000 lines", "Brisquel: 100%"},
               {0, 5, "Imported 0mb - 0.00% / 5 lines", "Brisquel"},
               {0, 0, "", "Brisquel"}};
  QObject watcher;
  int displayNames = 0;
  QObject::connect(qGuiApp, &QGuiApplication::applicationDisplayNameChanged, &watcher,
                   [&displayNames] { ++displayNames; });
  for (const std::string project : {"", "/projects/p.bsq"}) {
    SCOPED_TRACE(project);
    form->SetProjectFileName(project);
    const std::string after = project.empty() ? "" : " - p.bsq";
    for (const auto& c : cases) {
      form->ShowProgress(c.perMille, c.lines);
      EXPECT_EQ(form->StatusText(), c.status);
      EXPECT_EQ(form->windowTitle().toStdString(), c.title + after);
      EXPECT_EQ(form->ProgressBarStatusBar->value(), c.perMille);
    }
  }
  EXPECT_EQ(displayNames, 0);
}

// The progress text of a log of some hundred megabytes fits its panel in the font in use, also
// in one larger than the design's.
TEST_F(RunTest, TheProgressPanelIsAsWideAsItsTextNeeds) {
  QFont larger = form->font();
  larger.setPixelSize(16);
  form->setFont(larger);
  const QLabel& panel = *form->findChild<QLabel*>("TBXStatusPanelText");
  const int needed =
      panel.fontMetrics().horizontalAdvance(QStringLiteral("Imported 203mb - 40.30% / 1074000 lines"));
  List({{"a.log", LogLines(3000)}});
  int running = 0;
  onUpdate = [&](int, int64_t) { running = form->TBXStatusBar->GetPanel(0).Size; };
  Go();
  EXPECT_GE(running, needed);
  EXPECT_GE(running, 220);
  EXPECT_EQ(form->TBXStatusBar->GetPanel(0).Size, running);  // also the least width when idle
}

// The status panel may cut the final text: its tooltip holds it whole, and a run that lost data
// says so in a box where the window stays open after it. Where the run or a close during it took
// the window away, and under "-nogui", the report goes to the standard error stream instead: a
// box with no window behind it would keep the process from ending, and nobody would see it.
TEST_F(RunTest, WhatARunLostIsShownWholeWhereTheWindowStays) {
  enum Where { kBox, kConsole };
  const struct {
    const char* name;
    bool autoClose, noGui, cancel;
    std::optional<Answer> closeDuringTheRun;  // the answer to the save question
    Where report;
  } cases[] = {
      {"stays open", false, false, false, std::nullopt, kBox},
      {"-close", true, false, false, std::nullopt, kConsole},
      {"-close, cancelled", true, false, true, std::nullopt, kBox},
      {"-nogui", false, true, false, std::nullopt, kConsole},
      {"-nogui, cancelled", false, true, true, std::nullopt, kConsole},
      {"closed during the run", false, false, false, Answer::No, kConsole},
      {"a close during the run called off", false, false, false, Answer::Cancel, kBox},
  };
  List({{"a.log", LogLines(4000)}});
  const std::string lossy =
      "@rule: all\n@field: line\n@condition: always\n@action: write\n@actionval: nodir/x\n";
  const QLabel& panel = *form->findChild<QLabel*>("TBXStatusPanelText");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->RestoreApplication();
    form->autoClose = c.autoClose;
    form->noGui = c.noGui;
    form->SetModified(c.closeDuringTheRun.has_value());
    onUpdate = [&](int, int64_t lines) {
      if (lines != 3000) return;
      if (c.cancel) form->ButtonCancelProcessClick();
      if (c.closeDuringTheRun) form->close();
    };
    if (c.closeDuringTheRun) {
      dialogs.ExpectQuestion("Do you want to save your current project first?",
                             *c.closeDuringTheRun);
    }
    const std::string report = " - 1 output failed; first: " + root_.Path("nodir/x");
    if (c.report == kBox) dialogs.ExpectError(report);
    if (c.report == kConsole) dialogs.ExpectConsole(report);
    Go(lossy);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(dialogs.Shown().back(), form->StatusText() + (c.report == kConsole ? "\n" : ""));
    EXPECT_EQ(panel.toolTip().toStdString(), form->StatusText());
    EXPECT_NE(form->StatusText().find(" - 1 output failed"), std::string::npos);
  }
  form->RestoreApplication();
  form->autoClose = form->noGui = false;
  onUpdate = nullptr;
  Go();  // a clean run brings no box
  EXPECT_EQ(panel.toolTip().toStdString(), form->StatusText());
}

TEST_F(RunTest, AScriptErrorStopsBeforeTheRun) {
  List({{"a.log", LogLines(3)}});
  const std::string script = "@rule: a\n@field: line\n@condition: always\n@action: write\n@op: x\n";
  TesselParser reference;
  ASSERT_FALSE(reference.LoadScript(Write("reference.txt", script)));
  ASSERT_EQ(reference.GetErrorLine(), 5);
  dialogs.ExpectMessage("Tessel Parser Reports:\r\n\r\nScript Error on Line 5: \r\n" +
                        reference.GetErrorText());
  Go(script);
  EXPECT_EQ(form->StatusText(), "Script Error on Line 5: " + reference.GetErrorText());
  EXPECT_EQ(form->GetExitStatus(), 1);
  const QTextCursor cursor = form->RichEditScript->textCursor();
  EXPECT_EQ(cursor.selectionStart(), EditorLineStart(*form->RichEditScript, 4));
  EXPECT_EQ(cursor.selectedText().toStdString(), "@op: x");
  EXPECT_TRUE(updates.empty());
  EXPECT_FALSE(Exists(root_.Path("out.txt")));
  EXPECT_FALSE(form->IsModified());
}

TEST_F(RunTest, UnderNoGuiAScriptErrorGoesToStandardErrorAndTheWindowStays) {
  form->RestoreApplication();
  form->noGui = true;
  form->autoClose = true;
  dialogs.ExpectConsole("Tessel Parser Reports:\r\n\r\nScript Error on Line 1: \r\n");
  Go("@op: x\n");
  ASSERT_TRUE(dialogs.Done());
  const std::string written = dialogs.Shown().back();
  EXPECT_EQ(written.rfind("Tessel Parser Reports:", 0), 0u) << written;
  EXPECT_NE(written.back(), '\n');  // the text as it is, no line end added
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->GetExitStatus(), 1);
}

TEST_F(RunTest, ATemporaryScriptThatCannotBeWrittenStartsNoRun) {
  const std::string path = ConfigDir() + "tempscript-" + std::to_string(getpid()) + ".txt";
  // Cut short by a full disk, this would still load as a valid shorter script.
  std::string script = kWriteAll;
  while (script.size() < 20000) script += "// a comment that a full disk cuts off\n";
  List({{"a.log", LogLines(3)}});
  for (const bool fullDisk : {true, false}) {
    SCOPED_TRACE(fullDisk ? "a full disk" : "a folder in its place");
    if (!fullDisk) std::filesystem::create_directories(path);
    dialogs.ExpectMessage("Unable to save temp script to " + path);
    {
      std::optional<ScopedFileSizeLimit> full;
      if (fullDisk) full.emplace(4096);
      Go(script);
    }
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(form->GetExitStatus(), 1);
    EXPECT_TRUE(updates.empty());
    EXPECT_FALSE(Exists(root_.Path("out.txt")));
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_EQ(Exists(path), !fullDisk);  // what was written of it is gone
  }
}

TEST_F(RunTest, TheTemporaryScriptHoldsTheEditorsLinesWithCrLfAndGoesAfterTheLoad) {
  // A link in the temporary script's place keeps what the run wrote through it.
  const std::string kept = Write("script.txt", "");
  const std::string temporary =
      ConfigDir() + "tempscript-" + std::to_string(QCoreApplication::applicationPid()) + ".txt";
  std::filesystem::create_symlink(kept, temporary);
  List({{"a.log", LogLines(2)}});
  Go(std::string(kWriteAll) + "\n// the end");
  std::string expected = std::string(kWriteAll) + "\n// the end\n";
  for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) {
    expected.insert(at, "\r");
  }
  EXPECT_EQ(Read(kept), expected);
  EXPECT_EQ(LinesIn(Read(root_.Path("out.txt"))), 2);
  for (const auto& entry : std::filesystem::directory_iterator(ConfigDir())) {
    EXPECT_EQ(entry.path().filename().string().rfind("tempscript", 0), std::string::npos)
        << entry.path();
  }
}

TEST_F(RunTest, TwoRunsInARow) {
  List({{"a.log", LogLines(4000)}});
  onUpdate = [&](int, int64_t lines) {
    if (lines == 3000) form->ButtonCancelProcessClick();
  };
  Go();
  EXPECT_EQ(form->GetExitStatus(), 2);
  EXPECT_EQ(LinesIn(Read(root_.Path("out.txt"))), 3000);  // closed at the end of the run
  onUpdate = nullptr;
  Go();
  EXPECT_EQ(StatusBeforeElapsed(), "Finished after filtering 0mb (4000 lines)");
  EXPECT_EQ(form->GetExitStatus(), 0);
  EXPECT_EQ(LinesIn(Read(root_.Path("out.txt"))), 4000);
}

TEST_F(RunTest, LostOutputLostInputAndLoopsAreReportedAsAnError) {
  const std::string log = Write("a.log", LogLines(2));
  const std::string writeTo =
      "@rule: all\n@field: line\n@condition: always\n@action: write\n@actionval: ";
  const struct {
    const char* name;
    std::string script;
    std::vector<std::string> logs;
    std::string report;
  } cases[] = {
      {"output",
       writeTo + "nodir/out.txt\n",
       {log},
       " - 1 output failed; first: " + root_.Path("nodir/out.txt") + ": No such file or directory"},
      {"input",
       writeTo + "out.txt\n",
       {log, root_.Path("out.txt")},
       " - input lost from 1 log; first: " + root_.Path("out.txt")},
      {"loop",
       "@rule: a\n@action: goto\n@actionval: a\n",
       {log},
       " - the script loops (2 lines stopped at the rule bound)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearEditor(*form->RichEditFiles);
    for (const std::string& path : c.logs) AppendEditorLine(*form->RichEditFiles, path);
    form->RestoreApplication();
    form->autoClose = true;
    dialogs.ExpectConsole(c.report);  // the run closed the window
    Go(c.script);
    EXPECT_TRUE(dialogs.Done());
    const std::string text = form->StatusText();
    EXPECT_EQ(text.substr(0, 38), "Finished after filtering 0mb (2 lines)");
    EXPECT_EQ(text.substr(text.find(" - ")).substr(0, c.report.size()), c.report) << text;
    EXPECT_EQ(form->GetExitStatus(), 1);
    EXPECT_FALSE(form->isVisible());  // still a finished run for "-close"
  }
}

TEST_F(RunTest, UnderNoGuiWhatTheRunLostGoesToStandardErrorToo) {
  List({{"a.log", LogLines(2)}});
  form->noGui = true;
  Go();
  EXPECT_TRUE(dialogs.Shown().empty());  // a clean run says nothing there
  dialogs.ExpectConsole(" - 1 output failed; first: ");
  Go("@rule: all\n@field: line\n@condition: always\n@action: write\n@actionval: nodir/x\n");
  ASSERT_TRUE(dialogs.Done());
  EXPECT_EQ(dialogs.Shown().back(), form->StatusText() + "\n");
  EXPECT_EQ(form->GetExitStatus(), 1);
}

TEST_F(RunTest, WhenTheRunClosesTheWindow) {
  const struct {
    bool autoClose, noGui, cancel, closes;
  } cases[] = {
      {false, false, false, false}, {false, false, true, false}, {true, false, false, true},
      {true, false, true, false},   {false, true, false, true},  {false, true, true, false},
      {true, true, false, true},    {true, true, true, true},
  };
  List({{"a.log", LogLines(1)}});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "-close " << c.autoClose << " -nogui " << c.noGui << " cancel " << c.cancel);
    form->RestoreApplication();
    form->autoClose = c.autoClose;
    form->noGui = c.noGui;
    onUpdate = [&](int, int64_t) {
      if (c.cancel) form->ButtonCancelProcessClick();
    };
    Go("");
    EXPECT_EQ(form->GetExitStatus(), c.cancel ? 2 : 0);
    EXPECT_EQ(!form->isVisible(), c.closes);
  }
}

TEST_F(RunTest, ACloseRequestDuringARunCancelsIt) {
  for (Answer answer : {Answer::Cancel, Answer::No}) {
    SCOPED_TRACE(answer == Answer::Cancel ? "Cancel" : "No");
    ClearEditor(*form->RichEditFiles);
    List({{"a.log", LogLines(4000)}});
    form->RestoreApplication();
    SetEditorText(*form->RichEditScript, "");
    AppendEditorLine(*form->RichEditScript, "@rule: a");  // modified
    dialogs.ExpectQuestion("Do you want to save your current project first?", answer);
    onUpdate = [&](int, int64_t lines) {
      if (lines == 3000) form->close();
    };
    form->ActionGo->trigger();
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(StatusBeforeElapsed(), "Canceled after filtering 0mb (3000 lines)");
    EXPECT_EQ(form->GetExitStatus(), 2);
    EXPECT_EQ(form->isVisible(), answer == Answer::Cancel);
    EXPECT_EQ(Exists(SettingsPath()), answer == Answer::No);
  }
}

// One window runs script after script. A run that reads more fields than the run before
// changes the url in "presplit" on its first line, while the record still holds the last
// line of that run: the url takes the new text, not the whole request.
TEST_F(RunTest, ARunThatReadsMoreFieldsThanTheOneBeforeChangesTheUrlInItsPlace) {
  const std::string line =
      "10.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 200 2326\n";
  List({{"logs/a.log", line}});
  Go("@rule: url\n@field: url\n@condition: contains\n@val: x\n");
  Go("@section: presplit\n@rule: z\n@field: url\n@action: replace\n@actionval: Z\n"
     "@rule: w\n@action: write\n@actionval: out.txt\n"
     "@section: postsplit\n@rule: ok\n@field: retcode\n@condition: =\n@val: 200\n");
  EXPECT_EQ(Read(root_.Path("logs/out.txt")),
            "10.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET Z HTTP/1.0\" 200 2326\n");
  EXPECT_EQ(form->GetExitStatus(), 0);
}

}  // namespace

// The command line as the window applies it, with scripted dialogs, and files dropped onto the
// window's file list.
#include "app/FilterConfigFormUnit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/CloseRequestSignals.h"
#include "app/EditorLines.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CommandLineUsage.h"
#include "tests/app/FileDrops.h"
#include "tests/app/ProjectText.h"

namespace {

using Answer = UserDialogs::Answer;
using Lines = std::vector<std::string>;

const char kLogLine[] =
    "192.0.2.7 - - [14/Dec/2026:10:00:00 +0100] \"GET /a.html HTTP/1.1\" 200 512 \"-\" \"x\"\n";
const char kWriteAll[] = "@rule:all\n@field:none\n@condition:always\n@action:write\n@actionval:out.log\n";
const char kSavePrompt[] = "Do you want to save your current project first?";
// The same question in a batch run, where nobody answers it.
const std::string kSavePromptAnsweredNo = std::string(kSavePrompt) + " (-nogui: answered No)\n";
const char kNoDisplay[] =
    "No display: the window cannot be shown here. Run a project with -nogui, as below.\r\n";

class CommandLineTest : public WindowTest {
 protected:
  CommandLineTest() : display_("DISPLAY", ":97"), wayland_("WAYLAND_DISPLAY", nullptr) {}

  // A window that has read these arguments, as the start-up timer has it do.
  std::unique_ptr<TFilterConfigForm> Started(const std::vector<std::string>& arguments) {
    auto form = MakeForm();
    form->SetCommandLine(arguments);
    form->TimerProgramStartupTimer();
    return form;
  }
  void WithoutDisplay() { display_.Set(nullptr); }

  static bool IsOpenAndRestored(const TFilterConfigForm& form) {
    return form.isVisible() && !form.IsApplicationMinimized();
  }

  ScopedEnv display_;
  ScopedEnv wayland_;
};

TEST_F(CommandLineTest, SwitchesApplyInTheirOrder) {
  const std::string project = Write("p.bsq", ProjectText("p.log\n", "@rule:p\n"));
  const std::string script = Write("s.txt", "@rule:s\n");
  struct Case {
    std::vector<std::string> arguments;
    Lines files, script;
  } cases[] = {
      {{"-f", "a.log", "-p", project}, {"p.log"}, {"@rule:p"}},
      {{"-p", project, "-f", "a.log"}, {"p.log", "a.log"}, {"@rule:p"}},
      {{"-s", script, "-p", project}, {"p.log"}, {"@rule:p"}},
      {{"-p", project, "-s", script}, {"p.log"}, {"@rule:p", "@rule:s"}},
      {{"-f", "a.log", "-f", "a.log", "-s", script, "-s", script},
       {"a.log", "a.log"}, {"@rule:s", "@rule:s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments[2]);
    auto form = Started(c.arguments);
    EXPECT_EQ(c.files, EditorLines(*form->RichEditFiles));
    EXPECT_EQ(c.script, EditorLines(*form->RichEditScript));
    EXPECT_TRUE(IsOpenAndRestored(*form));
    EXPECT_EQ("", form->StatusText());  // nothing ran
  }
}

// Dialogs whose boxes run events while they are open, as a modal box does.
class PumpingDialogs : public ScriptedUserDialogs {
 public:
  void ShowError(const std::string& text) override {
    ScriptedUserDialogs::ShowError(text);
    PumpEvents(std::chrono::milliseconds(250));
  }
  static void PumpEvents(std::chrono::milliseconds period) {
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents();
  }
};

// A box shown while the window is made (damaged settings) must not let the start-up timer read
// the command line before the program has handed it over.
TEST_F(CommandLineTest, ABoxDuringConstructionLeavesTheCommandLineToTheEventLoop) {
  Write(SettingsPath(),
        "[FilterConfigForm.rsPropSaverMain]\r\nacSplitterPanelMain.SplitterPos=date:x\r\n");
  PumpingDialogs pumping;
  pumping.ExpectError("could not be read");
  TFilterConfigForm form(pumping);
  form.SetCommandLine({"-f", "a.log"});
  EXPECT_TRUE(form.TimerProgramStartup->isActive());
  PumpingDialogs::PumpEvents(std::chrono::milliseconds(250));
  EXPECT_EQ(Lines{"a.log"}, EditorLines(*form.RichEditFiles));
  EXPECT_TRUE(IsOpenAndRestored(form));
}

// The window is not mapped before the pass has read the command line, yet minimised in the
// logic; the pass then shows it once, in the state it ends with: as the settings left it, or
// minimised under "-nogui".
TEST_F(CommandLineTest, ThePassShowsTheWindowInTheStateItEndsWith) {
  // A script error keeps the window of a "-nogui" run open.
  const std::string bad = Write("bad.txt", "@rule: a\n@op: x\n");
  const struct {
    const char* placement;
    std::vector<std::string> arguments;
    Qt::WindowStates state;
  } cases[] = {
      {"0,1,-1,-1,-1,-1,30,40,630,560", {}, Qt::WindowNoState},
      {"0,3,-1,-1,-1,-1,30,40,630,560", {}, Qt::WindowMaximized},
      {"2,2,-1,-1,-1,-1,30,40,630,560", {}, Qt::WindowMaximized},
      {"0,1,-1,-1,-1,-1,30,40,630,560", {"-nogui", "-s", bad}, Qt::WindowMinimized},
      {"0,3,-1,-1,-1,-1,30,40,630,560", {"-nogui", "-s", bad},
       Qt::WindowMinimized | Qt::WindowMaximized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.placement << " " << c.arguments.size());
    Write(SettingsPath(), std::string("[FilterConfigForm.rsPropSaverMain]\r\nFormPlacement=\"") +
                              c.placement + "\"\r\n");
    auto form = MakeForm();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->IsApplicationMinimized());
    form->SetCommandLine(c.arguments);
    if (!c.arguments.empty()) dialogs.ExpectConsole("Script Error on Line 2");
    form->TimerProgramStartupTimer();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowState() & ~Qt::WindowActive, c.state);
    EXPECT_EQ(form->IsApplicationMinimized(), bool(c.state & Qt::WindowMinimized));
    EXPECT_EQ(form->normalGeometry(), QRect(30, 40, 600, 520));
  }
}

TEST_F(CommandLineTest, ReadsTheArgumentsOnce) {
  auto form = Started({"-f", "a.log"});
  EXPECT_FALSE(form->TimerProgramStartup->isActive());
  form->TimerProgramStartupTimer();
  EXPECT_EQ(Lines{"a.log"}, EditorLines(*form->RichEditFiles));
}

TEST_F(CommandLineTest, UsageTextsAndTheCloseTheyRequest) {
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"-x"}, ""},
      {{"-help"}, ""},
      {{"-s"}, "ERROR: -s option needs to specify project file name"},
      {{"-p"}, "ERROR: -p option needs to specify project file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    dialogs.ExpectMessage(UsageText(c.error));
    auto form = Started(c.arguments);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(0, form->GetExitStatus());
  }
}

TEST_F(CommandLineTest, ACloseRequestDoesNotStopThePass) {
  // The run still takes place after the close that "-x" asked for.
  Write("work/in.log", kLogLine);
  dialogs.ExpectMessage(UsageText());
  dialogs.ExpectMessage("Unable to open " + root_.Path("missing.txt"));
  auto form = Started({"-x", "-f", root_.Path("work/in.log"), "-s", root_.Path("missing.txt"),
                       "-s", Write("s.txt", kWriteAll), "-go"});
  EXPECT_EQ(kLogLine, Read(root_.Path("work/out.log")));
  EXPECT_FALSE(form->isVisible());
}

// Dialogs whose boxes each take a SIGTERM while they wait, as a user's kill or a batch job's
// timeout would send it.
class SignalledBoxDialogs : public ScriptedUserDialogs {
 public:
  void ShowMessage(const std::string& text) override {
    ScriptedUserDialogs::ShowMessage(text);
    raise(SIGTERM);
    PumpingDialogs::PumpEvents(std::chrono::milliseconds(100));
  }
};

// A stop before the pass's run ends the pass: the window closes as at any close, the run the
// command line asked for never starts, and the status says the program was stopped. It may
// come before the pass has begun, or while one of its boxes waits.
TEST_F(CommandLineTest, AStopBeforeThePassRunsEndsItWithStatusTwo) {
  const std::string project =
      Write("p.bsq", ProjectText(Write("work/in.log", kLogLine) + "\n", kWriteAll));
  const struct {
    std::vector<std::string> arguments;
    std::string box;  // the one that waits for the stop; none: the stop comes first
    bool takenFirst;  // whether the event loop took the stop before the pass
  } cases[] = {
      {{"-p", project, "-nogui"}, "", true},
      // Asked while the pass reads its files: no event loop runs then.
      {{"-p", project, "-nogui"}, "", false},
      {{"-s", root_.Path("missing.txt"), "-p", project, "-go"},
       "Unable to open " + root_.Path("missing.txt"), false},
      {{"-x", "-p", project, "-go"}, UsageText(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.takenFirst ? " taken first" : ""));
    SignalledBoxDialogs boxes;
    if (!c.box.empty()) boxes.ExpectMessage(c.box);
    TFilterConfigForm form(boxes);
    form.TimerProgramStartup->stop();
    form.SetCommandLine(c.arguments);
    const TCloseRequestSignals closeOnSignals(form);
    if (c.box.empty()) raise(SIGTERM);
    if (c.takenFirst) PumpingDialogs::PumpEvents(std::chrono::milliseconds(100));
    form.TimerProgramStartupTimer();
    EXPECT_TRUE(boxes.Done());
    EXPECT_FALSE(Exists(root_.Path("work/out.log")));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(2, form.GetExitStatus());
  }
}

// Dialogs whose boxes each run a nested event loop, as a modal box does; a box whose loop ends at
// once (the application told to quit) is one that nobody saw.
class ModalBoxDialogs : public ScriptedUserDialogs {
 public:
  void ShowMessage(const std::string& text) override {
    ScriptedUserDialogs::ShowMessage(text);
    RunModalLoop(text);
  }
  void ShowError(const std::string& text) override {
    ScriptedUserDialogs::ShowError(text);
    RunModalLoop(text);
  }

 private:
  static void RunModalLoop(const std::string& text) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, [&loop] { loop.exit(0); });
    EXPECT_EQ(0, loop.exec()) << "the box closed at once: " << text;
  }
};

// A close requested before the window was first shown must not end the event loop inside the
// pass: each later box of the pass still shows, and the loop ends once the pass is over.
TEST_F(CommandLineTest, EveryBoxOfThePassShowsAfterACloseBeforeTheFirstShow) {
  const std::string broken = Write(
      "broken.bsq", "[FilterConfigForm.rsPropSaverProject]\r\nRichEditFiles.Lines=int64:x\r\n");
  const std::string missing = root_.Path("missing.txt");
  const struct {
    std::vector<std::string> arguments;
    std::function<void(ScriptedUserDialogs&)> expectBoxes;
  } cases[] = {
      {{"-s", missing, "-p", broken},
       [&](ScriptedUserDialogs& boxes) {
         boxes.ExpectMessage("Unable to open " + missing);
         boxes.ExpectError("is not a valid integer value");
       }},
      {{"-x", "-s", missing},
       [&](ScriptedUserDialogs& boxes) {
         boxes.ExpectMessage(UsageText());
         boxes.ExpectMessage("Unable to open " + missing);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ModalBoxDialogs boxes;
    c.expectBoxes(boxes);
    TFilterConfigForm form(boxes);
    form.SetCommandLine(c.arguments);
    // The start-up timer runs the pass inside the application's event loop, as in the program.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(0, QCoreApplication::exec());  // ended by the pass, not by the guard
    EXPECT_TRUE(boxes.Done());
    EXPECT_FALSE(form.isVisible());
  }
}

// The report names the project; a folder is a project that cannot be read, not a new one.
TEST_F(CommandLineTest, AProjectThatCannotBeReadIsReportedAndThePassGoesOn) {
  const std::string broken =
      Write("broken.bsq", "[FilterConfigForm.rsPropSaverProject]\r\nRichEditFiles.Lines=int64:x\r\n");
  const std::string folder = root_.Path("folder.bsq");
  root_.MakeDir("folder.bsq");
  const struct {
    std::string project;
    std::string error;
  } cases[] = {
      {broken, "Cannot read file \"" + broken + "\". 'x' is not a valid integer value"},
      {folder, "Cannot open file \"" + folder + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project);
    dialogs.ExpectError(c.error);
    const size_t shownBefore = dialogs.Shown().size();
    auto form = Started({"-p", c.project, "-f", "a.log"});
    EXPECT_TRUE(dialogs.Done());
    ASSERT_EQ(shownBefore + 1, dialogs.Shown().size());
    EXPECT_EQ(c.error, dialogs.Shown().back());  // the file named once
    EXPECT_EQ(Lines{"a.log"}, EditorLines(*form->RichEditFiles));
    EXPECT_EQ("Brisquel", form->windowTitle().toStdString());
    EXPECT_TRUE(IsOpenAndRestored(*form));
    EXPECT_EQ(1, form->GetExitStatus());
  }
}

TEST_F(CommandLineTest, CloseAloneRunsNothingAndGoAloneFinishesAtOnce) {
  auto closeOnly = Started({"-close"});
  EXPECT_TRUE(IsOpenAndRestored(*closeOnly));
  EXPECT_EQ("", closeOnly->StatusText());

  auto goOnly = Started({"-go"});
  EXPECT_EQ("Finished after filtering 0mb (0 lines) / 00hr:00min:00sec", goOnly->StatusText());
  EXPECT_TRUE(IsOpenAndRestored(*goOnly));
}

TEST_F(CommandLineTest, AFailedScriptBeforeNoGuiIsReportedInABox) {
  dialogs.ExpectMessage("Unable to open missing.txt");
  auto form = Started({"-s", "missing.txt", "-nogui"});
  // The empty run that -nogui started finished and closed the window.
  EXPECT_FALSE(form->isVisible());
}

// From "-nogui" on, a report that would wait for a click goes to the console, also on a display:
// a project that does not read, and settings that do not read at a start whose command line
// holds "-nogui" (wherever it stands).
TEST_F(CommandLineTest, UnderNoGuiNoReportWaitsForAClick) {
  const std::string folder = root_.Path("folder.bsq");
  root_.MakeDir("folder.bsq");
  dialogs.ExpectConsole("Cannot open file \"" + folder + "\". Is a directory\n");
  auto form = Started({"-nogui", "-p", folder});
  EXPECT_TRUE(dialogs.Done());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(1, form->GetExitStatus());

  Write(SettingsPath(), "[FilterConfigForm.rsPropSaverMain]\r\nacSplitterPanelMain.SplitterPos=date:x\r\n");
  dialogs.ExpectConsole("The settings file could not be read:");
  TFilterConfigForm batch(dialogs, {"-p", folder, "-nogui"});
  EXPECT_TRUE(dialogs.Done());
  // Before "-nogui" the pass still shows its box.
  batch.TimerProgramStartup->stop();
  dialogs.ExpectError("Cannot open file \"" + folder + "\". Is a directory");
  batch.TimerProgramStartupTimer();
  EXPECT_TRUE(dialogs.Done());
}

// A batch caller must not read success when a file it named was not read; the run still goes.
TEST_F(CommandLineTest, AFileThatCouldNotBeReadEndsWithStatusOneAfterTheRun) {
  const std::string good =
      Write("good.bsq", ProjectText(Write("work/in.log", kLogLine) + "\n", kWriteAll));
  const std::string broken = Write(
      "broken.bsq", "[FilterConfigForm.rsPropSaverProject]\r\nRichEditFiles.Lines=int64:x\r\n");
  const std::string missing = root_.Path("missing.txt");
  const std::string folder = root_.Path("folder.txt");
  root_.MakeDir("folder.txt");
  const struct {
    std::vector<std::string> arguments;
    std::function<void()> expectReport;
  } files[] = {
      {{"-p", broken}, [&] { dialogs.ExpectError("is not a valid integer value"); }},
      {{"-p", folder}, [&] { dialogs.ExpectError("\"" + folder + "\". Is a directory"); }},
      {{"-s", missing}, [&] { dialogs.ExpectMessage("Unable to open " + missing); }},
      {{"-s", folder}, [&] { dialogs.ExpectMessage("Unable to open " + folder); }},
  };
  for (const auto& file : files) {
    for (const char* start : {"-go", "-nogui"}) {
      SCOPED_TRACE(file.arguments[0] + " " + file.arguments[1] + " " + start);
      std::filesystem::remove(root_.Path("work/out.log"));
      file.expectReport();
      std::vector<std::string> arguments = file.arguments;
      arguments.insert(arguments.end(), {"-p", good, start});
      auto form = Started(arguments);
      EXPECT_TRUE(dialogs.Done());
      EXPECT_EQ(kLogLine, Read(root_.Path("work/out.log")));  // the run went as asked
      EXPECT_EQ(1, form->GetExitStatus());
    }
  }
}

// In the window a project that does not exist names a new project; a batch run that names one
// meant a file that is not there, which from "-nogui" on is reported, with the name the load
// looked for, and ends with 1 whatever the run after it did.
TEST_F(CommandLineTest, UnderNoGuiAProjectThatDoesNotExistIsReportedAndCounted) {
  const std::string good =
      Write("good.bsq", ProjectText(Write("work/in.log", kLogLine) + "\n", kWriteAll));
  const std::string missing = root_.Path("missing.bsq");
  const std::string noExtension = root_.Path("missing");
  const std::string notThere = "\". No such file or directory\n";
  const struct {
    std::vector<std::string> arguments;
    std::string console;  // empty: nothing said
    int status;
  } cases[] = {
      {{"-nogui", "-p", missing, "-p", good}, "Cannot open file \"" + missing + notThere, 1},
      {{"-nogui", "-p", noExtension, "-p", good},
       "Cannot open file \"" + noExtension + ".ini" + notThere, 1},
      {{"-p", missing, "-p", good, "-nogui"}, "", 0},
      {{"-p", good, "-p", missing, "-go"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::filesystem::remove(root_.Path("work/out.log"));
    if (!c.console.empty()) dialogs.ExpectConsole(c.console);
    auto form = Started(c.arguments);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(kLogLine, Read(root_.Path("work/out.log")));  // the run went as asked
    EXPECT_EQ(c.status, form->GetExitStatus());
  }
}

// A batch run never waits for a click: the question of the modified script, asked as the run's
// end closes the window, is answered No on the console, also on a display.
TEST_F(CommandLineTest, AScriptAppendedUnderNoGuiAsksNobodyToSaveIt) {
  Write("work/in.log", kLogLine);
  dialogs.ExpectConsole(kSavePromptAnsweredNo);
  auto form = Started({"-nogui", "-f", root_.Path("work/in.log"), "-s", Write("s.txt", kWriteAll)});
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(kLogLine, Read(root_.Path("work/out.log")));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(CommandLineTest, NamesAndScriptsOfAnyBytes) {
  const std::string log = Write("log dir \xe9/in.log", kLogLine);
  const std::string script =
      Write("caf\xe9.txt",
            "@rule:all\n@field:none\n@condition:always\n@action:write\n@actionval:caf\xe9.log\n");
  auto form = Started({"-f", log, "-s", script, "-go"});
  EXPECT_EQ(Lines{log}, EditorLines(*form->RichEditFiles));
  EXPECT_EQ("@actionval:caf\xe9.log", EditorLines(*form->RichEditScript).back());
  EXPECT_EQ(kLogLine, Read(root_.Path("log dir \xe9/caf\xe9.log")));
}

TEST_F(CommandLineTest, ResolveFileNameSearchesFourFoldersInOrder) {
  auto form = MakeForm();
  const struct {
    const char* name;
    std::vector<const char*> holders;  // folders below the temporary folder holding the name
    std::optional<const char*> found;  // where it resolves to; none: unchanged
  } cases[] = {
      {"n.bsq", {"search", "exe", "data", "projects"}, "search/n.bsq"},
      {"n.bsq", {"exe", "data", "projects"}, "exe/n.bsq"},
      {"n.bsq", {"data", "projects"}, "data/n.bsq"},
      {"n.bsq", {"projects"}, "projects/n.bsq"},
      {"n.bsq", {"cwd"}, std::nullopt},         // a bare name in the current folder stays bare
      {"sub/n.bsq", {"projects"}, "projects/sub/n.bsq"},
      {"sub/n.bsq", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.holders.size()) + " folders");
    TestFolder fresh;
    form->searchDir = fresh.Dir("search");
    form->exeDir = fresh.Dir("exe");
    form->dataDir = fresh.Dir("data");
    form->projectsDir = fresh.Dir("projects");
    for (const char* holder : c.holders) fresh.Write(std::string(holder) + "/" + c.name, "x");
    fresh.MakeDir("cwd");
    ScopedCurrentFolder cwd(fresh.Path("cwd"));
    std::string name = c.name;
    form->ResolveFileName(name);
    EXPECT_EQ(c.found ? fresh.Path(*c.found) : std::string(c.name), name);
  }
  // A name with a folder part that exists stays, whatever the folders hold.
  const std::string existing = Write("elsewhere/n.bsq", "x");
  std::string name = existing;
  form->ResolveFileName(name);
  EXPECT_EQ(existing, name);
}

TEST_F(CommandLineTest, AppendFileToEditorTakesPiecesOf1023Bytes) {
  auto form = MakeForm();
  const std::string longLine(2500, 'x');
  // Empty lines stay lines: a script error's line number must be the file's.
  const std::string path = Write("s.txt", "\na\r\n\r\nb\n" + longLine + "\n\nlast");
  EXPECT_TRUE(form->AppendFileToEditor(*form->RichEditScript, path));
  EXPECT_EQ((Lines{"", "a", "", "b", std::string(1023, 'x'), std::string(1023, 'x'),
                   std::string(454, 'x'), "", "last"}),
            EditorLines(*form->RichEditScript));
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(0, form->GetExitStatus());

  dialogs.ExpectMessage("Unable to open " + root_.Path("none.txt"));
  EXPECT_FALSE(form->AppendFileToEditor(*form->RichEditScript, root_.Path("none.txt")));
  EXPECT_EQ(1, form->GetExitStatus());

  // A folder opens for reading on this system, but nothing can be read from it.
  form->exitStatus = 0;
  root_.MakeDir("folder.txt");
  dialogs.ExpectMessage("Unable to open " + root_.Path("folder.txt"));
  EXPECT_FALSE(form->AppendFileToEditor(*form->RichEditScript, root_.Path("folder.txt")));
  EXPECT_EQ(1, form->GetExitStatus());
}

// Without a display nobody could close the window: it closes itself after the pass.
TEST_F(CommandLineTest, WithoutDisplayTheWindowClosesAfterThePass) {
  WithoutDisplay();
  dialogs.ExpectMessage(kNoDisplay);
  dialogs.ExpectMessage(UsageText());
  auto bare = Started({});
  EXPECT_FALSE(bare->isVisible());
  EXPECT_EQ(0, bare->GetExitStatus());

  // A run that would leave the window open ("-go" alone), with the question of a modified script.
  Write("work/in.log", kLogLine);
  dialogs.ExpectQuestion(kSavePrompt, Answer::No);
  auto run = Started({"-f", root_.Path("work/in.log"), "-s", Write("s.txt", kWriteAll), "-go"});
  EXPECT_FALSE(run->isVisible());
  EXPECT_EQ(kLogLine, Read(root_.Path("work/out.log")));

  // A script error keeps the window open under -nogui; here it closes, and the status stays 1.
  Write("bad.txt", "@field:Host\n");
  dialogs.ExpectConsole("Script Error on Line 1: \r\nUnknown variable id.");
  dialogs.ExpectConsole(kSavePromptAnsweredNo);
  auto failed = Started({"-nogui", "-s", root_.Path("bad.txt")});
  EXPECT_FALSE(failed->isVisible());
  EXPECT_EQ(1, failed->GetExitStatus());
}

TEST_F(CommandLineTest, DroppedFilesJoinTheFileList) {
  auto form = MakeForm();
  const std::string a = Write("logs/a.log", kLogLine);
  const std::string b = Write("logs/b.log", kLogLine);
  EXPECT_TRUE(DragAndDropFiles(*form->RichEditFiles, {b, a, root_.Path("logs"), b}));
  EXPECT_EQ((Lines{b, a, b}), EditorLines(*form->RichEditFiles));

  dialogs.ExpectMessage(
      "Sorry but compressed archive logs are not directly readable yet.\r\n\r\n"
      "You have to uncompress your log files before filtering them.\r\n\r\n"
      "This feature will be added in a future version.");
  EXPECT_TRUE(DragAndDropFiles(*form->RichEditFiles, {Write("logs/access.log.gz", "x"), a}));
  EXPECT_EQ((Lines{b, a, b, a}), EditorLines(*form->RichEditFiles));

  const Lines script = EditorLines(*form->RichEditScript);
  EXPECT_FALSE(DragAndDropFiles(*form->RichEditScript, {a}));
  EXPECT_EQ((Lines{b, a, b, a}), EditorLines(*form->RichEditFiles));
  EXPECT_EQ(script, EditorLines(*form->RichEditScript));
}

}  // namespace

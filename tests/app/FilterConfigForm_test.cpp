// Start-up, the settings file and the close sequence of the main window.
#include "app/FilterConfigFormUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QSplitter>

#include "app/EditorLines.h"
#include "app/TBXMRUList.h"
#include "app/TBXStatusBar.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Answer = UserDialogs::Answer;
constexpr const char* kSavePrompt = "Do you want to save your current project first?";

class StartAndCloseTest : public WindowTest {
 protected:
  // A placement is kept only from a window that a display shows.
  StartAndCloseTest() : display_("DISPLAY", ":97"), wayland_("WAYLAND_DISPLAY", nullptr) {}

  static void SetSplitter(TFilterConfigForm& form, int position) {
    QSplitter& splitter = *form.acSplitterPanelMain;
    splitter.setSizes({position, splitter.height() - splitter.handleWidth() - position});
  }
  // Shown, placed by the platform, then moved to a known place, so that the placement written
  // at close is known.
  std::unique_ptr<TFilterConfigForm> MakeShownForm() {
    auto form = MakeForm();
    form->RestoreApplication();
    QApplication::processEvents();
    form->setGeometry(30, 40, 600, 520);
    return form;
  }
  // How much the design's pixels grew for the font in use: the window's least width is the
  // design's 395 pixels grown.
  static double Scale(const TFilterConfigForm& form) { return form.minimumWidth() / 395.0; }

  ScopedEnv display_;
  ScopedEnv wayland_;
};

TEST_F(StartAndCloseTest, FirstStartWritesTheSixKeysAtClose) {
  auto form = MakeShownForm();
  EXPECT_TRUE(form->TBXMRUListProjects->Items().empty());
  EXPECT_EQ(form->windowTitle().toStdString(), "Brisquel");
  EXPECT_FALSE(Exists(SettingsPath()));
  const int splitter = form->acSplitterPanelMain->sizes().first();
  EXPECT_NEAR(splitter, 152 * Scale(*form), 1);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(Read(SettingsPath()),
            "[FilterConfigForm.rsPropSaverMain]\r\n"
            "acSplitterPanelMain.SplitterPos=" + std::to_string(splitter) + "\r\n"
            "FormPlacement=\"0,1,-1,-1,-1,-1,30,40,630,560\"\r\n"
            "OpenDialogLogFile.InitialDir=\r\n"
            "OpenDialogProject.InitialDir=\r\n"
            "SaveDialogProject.InitialDir=\r\n"
            "TBXMRUListProjects.Items=\r\n"
            "\r\n");
}

TEST_F(StartAndCloseTest, SettingsComeBackAtTheNextStart) {
  {
    auto form = MakeShownForm();
    SetSplitter(*form, 200);
    form->OpenDialogLogFile.InitialDir = "/logs/";
    form->TBXMRUListProjects->Add("/p/one.bsq");
    form->TBXMRUListProjects->Add("/p/two.bsq");
    form->close();
  }
  auto form = MakeForm();
  EXPECT_EQ(form->OpenDialogLogFile.InitialDir, "/logs/");
  EXPECT_EQ(form->TBXMRUListProjects->Items(),
            (std::vector<std::string>{"/p/two.bsq", "/p/one.bsq"}));
  EXPECT_EQ(form->geometry(), QRect(30, 40, 600, 520));
  form->RestoreApplication();
  EXPECT_EQ(form->acSplitterPanelMain->sizes().first(), 200);
}

// The design's sizes grow with the font in use, so that at the window's least size, during a
// run, the captions and the whole progress text show, the progress bar has the width its style
// needs to show its fill, and CANCEL stands inside the window. A final text longer than its
// panel ends in an ellipsis; the tooltip keeps it whole.
TEST_F(StartAndCloseTest, EverythingFitsTheLeastSizeInTheFontInUse) {
  const QFont usual = QApplication::font();
  for (const int pixels : {0, 16, 24}) {
    SCOPED_TRACE(pixels);
    QFont font = usual;
    if (pixels > 0) font.setPixelSize(pixels);
    QApplication::setFont(font);
    auto form = MakeForm();
    QApplication::setFont(usual);
    form->RestoreApplication();
    form->resize(form->minimumSize());
    form->EnterRunningState();
    form->SetStatusText("Imported 9999mb - 100.00% / 99999999 lines");
    QApplication::processEvents();
    EXPECT_EQ(form->size(), form->minimumSize());
    EXPECT_GE(Scale(*form), form->fontMetrics().height() / 13.0 - 0.01);
    for (QLabel* caption : {form->LabelFiles, form->LabelScript}) {
      EXPECT_GE(caption->width(), caption->sizeHint().width()) << caption->text().toStdString();
    }
    const auto& text = *form->findChild<TTBXStatusPanelText*>("TBXStatusPanelText");
    EXPECT_EQ(text.ShownText(), text.text());
    const QProgressBar& progress = *form->ProgressBarStatusBar;
    EXPECT_GE(progress.width(), progress.minimumSizeHint().width());
    const QPushButton& cancel = *form->ButtonCancelProcess;
    EXPECT_GE(cancel.width(), cancel.minimumSizeHint().width());
    const QRect cancelInWindow(cancel.mapTo(form.get(), QPoint(0, 0)), cancel.size());
    EXPECT_TRUE(form->rect().contains(cancelInWindow))
        << cancelInWindow.x() << "+" << cancelInWindow.width() << " in " << form->width();

    form->EnterIdleState();
    const std::string report =
        "Finished after filtering 0mb (2 lines) / 00hr:00min:00sec - 1 output failed; first: " +
        std::string(200, 'x') + ": No such file or directory";
    form->SetStatusText(report);
    QApplication::processEvents();
    EXPECT_TRUE(text.ShownText().endsWith(QChar(0x2026))) << text.ShownText().toStdString();
    EXPECT_LE(text.fontMetrics().horizontalAdvance(text.ShownText()), text.width());
    EXPECT_EQ(text.toolTip().toStdString(), report);
    EXPECT_EQ(form->StatusText(), report);
  }
}

TEST_F(StartAndCloseTest, RecentProjectsSeparatedByLineFeedsAlone) {
  Write(SettingsPath(),
        "[FilterConfigForm.rsPropSaverMain]\r\n"
        "TBXMRUListProjects.Items=text:\"/p/a.bsq$0A/p/b.bsq$0A\"\r\n");
  auto form = MakeForm();
  EXPECT_EQ(form->TBXMRUListProjects->Items(), (std::vector<std::string>{"/p/a.bsq", "/p/b.bsq"}));
}

TEST_F(StartAndCloseTest, PlacementOfOtherThanTenPartsIsIgnored) {
  for (const char* placement : {"0,1,-1,-1,-1,-1,30,40,530", "0,1,-1,-1,-1,-1,30,40,530,460,7"}) {
    SCOPED_TRACE(placement);
    Write(SettingsPath(), std::string("[FilterConfigForm.rsPropSaverMain]\r\nFormPlacement=\"") +
                              placement + "\"\r\n");
    auto form = MakeForm();
    EXPECT_EQ(form->size(), form->minimumSize());
    EXPECT_TRUE(form->IsApplicationMinimized());
  }
}

// A number no window can have counts as a number of the wrong form: the form's value stays.
TEST_F(StartAndCloseTest, NumbersBeyondAWindowsReachAreIgnored) {
  for (const char* number : {"2147483648", "99999999999999999999", "-2147483648", "2147483647"}) {
    SCOPED_TRACE(number);
    Write(SettingsPath(), std::string("[FilterConfigForm.rsPropSaverMain]\r\n") +
                              "acSplitterPanelMain.SplitterPos=" + number + "\r\n" +
                              "FormPlacement=\"0,3,-1,-1,-1,-1,-10,40," + number + ",460\"\r\n");
    auto form = MakeForm();
    EXPECT_EQ(form->size(), form->minimumSize());
    EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
    form->RestoreApplication();
    EXPECT_NEAR(form->acSplitterPanelMain->sizes().first(), 152 * Scale(*form), 1);
  }
}

// Until a window manager has placed a window, its geometry is only what Qt asked for (0,0 for
// a window that was never moved): a window never shown, shown minimised only, as a "-nogui" run
// shows it, or shown without a display leaves the settings' placement as it was, or writes none.
TEST_F(StartAndCloseTest, OnlyAPlacedWindowWritesItsPlacement) {
  const std::string held = "FormPlacement=\"0,1,-1,-1,-1,-1,30,40,630,560\"\r\n";
  const std::string odd = "FormPlacement=\"0,1,-1,-1,-1,-1,30,40,630\"\r\n";
  enum class Shown { Never, Minimized, Restored };
  const struct {
    const char* name;
    std::string before;
    Shown shown;
    std::string after;
    bool display = true;
  } cases[] = {
      {"never shown", held, Shown::Never, held},
      {"shown minimised", held, Shown::Minimized, held},
      {"a text of nine parts, shown minimised", odd, Shown::Minimized, odd},
      {"none, shown minimised", "", Shown::Minimized, ""},
      {"shown and moved", held, Shown::Restored,
       "FormPlacement=\"0,1,-1,-1,-1,-1,50,60,650,580\"\r\n"},
      {"shown and moved without a display", held, Shown::Restored, held, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    display_.Set(c.display ? ":97" : nullptr);
    Write(SettingsPath(), "[FilterConfigForm.rsPropSaverMain]\r\n" + c.before);
    auto form = MakeForm();
    if (c.shown == Shown::Minimized) form->MinimizeApplication();
    if (c.shown == Shown::Restored) form->RestoreApplication();
    QApplication::processEvents();
    form->setGeometry(50, 60, 600, 520);
    form->close();
    const std::string text = Read(SettingsPath());
    const size_t line = text.find("FormPlacement=");
    const size_t end = text.find('\n', line);
    EXPECT_EQ(line == std::string::npos ? "" : text.substr(line, end + 1 - line), c.after);
  }
}

TEST_F(StartAndCloseTest, ShowStatesOfThePlacement) {
  const struct {
    int showCmd;
    Qt::WindowStates state;
  } cases[] = {{1, Qt::WindowNoState},   {2, Qt::WindowMinimized}, {3, Qt::WindowMaximized},
               {6, Qt::WindowMinimized}, {7, Qt::WindowMinimized}, {0, Qt::WindowNoState}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.showCmd);
    Write(SettingsPath(), "[FilterConfigForm.rsPropSaverMain]\r\nFormPlacement=\"0," +
                              std::to_string(c.showCmd) + ",-1,-1,-1,-1,30,40,530,460\"\r\n");
    auto form = MakeForm();
    EXPECT_EQ(form->windowState(), c.state);
  }
}

TEST_F(StartAndCloseTest, UnknownSectionsAndKeysSurvive) {
  Write(SettingsPath(),
        "[Other]\r\nkey=5\r\n"
        "[FilterConfigForm.rsPropSaverMain]\r\nZExtra=\"kept\"\r\n");
  auto form = MakeShownForm();
  form->close();
  const std::string text = Read(SettingsPath());
  EXPECT_NE(text.find("[Other]\r\nkey=5\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TBXMRUListProjects.Items=\r\nZExtra=\"kept\"\r\n"), std::string::npos)
      << text;
}

TEST_F(StartAndCloseTest, CloseWithoutChangesAsksNothing) {
  auto form = MakeShownForm();
  AppendEditorLine(*form->RichEditFiles, "/logs/a.log");  // the file list is no change
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(Exists(SettingsPath()));
}

TEST_F(StartAndCloseTest, CloseWithChangesAsksToSave) {
  const struct {
    const char* name;
    Answer answer;
    bool cancelSaveDialog;
    bool closes;
  } cases[] = {
      {"Yes, save dialog cancelled", Answer::Yes, true, false},
      {"No", Answer::No, false, true},
      {"Cancel", Answer::Cancel, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(SettingsPath().c_str());
    auto form = MakeShownForm();
    AppendEditorLine(*form->RichEditScript, "@rule:a");
    dialogs.ExpectQuestion(kSavePrompt, c.answer);
    if (c.cancelSaveDialog) dialogs.ExpectSaveFile("");
    EXPECT_EQ(form->close(), c.closes);
    EXPECT_EQ(Exists(SettingsPath()), c.closes);
    EXPECT_TRUE(dialogs.Done());
  }
}

TEST_F(StartAndCloseTest, YesSavesTheProjectThenCloses) {
  auto form = MakeShownForm();
  AppendEditorLine(*form->RichEditScript, "@rule:a");
  const std::string project = root_.Path("p.bsq");
  dialogs.ExpectQuestion(kSavePrompt, Answer::Yes);
  dialogs.ExpectSaveFile(project);
  EXPECT_TRUE(form->close());
  EXPECT_NE(Read(project).find("RichEditScript.Lines=text:\"@rule:a$0D$0A\""), std::string::npos);
}

TEST_F(StartAndCloseTest, AfterASessionEndQueryNoQuestionIsAsked) {
  auto form = MakeShownForm();
  AppendEditorLine(*form->RichEditScript, "@rule:a");
  form->WMQueryEndSession();
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(Exists(SettingsPath()));
}

// The session manager asks every new client to save its state right after it registers, and
// again at each checkpoint: that is no end of the session, and must not drop the save prompt.
// Only the request to commit the data is one. (Qt makes no session manager for a test; the
// window's handlers never touch the one they are given.)
TEST_F(StartAndCloseTest, OnlyACommitRequestCountsAsTheSessionsEnd) {
  alignas(QSessionManager) unsigned char unused[sizeof(QSessionManager)] = {};
  QSessionManager& manager = *reinterpret_cast<QSessionManager*>(unused);
  auto form = MakeShownForm();
  AppendEditorLine(*form->RichEditScript, "@rule:a");
  emit qApp->saveStateRequest(manager);
  dialogs.ExpectQuestion(kSavePrompt, Answer::Cancel);
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(dialogs.Done());
  emit qApp->commitDataRequest(manager);
  EXPECT_TRUE(form->close());
}

// Tab and Shift+Tab move the focus through the window, as in its other controls; a tab typed
// into the file list would name a file that is not there.
TEST_F(StartAndCloseTest, TabMovesTheFocusOutOfTheEditors) {
  auto form = MakeShownForm();
  QApplication::setActiveWindow(form.get());
  for (QPlainTextEdit* editor : {form->RichEditFiles, form->RichEditScript}) {
    SCOPED_TRACE(editor->objectName().toStdString());
    editor->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(editor, &tab);
    EXPECT_NE(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->toPlainText(), QString());
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &back);
    EXPECT_EQ(QApplication::focusWidget(), editor);
  }
}

// A settings file that does not read is kept aside, beside any kept before, and the next close
// writes a new one. A folder of its name is such a file, kept aside with all it holds.
TEST_F(StartAndCloseTest, DamagedSettingsAreMovedAside) {
  const std::string damaged =
      "[FilterConfigForm.rsPropSaverMain]\r\nacSplitterPanelMain.SplitterPos=date:x\r\n";
  const std::string earlier = "kept from an earlier start";
  const std::string badValue =
      "Cannot read file \"" + SettingsPath() + "\". 'x' is not a valid date and time";
  const struct {
    const char* name;
    bool keptBefore;
    bool folder;
    const char* aside;
    std::string reason;
  } cases[] = {
      {"the first", false, false, ".unreadable", badValue},
      {"a second", true, false, ".unreadable-2", badValue},
      {"a folder", false, true, ".unreadable",
       "Cannot open file \"" + SettingsPath() + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(ConfigDir());
    if (c.keptBefore) Write(SettingsPath() + ".unreadable", earlier);
    Write(c.folder ? SettingsPath() + "/inside" : SettingsPath(), damaged);
    const std::string kept = SettingsPath() + c.aside + (c.folder ? "/inside" : "");
    dialogs.ExpectError("The settings file could not be read:\r\n" + c.reason +
                        "\r\n\r\nIt was kept as " + SettingsPath() + c.aside + ";");
    auto form = MakeShownForm();
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(Read(kept), damaged);
    const std::string splitter =
        "SplitterPos=" + std::to_string(form->acSplitterPanelMain->sizes().first()) + "\r\n";
    form->close();
    EXPECT_NE(Read(SettingsPath()).find(splitter), std::string::npos);
    EXPECT_EQ(Read(kept), damaged);
    if (c.keptBefore) {
      EXPECT_EQ(Read(SettingsPath() + ".unreadable"), earlier);
    }
  }
}

TEST_F(StartAndCloseTest, UnwritableSettingsAreReportedAndTheWindowCloses) {
  // A folder where the file should be, once the settings are read: no rights let anyone write it.
  auto form = MakeShownForm();
  root_.MakeDir(SettingsPath().substr(root_.Path().size() + 1));
  dialogs.ExpectError("Brisquel.ini");
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(dialogs.Done());
}

}  // namespace

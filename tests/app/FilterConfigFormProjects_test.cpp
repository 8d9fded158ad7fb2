// Projects and editors: the project file, New, Load, Save, Save As, the recent projects, the
// caption, the modified flag, clearing the editors and adding a log file.
#include "app/FilterConfigFormUnit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QUrl>

#include <string>
#include <vector>

#include "app/EditorLines.h"
#include "app/TBXMRUList.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Answer = UserDialogs::Answer;
using Lines = std::vector<std::string>;
// The exact wording the dialog stub must see when a command asks whether to save the current
// project, whenever the form holds unsaved script changes.
constexpr const char* kSavePrompt = "Do you want to save your current project first?";
// AddLogFile shows this message for each path it refuses, and nothing is added to the file list.
constexpr const char* kArchiveMessage =
    "Sorry but compressed archive logs are not directly readable yet.\r\n\r\n"
    "You have to uncompress your log files before filtering them.\r\n\r\n"
    "This feature will be added in a future version.";

// Builds a project's text holding only the log dialog folder and the two editor keys. An empty
// `files` or `script` gives a key with no value, as the "empty files" load case uses.
std::string ProjectText(const std::string& files, const std::string& script) {
  return "[FilterConfigForm.rsPropSaverProject]\r\n"
         "OpenDialogLogFile.InitialDir=\"/logs/\"\r\n"
         "RichEditFiles.Lines=" +
         files +
         "\r\n"
         "RichEditScript.Lines=" +
         script + "\r\n\r\n";
}

// Each test gets a fresh form, so the caption, the modified flag and the recent projects start
// empty and untitled.
class ProjectTest : public WindowTest {
 protected:
  ProjectTest() : form(MakeForm()) {}

  std::string Caption() const { return form->windowTitle().toStdString(); }
  Lines Files() const { return EditorLines(*form->RichEditFiles); }
  Lines Script() const { return EditorLines(*form->RichEditScript); }
  // Typing into the script editor is what marks the project modified; the files editor does not,
  // as OnlyScriptChangesMarkTheProject shows.
  void Type(const std::string& line) { AppendEditorLine(*form->RichEditScript, line); }

  std::unique_ptr<TFilterConfigForm> form;
};

TEST_F(ProjectTest, ASavedProjectFileByteForByte) {
  // The CR LF breaks, the tab and the dollar sign typed here come back in the file as $0D$0A, $09
  // and $$ inside a text:"..." value.
  SetEditorText(*form->RichEditFiles, "/logs/a.log\r\n/logs/b.log\r\n");
  Type("@rule:\tcost $5");
  const std::string path = root_.Path("p.bsq");
  dialogs.ExpectSaveFile(path);
  form->ActionFileSaveAs->trigger();
  EXPECT_EQ(Read(path),
            "[FilterConfigForm.rsPropSaverProject]\r\n"
            "OpenDialogLogFile.InitialDir=\r\n"
            "OpenDialogProject.InitialDir=\r\n"
            "RichEditFiles.Lines=text:\"/logs/a.log$0D$0A/logs/b.log$0D$0A\"\r\n"
            "RichEditScript.Lines=text:\"@rule:$09cost $$5$0D$0A\"\r\n"
            "SaveDialogProject.InitialDir=\"" +
                ConfigDir() +
                "Projects/\"\r\n"
                "\r\n");
  EXPECT_EQ(dialogs.LastFileDialog().Title, "Save Brisquel Project As..");
  EXPECT_EQ(form->SaveDialogProject.InitialDir, root_.Path() + "/");
  EXPECT_EQ(Caption(), "Brisquel - p.bsq");
  EXPECT_EQ(form->TBXMRUListProjects->Items().front(), path);
  EXPECT_FALSE(form->IsModified());
}

// Each case starts from "old.log" and "@old" plus a typed line. Only a key with a value replaces
// an editor; an empty key, an absent key or an absent file keeps what was there.
TEST_F(ProjectTest, LoadingKeepsAnEditorWhoseKeyIsMissingOrEmpty) {
  const struct {
    const char* name;
    std::string text;
    Lines files, script;
  } cases[] = {
      {"both",
       ProjectText("text:\"f.log$0D$0A\"", "text:\"@rule: p$0D$0A\""),
       {"f.log"},
       {"@rule: p"}},
      {"empty files", ProjectText("", "text:\"@rule: p$0D$0A\""), {"old.log"}, {"@rule: p"}},
      {"no keys", "[FilterConfigForm.rsPropSaverProject]\r\nOther=1\r\n", {"old.log"}, {"@old"}},
      {"no file", "", {"old.log"}, {"@old"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEditorText(*form->RichEditFiles, "old.log");
    SetEditorText(*form->RichEditScript, "@old");
    Type("@typed");
    const std::string path = root_.Path(std::string(c.name) + ".bsq");
    // The "no file" case writes nothing, yet the load still counts as done: the caption, the
    // recent list and the dialog folder all take the path, and the flag is cleared.
    if (!c.text.empty()) Write(path, c.text);
    dialogs.ExpectQuestion(kSavePrompt, Answer::No);
    dialogs.ExpectOpenFile(path);
    form->ActionFileLoad->trigger();
    EXPECT_EQ(Files(), c.files);
    // Where the editor is kept, the line typed before the load is kept with it.
    EXPECT_EQ(Script(), c.script == Lines{"@old"} ? (Lines{"@old", "@typed"}) : c.script);
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(Caption(), "Brisquel - " + std::string(c.name) + ".bsq");
    EXPECT_EQ(form->TBXMRUListProjects->Items().front(), path);
    EXPECT_EQ(form->OpenDialogProject.InitialDir, root_.Path() + "/");
  }
  // Only the first two cases carry OpenDialogLogFile.InitialDir. The later cases leave the folder
  // they set, so a project without the key does not reset it.
  EXPECT_EQ(form->OpenDialogLogFile.InitialDir, "/logs/");
}

TEST_F(ProjectTest, TheOpenDialogStartsInTheProjectsFolder) {
  // An empty answer is a cancelled dialog. Nothing is loaded and the caption stays untitled.
  dialogs.ExpectOpenFile("");
  form->ActionFileLoad->trigger();
  EXPECT_EQ(dialogs.LastFileDialog().InitialDir, ConfigDir() + "Projects/");
  EXPECT_EQ(dialogs.LastFileDialog().Title, "Load Brisquel Project..");
  EXPECT_EQ(Caption(), "Brisquel");
}

TEST_F(ProjectTest, SaveOnAnUntitledProjectAsksForAName) {
  Type("@rule: a");
  // Cancelling the Save As dialog that Save opens for an untitled project leaves the changes
  // marked and the caption unchanged.
  dialogs.ExpectSaveFile("");
  form->ActionFileSave->trigger();
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(Caption(), "Brisquel");
}

TEST_F(ProjectTest, SavingAgainInAnotherCaseKeepsOneRecentEntry) {
  dialogs.ExpectSaveFile(root_.Path("Site.bsq"));
  form->ActionFileSaveAs->trigger();
  // With a name already set, Save writes straight to it. Any file dialog here would fail the
  // stub's expectations.
  form->ActionFileSave->trigger();  // named now: no dialog
  dialogs.ExpectSaveFile(root_.Path("SITE.bsq"));
  form->ActionFileSaveAs->trigger();
  // The recent list matches paths without regard to case. The entry saved as Site.bsq is replaced
  // by the SITE.bsq spelling rather than joined by it.
  EXPECT_EQ(form->TBXMRUListProjects->Items(), (Lines{root_.Path("SITE.bsq")}));
  EXPECT_EQ(Caption(), "Brisquel - SITE.bsq");
}

TEST_F(ProjectTest, TheTemplateIsNeverARecentProject) {
  std::filesystem::create_directories(ConfigDir() + "Projects");
  // Saving over the template names it in the caption, but the template path is kept out of the
  // recent projects.
  dialogs.ExpectSaveFile(form->defaultProjectPath);
  form->ActionFileSaveAs->trigger();
  EXPECT_EQ(Caption(), "Brisquel - Default.bsq");
  EXPECT_TRUE(form->TBXMRUListProjects->Items().empty());
}

TEST_F(ProjectTest, NewProjectFromTheTemplate) {
  // New reads Projects/Default.bsq as the template when it exists, and it takes the log dialog
  // folder from it as well.
  Write(ConfigDir() + "Projects/Default.bsq",
        ProjectText("text:\"t.log$0D$0A\"", "text:\"@rule: t$0D$0A\""));
  Type("@rule: a");
  dialogs.ExpectQuestion(kSavePrompt, Answer::No);
  form->ActionFileNew->trigger();
  EXPECT_EQ(Files(), Lines{"t.log"});
  EXPECT_EQ(Script(), Lines{"@rule: t"});
  EXPECT_EQ(form->OpenDialogLogFile.InitialDir, "/logs/");
  EXPECT_EQ(Caption(), "Brisquel");
  EXPECT_FALSE(form->IsModified());
  // After New the project is still untitled, so Save must ask for a name. Cancelling here stops it
  // from writing over the template.
  dialogs.ExpectSaveFile("");
  form->ActionFileSave->trigger();
}

TEST_F(ProjectTest, NewProjectWithoutATemplateIsEmptyAndUnchanged) {
  SetEditorText(*form->RichEditFiles, "a.log");
  Type("@rule: a");
  dialogs.ExpectQuestion(kSavePrompt, Answer::No);
  form->ActionFileNew->trigger();
  // With no template file, New empties both editors, including the files editor that Clear Script
  // would not touch.
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(Script().empty());
  EXPECT_EQ(Caption(), "Brisquel");
  EXPECT_FALSE(form->IsModified());
}

TEST_F(ProjectTest, CancelAtTheSavePromptStopsTheCommand) {
  Type("@rule: a");
  // Cancel at the prompt abandons New entirely: the script and the modified flag stay as they
  // were.
  dialogs.ExpectQuestion(kSavePrompt, Answer::Cancel);
  form->ActionFileNew->trigger();
  EXPECT_EQ(Script(), Lines{"@rule: a"});
  EXPECT_TRUE(form->IsModified());
}

TEST_F(ProjectTest, RecentProjectClickLoadsIt) {
  const std::string path = Write("recent/r.bsq", ProjectText("", "text:\"@rule: r$0D$0A\""));
  form->TBXMRUListProjects->SetItems({root_.Path("other.bsq"), path});
  // Choosing the second entry loads it, moves it to the front, and points the project open dialog
  // at its folder.
  form->TBXMRUListProjects->Choose(1);
  EXPECT_EQ(Script(), Lines{"@rule: r"});
  EXPECT_EQ(form->TBXMRUListProjects->Items().front(), path);
  EXPECT_EQ(form->OpenDialogProject.InitialDir, root_.Path("recent") + "/");
}

// The box names the project, once; a folder is a project that does not read, not a new one.
TEST_F(ProjectTest, AProjectThatDoesNotReadChangesNothing) {
  Type("@rule: a");
  const std::string bad =
      Write("bad.bsq", "[FilterConfigForm.rsPropSaverProject]\r\nx=date:zz\r\n");
  const std::string folder = root_.Path("folder.bsq");
  root_.MakeDir("folder.bsq");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {bad, "Cannot read file \"" + bad + "\". 'zz' is not a valid date and time"},
      {folder, "Cannot open file \"" + folder + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    dialogs.ExpectQuestion(kSavePrompt, Answer::No);
    dialogs.ExpectOpenFile(c.path);
    dialogs.ExpectError(c.error);
    form->ActionFileLoad->trigger();
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(dialogs.Shown().back(), c.error);
    EXPECT_EQ(Script(), Lines{"@rule: a"});
    // A failed read leaves the unsaved script, its flag, the untitled caption and the empty recent
    // list exactly as before.
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(Caption(), "Brisquel");
    EXPECT_TRUE(form->TBXMRUListProjects->Items().empty());
  }
}

// A recent project that has become a folder since is reported, and the shown one stays.
TEST_F(ProjectTest, ARecentProjectThatIsNowAFolderIsReported) {
  const std::string shown = Write("shown.bsq", ProjectText("", "text:\"@rule: s$0D$0A\""));
  // LoadProject loads without the save prompt or the open dialog that the Load command adds.
  form->LoadProject(shown);
  const std::string gone = root_.Path("gone.bsq");
  root_.MakeDir("gone.bsq");
  form->TBXMRUListProjects->SetItems({shown, gone});
  dialogs.ExpectError("Cannot open file \"" + gone + "\". Is a directory");
  // A failed recent entry keeps the project already shown: its script and its caption.
  form->TBXMRUListProjects->Choose(1);
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(Script(), Lines{"@rule: s"});
  EXPECT_EQ(Caption(), "Brisquel - shown.bsq");
}

// What the damaged file held before the bad value must not be saved into the project shown.
TEST_F(ProjectTest, AFailedReadLeavesNoneOfItsKeys) {
  const std::string good = Write("good.bsq", ProjectText("text:\"a.log$0D$0A\"", ""));
  form->LoadProject(good);
  const std::string damaged = Write(
      "damaged.bsq", "[Junk]\r\nleak=1\r\n[FilterConfigForm.rsPropSaverProject]\r\nx=date:zz\r\n");
  dialogs.ExpectOpenFile(damaged);
  dialogs.ExpectError("zz");
  form->ActionFileLoad->trigger();
  EXPECT_EQ(Caption(), "Brisquel - good.bsq");
  // Save writes good.bsq again under its kept name. The [Junk] section read before the failure
  // must not reach that file.
  form->ActionFileSave->trigger();
  EXPECT_EQ(Read(good).find("Junk"), std::string::npos) << Read(good);
  EXPECT_EQ(Files(), Lines{"a.log"});
}

// Names and scripts are bytes: a project that holds some that are not UTF-8 comes back whole.
TEST_F(ProjectTest, AProjectOfAnyBytesSavesBackUnchanged) {
  const std::string text =
      "[FilterConfigForm.rsPropSaverProject]\r\n"
      "OpenDialogLogFile.InitialDir=\"/logs/caf\xe9/\"\r\n"
      "OpenDialogProject.InitialDir=\r\n"
      "RichEditFiles.Lines=text:\"/log dir \xe9/a.log$0D$0A/caf\xc3\xa9.log$0D$0A\"\r\n"
      "RichEditScript.Lines=text:\"@actionval: caf\xe9.log$0D$0A$0D$0A\"\r\n"
      "SaveDialogProject.InitialDir=\r\n"
      "\r\n";
  const std::string path = Write("caf\xe9.bsq", text);
  form->LoadProject(path);
  // Each line's bytes are kept as read, so UTF-8 and non-UTF-8 names both come back unchanged.
  EXPECT_EQ(Files(), (Lines{"/log dir \xe9/a.log", "/caf\xc3\xa9.log"}));
  form->SaveProject(path);
  EXPECT_EQ(Read(path), text);
}

TEST_F(ProjectTest, AFailedSaveAtThePromptStopsTheClose) {
  // Closing asks about saving only after RestoreApplication has run. Choosing Yes leads to Save
  // As, and the save fails because the chosen folder does not exist.
  form->RestoreApplication();
  Type("@rule: a");
  dialogs.ExpectQuestion(kSavePrompt, Answer::Yes);
  dialogs.ExpectSaveFile(root_.Path("missing/p.bsq"));
  dialogs.ExpectError("Cannot create file");
  // close() returns false: a failed save stops the close, so the changes and the untitled caption
  // remain.
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(Caption(), "Brisquel");
}

TEST_F(ProjectTest, OtherSectionsAndKeysOfAProjectSurvive) {
  const std::string path =
      Write("p.bsq", "[Notes]\r\nwho=\"me\"\r\n[FilterConfigForm.rsPropSaverProject]\r\nZ=3\r\n");
  form->LoadProject(path);
  form->SaveProject(path);
  const std::string text = Read(path);
  // An unknown key is written back among the form's own keys, here just after
  // SaveDialogProject.InitialDir. Another section is written back untouched.
  EXPECT_NE(text.find("SaveDialogProject.InitialDir=\r\nZ=3\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Notes]\r\nwho=\"me\"\r\n"), std::string::npos) << text;
}

TEST_F(ProjectTest, ANameWithoutExtensionGetsIni) {
  SetEditorText(*form->RichEditScript, "@rule: x");
  // A name with no extension is saved with ".ini" added, and loading the same bare name finds that
  // file again.
  form->SaveProject(root_.Path("plain"));
  EXPECT_TRUE(Exists(root_.Path("plain.ini")));
  SetEditorText(*form->RichEditScript, "");
  form->LoadProject(root_.Path("plain"));
  EXPECT_EQ(Script(), Lines{"@rule: x"});
}

TEST_F(ProjectTest, OnlyScriptChangesMarkTheProject) {
  EXPECT_FALSE(form->IsModified());
  AppendEditorLine(*form->RichEditFiles, "a.log");
  // Neither adding to nor clearing the file list marks the project. Only the script counts.
  form->ActionClearFileList->trigger();
  EXPECT_FALSE(form->IsModified());
  EXPECT_TRUE(Files().empty());
  Type("@rule: a");
  EXPECT_TRUE(form->IsModified());
}

TEST_F(ProjectTest, ClearScriptAsksFirst) {
  SetEditorText(*form->RichEditScript, "@rule: a");
  constexpr const char* kQuestion = "Are you sure you want to erase all lines of this script?";
  // Answering No leaves the script and the flag alone. Only Yes erases the lines and marks the
  // project.
  dialogs.ExpectYesNo(kQuestion, false);
  form->ActionClearScript->trigger();
  EXPECT_EQ(Script(), Lines{"@rule: a"});
  EXPECT_FALSE(form->IsModified());
  dialogs.ExpectYesNo(kQuestion, true);
  form->ActionClearScript->trigger();
  EXPECT_TRUE(Script().empty());
  EXPECT_TRUE(form->IsModified());
}

TEST_F(ProjectTest, CompressedArchivesAreRefused) {
  const struct {
    const char* path;
    bool added;
  } cases[] = {
      {"/l/access.log.gz", false}, {"/l/ACCESS.ZIP", false}, {"/l/old.zip.files/a.log", false},
      {"/l/a.tgz", false},         {"/l/a.log.Gz", true},    {"/l/a.log", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ClearEditor(*form->RichEditFiles);
    if (!c.added) dialogs.ExpectMessage(kArchiveMessage);
    form->AddLogFile(c.path);
    EXPECT_EQ(Files(), c.added ? Lines{c.path} : Lines{});
  }
}

TEST_F(ProjectTest, AddALogFileThroughItsDialog) {
  dialogs.ExpectOpenFile("/var/log/x/access.log");
  form->ActionAddLogFile->trigger();
  EXPECT_EQ(dialogs.LastFileDialog().Title, "Browse to a DECOMPRESSED Apache log file..");
  EXPECT_EQ(Files(), Lines{"/var/log/x/access.log"});
  // Adding a file moves the log dialog to that file's folder, with a trailing slash.
  EXPECT_EQ(form->OpenDialogLogFile.InitialDir, "/var/log/x/");
}

// The manual is "Brisquel.html" beside the program, opened by the desktop. Where nothing opens it
// (the offscreen platform of the tests opens no document at all), a box names its file.
TEST_F(ProjectTest, HelpContentsOpensTheManualOrSaysWhereItIs) {
  const std::string manual = form->exeDir + "Brisquel.html";
  // Under the offscreen platform, opening the manual fails, and the box gives the manual's full
  // path beside the program.
  dialogs.ExpectError("The manual could not be opened.\r\n\r\nIts file is " + manual + ";");
  form->ActionHelpContents->trigger();
  EXPECT_TRUE(dialogs.Done());

  QTextBrowser opened;  // stands for the desktop's program for the manual
  // The handler sends each file URL to the browser's setSource slot. That slot records which file
  // the form asked the desktop to open.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
  form->ActionHelpContents->trigger();
  // The handler is removed right away so that no later test has its file URLs sent to this
  // browser.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(opened.source().toLocalFile().toStdString(), manual);
}

}  // namespace

/*
 * Tests rule insertion into the script editor. InsertAboveCaretLine puts text in as whole lines
 * above the caret's line; the add-rule wizard builds a rule block from its fields, and the engine
 * then parses that block back into rules. The Insert Rules menu lists the .txt files found under
 * the Rules folder in scan order, at most 400 of them, and a chosen file goes in above the caret
 * and moves to the top of the list. RulesTest owns one wizard; tests that need it point the global
 * FormAddRuleWizard at it, and the fixture clears that pointer on destruction. ReadFileText and
 * the example snippets are checked as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QString>
#include <QTextCursor>

#include "app/AddRuleWizardFormUnit.h"
#include "app/EditorLines.h"
#include "app/FilterConfigFormUnit.h"
#include "app/Lineparser.h"
#include "app/TBXMRUList.h"
#include "engine/Twlogparser.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The line that opens and closes each rule block the wizard inserts: two slashes, then 75 dashes,
// then CR LF.
const std::string kSeparator = "//" + std::string(75, '-') + "\r\n";

class RulesTest : public WindowTest {
 protected:
  // Clears the global pointer so no later test reaches this fixture's wizard after it is
  // destroyed.
  ~RulesTest() override { FormAddRuleWizard = nullptr; }

  // The script's document as the user could have typed it ("\r\n" a line break, one character),
  // with the caret at `anchor` and, when given, the selection running to `position`.
  static void SetScript(TFilterConfigForm& form, const std::string& text, int anchor,
                        int position = -1) {
    // Each byte becomes one character, so caret positions count bytes, with each CR LF counted as
    // a single break.
    QString typed = QString::fromLatin1(text);
    typed.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Blocks change signals while the text is set, so setting up the script is not counted as an
    // edit.
    const QSignalBlocker quiet(form.RichEditScript);
    form.RichEditScript->setPlainText(typed);
    QTextCursor cursor(form.RichEditScript->document());
    cursor.setPosition(anchor);
    if (position >= 0) cursor.setPosition(position, QTextCursor::KeepAnchor);
    form.RichEditScript->setTextCursor(cursor);
  }
  static std::string Script(const TFilterConfigForm& form) {
    return EditorText(*form.RichEditScript);
  }

  // Answers the wizard once: fill runs on the dialog, then OK or Cancel.
  void AnswerWizard(std::function<void(TFormAddRuleWizard&)> fill, bool ok) {
    dialogs.ExpectModal([fill, ok](QDialog& dialog) {
      // The only modal these tests expect is the wizard, so the dialog is cast to it. The
      // callback's return value is the dialog's result.
      auto& wizard = static_cast<TFormAddRuleWizard&>(dialog);
      wizard.FormShow();  // as its showing would
      fill(wizard);
      return ok;
    });
  }

  static void Pick(QComboBox* box, const char* item) {
    // A missing item makes findText return -1, which leaves the box with no selection.
    box->setCurrentIndex(box->findText(QString::fromLatin1(item)));
  }

  std::string RulesDir() const { return ConfigDir() + "Rules/"; }

  static std::vector<std::string> Captions(const TFilterConfigForm& form) {
    std::vector<std::string> captions;
    for (QAction* command : form.TBXMRUListRules->Commands()) {
      captions.push_back(command->text().toStdString());
    }
    return captions;
  }

  TFormAddRuleWizard wizard;
};

TEST_F(RulesTest, InsertionPutsWholeLinesAboveTheCaretsLine) {
  const struct {
    const char* script;
    int anchor;
    int position;
    const char* text;
    const char* expected;
  } cases[] = {
      {"", 0, -1, "T", "T\r\n"},
      {"a\r\nbc\r\nd\r\n", 2, -1, "T", "a\r\nT\r\nbc\r\nd\r\n"},  // at the line's start
      {"a\r\nbc\r\nd\r\n", 3, -1, "T", "a\r\nT\r\nbc\r\nd\r\n"},  // inside the line
      {"a\r\nbc\r\nd\r\n", 5, 0, "T", "T\r\na\r\nbc\r\nd\r\n"},   // a selection back to line 0
      {"a\r\nbc\r\nd\r\n", 3, 6, "T", "a\r\nT\r\nbc\r\nd\r\n"},   // a selection from line 1 on
      {"a\r\nb", 3, -1, "T", "a\r\nT\r\nb\r\n"},                   // the last line, no break
      {"a\r\n", 2, -1, "T", "a\r\nT\r\n"},                          // behind the last break
      {"z", 0, -1, "T1\r\nT2\r\n", "T1\r\nT2\r\n\r\nz\r\n"},        // a text ending in CR LF
      {"z", 1, -1, "x\ny\rw", "x\r\ny\r\nw\r\nz\r\n"},              // any line end
  };
  auto form = MakeForm();
  for (const auto& c : cases) {
    SetScript(*form, c.script, c.anchor, c.position);
    // Clearing the flag first shows that the insertion alone marks the project.
    form->SetModified(false);
    form->InsertAboveCaretLine(c.text);
    EXPECT_EQ(c.expected, Script(*form)) << c.script << " @" << c.anchor;
    EXPECT_TRUE(form->IsModified());
  }
}

TEST_F(RulesTest, TheWizardsOkInsertsTheRuleAndCancelNothing) {
  auto form = MakeForm();
  FormAddRuleWizard = &wizard;
  SetScript(*form, "@SECTION: postsplit\r\n", 0);
  form->SetModified(false);

  AnswerWizard([](TFormAddRuleWizard& w) { w.acEditRuleName->setText("kept"); }, false);
  form->ActionScriptItemAdd->trigger();
  EXPECT_EQ("@SECTION: postsplit\r\n", Script(*form));
  // Cancel inserts nothing and leaves the flag clear.
  EXPECT_FALSE(form->IsModified());

  // The next use starts with what the cancelled one left.
  AnswerWizard([](TFormAddRuleWizard& w) { EXPECT_EQ("kept", w.acEditRuleName->text()); }, true);
  form->ActionScriptItemAdd->trigger();
  // With only a name set, the block holds a blank line, the separator, the rule name, condition
  // "always", field "referer" and action "discard", the separator, and two blank lines. All of it
  // goes above the caret's first line.
  EXPECT_EQ("\r\n" + kSeparator + "@RULE: kept\r\n@CONDITION: always\r\n@FIELD: referer\r\n"
            "@ACTION: discard\r\n" + kSeparator + "\r\n\r\n@SECTION: postsplit\r\n",
            Script(*form));
  EXPECT_TRUE(form->IsModified());
  // Done confirms that both queued wizard answers were used.
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(RulesTest, TheEngineLoadsTheRulesTheWizardDescribed) {
  auto form = MakeForm();
  FormAddRuleWizard = &wizard;
  AnswerWizard(
      [](TFormAddRuleWizard& w) {
        w.acEditRuleName->setText("bots");
        Pick(w.acLabeledComboBoxCondition, "string contains");
        Pick(w.acLabeledComboBoxField, "agent");
        w.acLabeledComboBoxVal1->setEditText("bot");
        Pick(w.acLabeledComboBoxAction, "write");
        w.acLabeledComboBoxActionVal->setEditText("bots.log");
        w.acCheckBoxStopScript->setChecked(true);
      },
      true);
  form->ActionScriptItemAdd->trigger();
  AnswerWizard(
      [](TFormAddRuleWizard& w) {
        w.acEditRuleName->setText("days");
        Pick(w.acLabeledComboBoxCondition, "date range");
        w.DateTimePickerEnd->setDate(QDate(2006, 10, 25));
        Pick(w.acLabeledComboBoxAction, "keep");
        w.acCheckBoxStopScript->setChecked(false);
      },
      true);
  form->ActionScriptItemAdd->trigger();

  // PrepareScript has the engine parse the script as the form now holds it, with both inserted
  // blocks.
  ASSERT_TRUE(form->PrepareScript());
  const LogFilterSectionT& rules = form->logParser.Filters().postsplitRules;
  // The caret stays on its line, below each block put in above it.
  ASSERT_EQ(2u, rules.size());
  const LogFilterRuleT& bots = rules[0];
  const LogFilterRuleT& days = rules[1];
  EXPECT_STREQ("bots", bots.name);
  EXPECT_EQ(kCondContains, bots.condition);
  EXPECT_EQ(kFieldAgent, bots.field);
  EXPECT_STREQ("bot", bots.val1);
  EXPECT_EQ(kActionWrite, bots.action);
  EXPECT_STREQ("bots.log", bots.outputFile);
  EXPECT_TRUE(bots.stopOnMatch);
  EXPECT_TRUE(bots.notInverted);
  EXPECT_TRUE(bots.caseSensitive);

  EXPECT_STREQ("days", days.name);
  EXPECT_EQ(kCondDateRange, days.condition);
  // The test expects the date-range rule to carry the date field even though no field was picked
  // for it.
  EXPECT_EQ(kFieldDate, days.field);
  // 24 October 2006 is day 39014 after 30 December 1899.
  EXPECT_EQ(39014.0L, days.val1Date);
  // The end date of 25 October is day 39015, and 86399/86400 adds its last second, so the range
  // covers the whole end day.
  EXPECT_NEAR(39015.0 + 86399.0 / 86400.0, static_cast<double>(days.val2Date), 1e-9);
  EXPECT_EQ(kActionKeep, days.action);
  // The script now holds a date-range rule, and the parser reports that it uses the date field.
  EXPECT_TRUE(form->logParser.UsesDateField());
}

// The rules folder of the tests below, in scan order once the skipped folders are left out:
//   a.txt  b.TXT  empty.txt  gone.txt  old/l.txt  s1/ua.txt  s2/ua.txt
// and c.log, a folder x.txt, Old/o.txt and s2/Old/o.txt, which are not listed.
class RulesMenuTest : public RulesTest {
 protected:
  RulesMenuTest() {
    Write(RulesDir() + "a.txt", "A\r\n");
    Write(RulesDir() + "b.TXT", "B");
    Write(RulesDir() + "c.log", "C");
    Write(RulesDir() + "empty.txt", "");
    Write(RulesDir() + "gone.txt", "G");
    Write(RulesDir() + "Old/o.txt", "O");
    Write(RulesDir() + "old/l.txt", "L");
    Write(RulesDir() + "s1/ua.txt", "one");
    Write(RulesDir() + "s2/ua.txt", "two");
    Write(RulesDir() + "s2/Old/o.txt", "O");
    // A folder whose name ends in .txt is not listed, as the scan order comment above says.
    std::filesystem::create_directories(RulesDir() + "x.txt");
  }
};

TEST_F(RulesMenuTest, ListsTheRuleFilesInScanOrder) {
  auto form = MakeForm();
  EXPECT_EQ((std::vector<std::string>{"&1 a.txt", "&2 b.TXT", "&3 empty.txt", "&4 gone.txt",
                                      "&5 l.txt", "&6 ua.txt", "&7 ua.txt"}),
            Captions(*form));
  // Both ua.txt entries share a caption, and only the stored paths tell them apart: index 5 is the
  // s1 file.
  EXPECT_EQ(RulesDir() + "s1/ua.txt", form->TBXMRUListRules->Items()[5]);
  // Below the wizard's command and its separator.
  const QList<QAction*> menu = form->TBXSubmenuItemInsertRules->actions();
  // Two leading entries for the wizard command and its separator, followed by the seven rule
  // commands.
  ASSERT_EQ(2 + 7, menu.size());
  EXPECT_EQ("&Add New Script Rule Using Wizard..", menu[0]->text().toStdString());
  EXPECT_TRUE(menu[1]->isSeparator());
  EXPECT_EQ(form->TBXMRUListRules->Commands()[0], menu[2]);
}

TEST_F(RulesMenuTest, AChosenFileGoesInAboveTheCaretAndToTheTop) {
  auto form = MakeForm();
  SetScript(*form, "z\r\n", 0);
  form->SetModified(false);
  form->TBXMRUListRules->Commands()[6]->trigger();  // s2/ua.txt
  QCoreApplication::processEvents();
  // A file without a final line end still goes in as a whole line.
  EXPECT_EQ("two\r\nz\r\n", Script(*form));
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(RulesDir() + "s2/ua.txt", form->TBXMRUListRules->Items()[0]);
  EXPECT_EQ("&1 ua.txt", Captions(*form)[0]);

  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"s1/ua.txt", "one\r\nz\r\n"},
      // The file's own line end leaves an empty line above the caret's.
      {"a.txt", "A\r\n\r\nz\r\n"},
      {"b.TXT", "B\r\nz\r\n"},
  };
  for (const auto& c : cases) {
    SetScript(*form, "z\r\n", 0);
    const std::vector<std::string>& items = form->TBXMRUListRules->Items();
    // The index is looked up again on each pass, because every choice moves its file to the front
    // of the list.
    const auto at = std::find(items.begin(), items.end(), RulesDir() + c.file) - items.begin();
    form->TBXMRUListRules->Choose(static_cast<int>(at));
    EXPECT_EQ(c.expected, Script(*form)) << c.file;
    EXPECT_EQ(RulesDir() + c.file, form->TBXMRUListRules->Items()[0]);
  }
}

TEST_F(RulesMenuTest, AnEmptyOrVanishedFileChangesNothing) {
  auto form = MakeForm();
  std::filesystem::remove(RulesDir() + "gone.txt");
  SetScript(*form, "z\r\n", 0);
  form->SetModified(false);
  // Calls the click handler directly. An empty file and a vanished one each insert nothing and
  // show no box.
  for (const char* file : {"empty.txt", "gone.txt"}) form->TBXMRUListRulesClick(RulesDir() + file);
  EXPECT_EQ("z\r\n", Script(*form));
  EXPECT_FALSE(form->IsModified());
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(RulesTest, WithoutARulesFolderTheMenuHoldsTheWizardAlone) {
  auto form = MakeForm();
  EXPECT_TRUE(form->TBXMRUListRules->Items().empty());
  // Only the wizard command and its separator remain.
  EXPECT_EQ(2, form->TBXSubmenuItemInsertRules->actions().size());
}

TEST_F(RulesTest, TheMenuListsTheFirst400Files) {
  // 401 files, r1000 through r1400. The list keeps the first 400 in name order, so r1400 is left
  // out.
  for (int i = 0; i < 401; ++i) Write(RulesDir() + "r" + std::to_string(1000 + i) + ".txt", "x");
  auto form = MakeForm();
  const std::vector<std::string>& items = form->TBXMRUListRules->Items();
  ASSERT_EQ(400u, items.size());
  EXPECT_EQ(RulesDir() + "r1399.txt", items.back());
  // Captions with an accelerator stop at index 34, which is "&Z". From index 35 on, the caption is
  // the bare file name.
  EXPECT_EQ("&Z r1034.txt", Captions(*form)[34]);
  EXPECT_EQ("r1035.txt", Captions(*form)[35]);
}

TEST_F(RulesTest, ReadFileTextKeepsTheBytesUpToAZeroInEachPiece) {
  const std::string longLine(3000, 'x');
  // A line of 3000 bytes comes back whole.
  EXPECT_EQ(longLine + "\r\nend", TFilterConfigForm::ReadFileText(
                                        Write("long.txt", longLine + "\r\nend")));
  // The piece "ab\0cd\n" is cut at its zero and keeps only "ab", while the piece "ef\n" comes back
  // whole, giving "abef\n".
  EXPECT_EQ("abef\n", TFilterConfigForm::ReadFileText(
                          Write("zero.txt", std::string("ab\0cd\nef\n", 9))));
  // A file that does not exist reads as empty text; no error is raised.
  EXPECT_EQ("", TFilterConfigForm::ReadFileText(root_.Path("missing.txt")));
}

// The snippets shipped in examples/Rules load as scripts of their own.
TEST(ExampleRulesTest, EverySnippetLoads) {
  LmConfigManager scanner;
  scanner.SetFilePattern("*.txt");
  // Scans the shipped examples for .txt files, and at least four must be found.
  scanner.SetFolder(BRISQUEL_EXAMPLES "/Rules/");
  scanner.Scan();
  ASSERT_GE(scanner.Count(), 4);
  for (int i = 0; i < scanner.Count(); ++i) {
    TesselParser engine;
    const std::string path = scanner.Entry(i)->GetPath();
    // On failure, the message gives the path with the engine's error line and error text.
    EXPECT_TRUE(engine.LoadScript(path)) << path << ":" << engine.GetErrorLine() << " "
                                         << engine.GetErrorText();
    // Each snippet must yield at least one postsplit rule, not just parse without error.
    EXPECT_FALSE(engine.Filters().postsplitRules.empty()) << path;
  }
}

}  // namespace

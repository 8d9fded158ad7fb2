/*
 * Tests of the add-rule wizard dialog. Each test sets the controls of its own TFormAddRuleWizard
 * and then checks one of four things: that BuildRuleText(wizard.Contents()) matches an expected
 * rule block byte for byte, that the right controls are shown, that the designed places are kept
 * at the font's scale, or that Enter and Escape behave under exec. All tests share one
 * process-wide QApplication. A test that changes the application font or the default locale sets
 * it back before it ends, so later tests build their wizards under the usual settings.
 */
#include "app/AddRuleWizardFormUnit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include "tests/app/TestApplication.h"

namespace {

// "//" and 75 dashes make 77 characters before CR LF, the same separator line that is spelled out
// in TheWorkedExampleComesOutByteForByte.
const std::string kSeparator = "//" + std::string(75, '-') + "\r\n";

// The rule block around its directive lines, as the wizard frames every rule.
std::string Block(const std::string& directives) {
  // A blank line comes before and after the framed directives, so an expectation built with Block
  // can differ from the wizard's output only in its directive lines.
  return "\r\n" + kSeparator + directives + kSeparator + "\r\n";
}

class WizardTest : public ::testing::Test {
 protected:
  // Runs once before the first fixture is built; the wizard member is a widget and cannot be
  // constructed without a QApplication.
  static void SetUpTestSuite() { TestApplication(); }

  // findText needs the item's exact text, spelling included, and gives -1 when no item matches.
  // The ASSERT only leaves Pick, so the test goes on with the old selection and its later
  // expectations fail as well.
  void Pick(QComboBox* box, const char* item) {
    int index = box->findText(QString::fromLatin1(item));
    ASSERT_GE(index, 0) << item;
    box->setCurrentIndex(index);
  }
  // Sets the edit line of an editable box without adding an item; Val1 keeps a count of 0 after
  // typing, as two later tests check.
  static void Type(QComboBox* box, const char* text) {
    box->setEditText(QString::fromLatin1(text));
  }
  // The text comes from the wizard's Contents and not from what is on screen, so values in hidden
  // controls still reach the output.
  std::string Text() const { return BuildRuleText(wizard.Contents()); }
  // Most tests never show the wizard, so isVisible would be false for every control; isHidden
  // reflects only each control's own shown or hidden state.
  static bool Shown(QWidget* control) { return !control->isHidden(); }

  TFormAddRuleWizard wizard;
};

TEST_F(WizardTest, AnUntouchedDialogGivesTheBareRule) {
  // The defaults: an empty name still writes "@RULE: " with its blank, and always/referer/discard
  // add no value lines.
  EXPECT_EQ(Block("@RULE: \r\n@CONDITION: always\r\n@FIELD: referer\r\n@ACTION: discard\r\n"),
            Text());
}

TEST_F(WizardTest, TheWorkedExampleComesOutByteForByte) {
  wizard.acEditRuleName->setText("bots");
  Pick(wizard.acLabeledComboBoxCondition, "string contains");
  Pick(wizard.acLabeledComboBoxField, "agent");
  Type(wizard.acLabeledComboBoxVal1, "bot");
  Pick(wizard.acLabeledComboBoxAction, "write");
  Type(wizard.acLabeledComboBoxActionVal, "bots.log");
  wizard.acCheckBoxStopScript->setChecked(true);
  EXPECT_EQ("\r\n"
            "//---------------------------------------------------------------------------\r\n"
            "@RULE: bots\r\n"
            "@CONDITION: contains\r\n"
            "@FIELD: agent\r\n"
            "@VAL: bot\r\n"
            "@ACTION: write\r\n"
            "@ACTIONVAL: bots.log\r\n"
            "@OPTIONS: stop\r\n"
            "//---------------------------------------------------------------------------\r\n"
            "\r\n",
            Text());
}

// What is typed here is stored as typed into the script editor: UTF-8, and a byte copied from
// an editor, where it shows as a stand-in, as that byte.
TEST_F(WizardTest, TypedTextComesOutAsTheScriptEditorStoresIt) {
  // U+00E9 comes out as its UTF-8 bytes C3 A9.
  wizard.acEditRuleName->setText(QStringLiteral("caf\u00e9"));
  Pick(wizard.acLabeledComboBoxAction, "write");
  // A lone unit 0xDC00 plus a byte value comes out as that single byte: 0xDCE9 gives the byte E9.
  wizard.acLabeledComboBoxActionVal->setEditText(QStringLiteral("caf") + QChar(0xDCE9) +
                                                 QStringLiteral(".log"));
  EXPECT_EQ(Block("@RULE: caf\xc3\xa9\r\n@CONDITION: always\r\n@FIELD: referer\r\n"
                  "@ACTION: write\r\n@ACTIONVAL: caf\xe9.log\r\n"),
            Text());
}

TEST_F(WizardTest, ADateRangeTurnsTheFieldToDateAndWritesBothDays) {
  Pick(wizard.acLabeledComboBoxField, "host");
  Pick(wizard.acLabeledComboBoxCondition, "date range");
  // Picking "date range" forces the field to "date", even though "host" was chosen before it.
  EXPECT_EQ("date", wizard.acLabeledComboBoxField->currentText());
  wizard.DateTimePickerEnd->setDate(QDate(2007, 1, 5));
  // The start day is written at 00:00:00 and the end day at 23:59:59. Both pickers start on 24 Oct
  // 2006, and setting the end to 5 Jan 2007 gives 05/Jan/2007:23:59:59.
  EXPECT_EQ(Block("@RULE: \r\n@CONDITION: daterange\r\n@FIELD: date\r\n"
                  "@VAL: 24/Oct/2006:00:00:00\r\n@VAL2: 05/Jan/2007:23:59:59\r\n"
                  "@ACTION: discard\r\n"),
            Text());
  // While the condition stays, the field cannot leave "date".
  Pick(wizard.acLabeledComboBoxField, "url");
  EXPECT_EQ("date", wizard.acLabeledComboBoxField->currentText());
}

TEST_F(WizardTest, ValueLinesFollowFieldAndCondition) {
  const struct {
    const char* condition;
    const char* field;
    const char* val1;
    const char* val2;
    const char* lines;
  } cases[] = {
      // A date field with a one-sided test has no end day.
      {"numercial <", "date", "", "",
       "@CONDITION: <\r\n@FIELD: date\r\n@VAL: 24/Oct/2006:00:00:00\r\n"},
      {"numercial range", "date", "", "",
       "@CONDITION: -\r\n@FIELD: date\r\n@VAL: 24/Oct/2006:00:00:00\r\n"
       "@VAL2: 24/Oct/2006:23:59:59\r\n"},
      {"numercial range", "size", "100", "2000",
       "@CONDITION: -\r\n@FIELD: size\r\n@VAL: 100\r\n@VAL2: 2000\r\n"},
      // Hidden boxes still count, and the date field ignores the typed values.
      {"string equal", "url", "/a", "left over",
       "@CONDITION: equal\r\n@FIELD: url\r\n@VAL: /a\r\n@VAL2: left over\r\n"},
      {"numercial >=", "date", "5", "6",
       "@CONDITION: >=\r\n@FIELD: date\r\n@VAL: 24/Oct/2006:00:00:00\r\n"},
      {"never", "host", "", "", "@CONDITION: never\r\n@FIELD: host\r\n"},
      // Blanks are text; "//" goes in as typed, the loader cuts the line there.
      {"regex", "referer", " ", "", "@CONDITION: regex\r\n@FIELD: referer\r\n@VAL:  \r\n"},
      {"string contains", "referer", "http://x.org/", "",
       "@CONDITION: contains\r\n@FIELD: referer\r\n@VAL: http://x.org/\r\n"},
  };
  // All cases share one wizard. Each case types both value boxes, empty ones included, so nothing
  // typed for an earlier case leaks into the next.
  for (const auto& c : cases) {
    Pick(wizard.acLabeledComboBoxCondition, c.condition);
    Pick(wizard.acLabeledComboBoxField, c.field);
    Type(wizard.acLabeledComboBoxVal1, c.val1);
    Type(wizard.acLabeledComboBoxVal2, c.val2);
    EXPECT_EQ(Block(std::string("@RULE: \r\n") + c.lines + "@ACTION: discard\r\n"), Text())
        << c.condition << " / " << c.field;
  }
}

TEST_F(WizardTest, AlwaysAfterADateRangeKeepsTheHiddenDateField) {
  Pick(wizard.acLabeledComboBoxCondition, "date range");
  Pick(wizard.acLabeledComboBoxCondition, "always");
  // "always" hides the field box but leaves "date" selected, so the start day is still written as
  // a VAL line.
  EXPECT_FALSE(Shown(wizard.acLabeledComboBoxField));
  EXPECT_EQ(Block("@RULE: \r\n@CONDITION: always\r\n@FIELD: date\r\n"
                  "@VAL: 24/Oct/2006:00:00:00\r\n@ACTION: discard\r\n"),
            Text());
}

TEST_F(WizardTest, AGotoKeepsTheActionValueTypedForAnEarlierAction) {
  Pick(wizard.acLabeledComboBoxAction, "replace");
  Type(wizard.acLabeledComboBoxActionVal, "target");
  Pick(wizard.acLabeledComboBoxAction, "goto");
  // The value box is hidden for goto, but the text typed for replace is still written as
  // ACTIONVAL.
  EXPECT_FALSE(Shown(wizard.acLabeledComboBoxActionVal));
  EXPECT_EQ(Block("@RULE: \r\n@CONDITION: always\r\n@FIELD: referer\r\n@ACTION: goto\r\n"
                  "@ACTIONVAL: target\r\n"),
            Text());
}

TEST_F(WizardTest, CommentAndAllFourOptionsInTheirFixedOrder) {
  wizard.acEditRuleName->setText("r 1");
  wizard.acEditComment->setText("why");
  // The boxes are checked in the order invert, case, stop, disabled, yet the output lists them as
  // disabled, stop, caseinsensitive, not: the order is fixed by the writer, not by the clicks.
  for (QCheckBox* box : {wizard.acCheckBoxInvert, wizard.acCheckBoxCaseInsensitive,
                         wizard.acCheckBoxStopScript, wizard.acCheckBoxDisabled}) {
    box->setChecked(true);
  }
  EXPECT_EQ(Block("@RULE: r 1\r\n@COMMENT: why\r\n@CONDITION: always\r\n@FIELD: referer\r\n"
                  "@ACTION: discard\r\n@OPTIONS: disabled stop caseinsensitive not\r\n"),
            Text());
}

TEST_F(WizardTest, TheListsShowTheKeywordTablesInOrder) {
  // The counts are asserted first so that the index checks below cannot read past the end of a
  // list.
  ASSERT_EQ(15, wizard.acLabeledComboBoxCondition->count());
  EXPECT_EQ("numercial range", wizard.acLabeledComboBoxCondition->itemText(kCondBetween));
  ASSERT_EQ(14, wizard.acLabeledComboBoxField->count());
  EXPECT_EQ("line", wizard.acLabeledComboBoxField->itemText(0));
  EXPECT_EQ("none", wizard.acLabeledComboBoxField->itemText(13));
  ASSERT_EQ(9, wizard.acLabeledComboBoxAction->count());
  EXPECT_EQ("goto", wizard.acLabeledComboBoxAction->itemText(kActionGoto));
  EXPECT_EQ(0, wizard.acLabeledComboBoxVal1->count());
  EXPECT_FALSE(wizard.acLabeledComboBoxField->isEditable());
  EXPECT_TRUE(wizard.acLabeledComboBoxActionVal->isEditable());
}

TEST_F(WizardTest, RuleTypeChangesShowsTheControlsOfTheFirstMatchingRow) {
  const struct {
    const char* condition;
    const char* field;
    bool field_shown, val1, val2, dates;
  } rows[] = {
      {"date range", "host", true, false, false, true},     // row 1
      {"always", "date", false, false, false, false},       // row 2
      {"never", "host", false, false, false, false},        // row 2
      {"numercial <", "date", true, false, false, true},    // row 3
      {"numercial range", "size", true, true, true, false}, // row 4
      {"regex", "agent", true, true, false, false},         // row 5
  };
  // Each row first resets the condition to "string equal" and picks its field, so what the row
  // sees comes only from changing to its own condition with that field already set.
  for (const auto& row : rows) {
    Pick(wizard.acLabeledComboBoxCondition, "string equal");
    Pick(wizard.acLabeledComboBoxField, row.field);
    Pick(wizard.acLabeledComboBoxCondition, row.condition);
    SCOPED_TRACE(row.condition);
    EXPECT_EQ(row.field_shown, Shown(wizard.acLabeledComboBoxField));
    EXPECT_EQ(row.field_shown, Shown(wizard.acLabeledComboBoxField->Label()));
    EXPECT_EQ(row.val1, Shown(wizard.acLabeledComboBoxVal1));
    EXPECT_EQ(row.val2, Shown(wizard.acLabeledComboBoxVal2));
    EXPECT_EQ(row.val2, Shown(wizard.acLabeledComboBoxVal2->Label()));
    for (QWidget* date : {static_cast<QWidget*>(wizard.DateTimePickerStart),
                          static_cast<QWidget*>(wizard.LabelStartDate),
                          static_cast<QWidget*>(wizard.DateTimePickerEnd),
                          static_cast<QWidget*>(wizard.LabelEndDate)}) {
      EXPECT_EQ(row.dates, Shown(date));
    }
  }
  // Row A: only the actions that take a value show its box.
  for (int action = 0; actionKeywords[action][0] != '\0'; ++action) {
    wizard.acLabeledComboBoxAction->setCurrentIndex(action);
    bool takesValue = action == kActionWrite || action == kActionReplace ||
                      action == kActionRegexReplace;
    EXPECT_EQ(takesValue, Shown(wizard.acLabeledComboBoxActionVal)) << actionKeywords[action];
  }
}

TEST_F(WizardTest, FormatPickerDateIsEnglishWhateverTheLocale) {
  // A German default locale would give German month names; FormatPickerDate still writes "Mar" and
  // "Dec". EXPECT does not return early, so the locale is always set back to C.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QDateEdit picker(QDate(2006, 3, 7));
  EXPECT_EQ("07/Mar/2006", FormatPickerDate(&picker));
  picker.setDate(QDate(2010, 12, 31));
  EXPECT_EQ("31/Dec/2010", FormatPickerDate(&picker));
  QLocale::setDefault(QLocale::c());
}

// The design's places, grown alike with the font in use: same order, same proportions.
TEST_F(WizardTest, TheFormKeepsTheDesignsPlacesGrownWithItsFont) {
  EXPECT_EQ("Add New Filter Rule", wizard.windowTitle());
  EXPECT_EQ(wizard.minimumSize(), wizard.maximumSize());
  // The scale is the actual width over the designed 322. For example, a width of 386 gives 1.2,
  // and the height is then expected at 493 within one pixel.
  const double scale = wizard.width() / 322.0;
  EXPECT_GE(scale, 1.0);
  EXPECT_NEAR(wizard.height(), 411 * scale, 1);
  const auto designed = [scale](QWidget* control, QRect place) {
    // The control's place measured from the dialog's top-left corner, whatever widgets it sits
    // inside.
    const QRect at(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    EXPECT_NEAR(at.left(), place.left() * scale, 1) << control->objectName().toStdString();
    EXPECT_NEAR(at.top(), place.top() * scale, 1) << control->objectName().toStdString();
    EXPECT_NEAR(at.width(), place.width() * scale, 1) << control->objectName().toStdString();
    EXPECT_NEAR(at.height(), place.height() * scale, 1) << control->objectName().toStdString();
  };
  designed(wizard.acEditRuleName, QRect(88, 16, 227, 21));
  designed(wizard.acEditRuleName->Label(), QRect(0, 16, 88, 21));
  designed(wizard.DateTimePickerStart, QRect(88, 144, 227, 21));
  // The start picker and Val1 share one place; the condition decides which of them is shown.
  designed(wizard.acLabeledComboBoxVal1, QRect(88, 144, 227, 21));
  designed(wizard.acLabeledComboBoxActionVal, QRect(88, 240, 227, 21));
  designed(wizard.RadioGroup1, QRect(16, 288, 297, 68));
  designed(wizard.acCheckBoxCaseInsensitive, QRect(155, 326, 154, 17));
  designed(wizard.ButtonOk, QRect(238, 378, 75, 25));
  EXPECT_EQ(QDate(2006, 10, 24), wizard.DateTimePickerEnd->date());
  EXPECT_TRUE(wizard.DateTimePickerStart->calendarPopup());
}

// Whatever the faces installed: the dialog speaks in the main window's font, and no caption or
// text line is cut, also in a larger font than the design's.
TEST_F(WizardTest, CaptionsFitInTheFontInUse) {
  const QFont usual = QApplication::font();
  QFont larger = usual;
  larger.setPixelSize(17);
  // The larger font is in force only while the second dialog is built, because a dialog takes the
  // application font at construction; wizard was built before, under the usual font.
  QApplication::setFont(larger);
  TFormAddRuleWizard large;
  QApplication::setFont(usual);
  for (TFormAddRuleWizard* dialog : {&wizard, &large}) {
    SCOPED_TRACE(dialog->font().pixelSize());
    EXPECT_EQ(dialog->font(), dialog == &wizard ? usual : larger);
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      // The whole caption must fit on one line in the label's width, or it would be cut off.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
          << label->text().toStdString();
    }
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
      EXPECT_LE(button->sizeHint().height(), button->height()) << button->text().toStdString();
    }
    for (QWidget* box : std::initializer_list<QWidget*>{
             dialog->acEditRuleName, dialog->acLabeledComboBoxCondition,
             dialog->acLabeledComboBoxVal1, dialog->DateTimePickerStart}) {
      EXPECT_LE(box->minimumSizeHint().height(), box->height()) << box->objectName().toStdString();
    }
    EXPECT_LE(dialog->RadioGroup1->fontMetrics().horizontalAdvance(dialog->RadioGroup1->title()),
              dialog->RadioGroup1->width());
  }
}

// Answers the dialog once it runs modally, as the user would with the keyboard; -1 when the
// key closed nothing.
int ExecPressing(TFormAddRuleWizard& wizard, QWidget* focus, Qt::Key key) {
  // A zero-delay single shot fires only after exec has started its event loop, so the key reaches
  // a modal dialog.
  QTimer::singleShot(0, &wizard, [focus, key] {
    // The text box has the key first; it goes up to the dialog only if the box ignores it.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
  });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  // Without a key that closes the dialog, exec would never return; after two seconds done(-1) ends
  // it. giveUp lives on the stack, so it is destroyed when ExecPressing returns and cannot fire
  // during a later test.
  QObject::connect(&giveUp, &QTimer::timeout, &wizard, [&wizard] { wizard.done(-1); });
  giveUp.start(2000);
  return wizard.exec();
}

TEST_F(WizardTest, EnterMeansOkAndEscapeCancelEvenInsideATextBox) {
  EXPECT_EQ(QDialog::Accepted, ExecPressing(wizard, wizard.acLabeledComboBoxVal1, Qt::Key_Return));
  // Return in the value box accepts the dialog without adding the edit text to the box as an item.
  EXPECT_EQ(0, wizard.acLabeledComboBoxVal1->count());
  EXPECT_EQ(QDialog::Accepted, ExecPressing(wizard, wizard.acEditRuleName, Qt::Key_Enter));
  EXPECT_EQ(QDialog::Rejected, ExecPressing(wizard, wizard.acEditComment, Qt::Key_Escape));
}

TEST_F(WizardTest, ShowingAppliesTheListsAndKeepsWhatWasTyped) {
  Pick(wizard.acLabeledComboBoxCondition, "numercial range");
  wizard.acLabeledComboBoxVal2->hide();
  Type(wizard.acLabeledComboBoxVal2, "9");
  // Showing the wizard applies the condition's layout, so Val2, hidden by hand above, is shown
  // again for "numercial range".
  wizard.show();
  EXPECT_TRUE(wizard.acLabeledComboBoxVal2->isVisible());
  wizard.hide();
  wizard.show();
  // A second hide and show keeps the text typed before the first show.
  EXPECT_EQ("9", wizard.acLabeledComboBoxVal2->currentText());
  wizard.hide();
}

}  // namespace

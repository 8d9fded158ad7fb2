// The rule wizard: the dialog "Add New Filter Rule", in which the user fills in one rule of
// the filter script, and the script text it stands for.
//
//   TFormAddRuleWizard wizard;                       // once, for the life of the program
//   if (wizard.exec() == QDialog::Accepted)          // showing runs FormShow
//     insert(BuildRuleText(wizard.Contents()));
//
// The dialog checks nothing: whether the text is a valid rule shows when the script loads.
// Nothing resets its controls, so each use starts with what the previous one left.
#ifndef BRISQUEL_APP_ADDRULEWIZARDFORMUNIT_H_
#define BRISQUEL_APP_ADDRULEWIZARDFORMUNIT_H_

#include <string>

#include <QDialog>

#include "app/LabeledControls.h"
#include "engine/LogFilterRule.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QRect;
class QShowEvent;

// The condition box's items, as the user reads them; item i stands for conditionKeywords[i].
extern const char* const conditionItemTexts[];

// What the dialog's controls hold, visible or not, as the rule text needs it. The indexes are
// those of the keyword tables.
struct RuleWizardContents {
  std::string ruleName;
  std::string comment;
  int condition = kCondAlways;
  int field = kFieldReferer;
  std::string val1;
  std::string val2;
  std::string startDate;  // as FormatPickerDate gives it
  std::string endDate;
  int action = kActionDiscard;
  std::string actionVal;
  bool disabled = false;
  bool stopScript = false;
  bool caseInsensitive = false;
  bool invert = false;
};

// The rule's block of script lines, each ending with CR LF: an empty line, a separator, the
// directives, the separator and an empty line.
std::string BuildRuleText(const RuleWizardContents& rule);

// The picker's date as the log lines write it ("24/Oct/2006"), with the English month names
// whatever the user's locale: the script loader reads only those.
std::string FormatPickerDate(const QDateEdit* picker);

class TFormAddRuleWizard : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAddRuleWizard(QWidget* owner = nullptr);
  ~TFormAddRuleWizard() override;

  RuleWizardContents Contents() const;

  TacLabeledComboBox* acLabeledComboBoxCondition;
  TacLabeledComboBox* acLabeledComboBoxField;
  TacLabeledComboBox* acLabeledComboBoxVal1;
  TacLabeledComboBox* acLabeledComboBoxAction;
  TacEdit* acEditRuleName;
  TacEdit* acEditComment;
  TacLabeledComboBox* acLabeledComboBoxActionVal;
  QPushButton* ButtonCancel;
  QPushButton* ButtonOk;
  QGroupBox* RadioGroup1;
  QCheckBox* acCheckBoxStopScript;
  QCheckBox* acCheckBoxCaseInsensitive;
  QCheckBox* acCheckBoxDisabled;
  QCheckBox* acCheckBoxInvert;
  TacLabeledComboBox* acLabeledComboBoxVal2;
  QDateEdit* DateTimePickerStart;
  QLabel* LabelStartDate;
  QDateEdit* DateTimePickerEnd;
  QLabel* LabelEndDate;

 public slots:
  void FormShow();
  // Shows the value, date and action-value controls that the three lists call for.
  void RuleTypeChanges();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  // How much the design's pixels grow for the font in use; 1 at the least.
  double DesignScale() const;
  int Scaled(int designed) const;
  QRect Scaled(int left, int top, int width, int height) const;
  void PlaceControls();

  double scale_ = 1.0;
};

// The one wizard of the program, made by main after the main window.
extern TFormAddRuleWizard* FormAddRuleWizard;

#endif  // BRISQUEL_APP_ADDRULEWIZARDFORMUNIT_H_

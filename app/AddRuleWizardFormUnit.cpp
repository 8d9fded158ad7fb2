#include "app/AddRuleWizardFormUnit.h"

#include <initializer_list>

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFont>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

TFormAddRuleWizard* FormAddRuleWizard = nullptr;

const char* const conditionItemTexts[] = {
    "always",          "never",
    "string equal",    "string notequal",
    "string contains", "string containedin",
    "regex",           "date range",
    "numercial <",     "numercial >",
    "numercial <=",    "numercial >=",
    "numercial =",     "numercial range",
    "numercial !=",    ""};

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kControlLeft = 88;
constexpr int kControlWidth = 227;
constexpr int kControlHeight = 21;
constexpr int kDroppedRows = 20;

std::string ToText(const QString& text) { return text.toLocal8Bit().toStdString(); }

void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += kLineEnd;
}

void FillFromTable(QComboBox* box, const char* const table[]) {
  for (int i = 0; table[i][0] != '\0'; ++i) box->addItem(QString::fromLatin1(table[i]));
}

TacLabeledComboBox* NewPickList(const char* caption, const char* const items[], int selected,
                                QWidget* parent) {
  auto* box = new TacLabeledComboBox(QString::fromLatin1(caption), parent);
  box->setMaxVisibleItems(kDroppedRows);
  FillFromTable(box, items);
  box->setCurrentIndex(selected);
  return box;
}

TacLabeledComboBox* NewFreeText(const char* caption, QWidget* parent) {
  auto* box = new TacLabeledComboBox(QString::fromLatin1(caption), parent);
  box->setEditable(true);
  // Enter belongs to the OK button, not to a list that would grow with every value typed.
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

QDateEdit* NewDatePicker(QWidget* parent) {
  // A fixed date stored with the form, not today's.
  auto* picker = new QDateEdit(QDate(2006, 10, 24), parent);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
  return picker;
}

QLabel* NewDateLabel(const char* caption, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

void SetShown(std::initializer_list<QWidget*> controls, bool shown) {
  for (QWidget* control : controls) control->setVisible(shown);
}

void Name(QObject* object, const char* name) { object->setObjectName(QString::fromLatin1(name)); }

}  // namespace

std::string BuildRuleText(const RuleWizardContents& rule) {
  const std::string separator = "//" + std::string(75, '-');
  std::string text;
  AppendLine(text, "");
  AppendLine(text, separator);
  AppendLine(text, "@RULE: " + rule.ruleName);
  if (!rule.comment.empty()) AppendLine(text, "@COMMENT: " + rule.comment);
  AppendLine(text, std::string("@CONDITION: ") + conditionKeywords[rule.condition]);
  // The field stands before the values: the loader reads a value as a date only when the
  // rule's field is already "date".
  AppendLine(text, std::string("@FIELD: ") + fieldKeywords[rule.field]);
  if (rule.field == kFieldDate) {
    AppendLine(text, "@VAL: " + rule.startDate + ":00:00:00");
    if (rule.condition == kCondBetween || rule.condition == kCondDateRange) {
      AppendLine(text, "@VAL2: " + rule.endDate + ":23:59:59");
    }
  } else {
    if (!rule.val1.empty()) AppendLine(text, "@VAL: " + rule.val1);
    if (!rule.val2.empty()) AppendLine(text, "@VAL2: " + rule.val2);
  }
  AppendLine(text, std::string("@ACTION: ") + actionKeywords[rule.action]);
  if (!rule.actionVal.empty()) AppendLine(text, "@ACTIONVAL: " + rule.actionVal);
  std::string options;
  if (rule.disabled) options += " disabled";
  if (rule.stopScript) options += " stop";
  if (rule.caseInsensitive) options += " caseinsensitive";
  if (rule.invert) options += " not";
  if (!options.empty()) AppendLine(text, "@OPTIONS:" + options);
  AppendLine(text, separator);
  AppendLine(text, "");
  return text;
}

std::string FormatPickerDate(const QDateEdit* picker) {
  return ToText(QLocale::c().toString(picker->date(), QStringLiteral("dd/MMM/yyyy")));
}

TFormAddRuleWizard::TFormAddRuleWizard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Add New Filter Rule"));
  // The places are made for an 8 point sans serif of Arial's widths; wider faces would run the
  // captions into the controls.
  QFont font = this->font();
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Arial"), QStringLiteral("Helvetica")});
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(322, 411);
  CreateControls();
  PlaceControls();

  for (QComboBox* list : {acLabeledComboBoxCondition, acLabeledComboBoxField,
                          acLabeledComboBoxAction}) {
    connect(list, &QComboBox::currentIndexChanged, this, &TFormAddRuleWizard::RuleTypeChanges);
  }
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormAddRuleWizard::~TFormAddRuleWizard() = default;

// Created in the order of the tab chain, top to bottom.
void TFormAddRuleWizard::CreateControls() {
  acEditRuleName = new TacEdit(QStringLiteral("Rule Name: "), this);
  acEditComment = new TacEdit(QStringLiteral("Comment: "), this);
  acLabeledComboBoxCondition =
      NewPickList("Rule Condition: ", conditionItemTexts, kCondAlways, this);
  acLabeledComboBoxField = NewPickList("Field: ", fieldKeywords, kFieldReferer, this);
  acLabeledComboBoxVal1 = NewFreeText("Value: ", this);
  LabelStartDate = NewDateLabel("Start Date: ", this);
  DateTimePickerStart = NewDatePicker(this);
  acLabeledComboBoxVal2 = NewFreeText("Value2: ", this);
  LabelEndDate = NewDateLabel("End Date: ", this);
  DateTimePickerEnd = NewDatePicker(this);
  acLabeledComboBoxAction = NewPickList("Action: ", actionKeywords, kActionDiscard, this);
  acLabeledComboBoxActionVal = NewFreeText("Action Value: ", this);

  RadioGroup1 = new QGroupBox(QStringLiteral(" Options "), this);
  acCheckBoxDisabled = new QCheckBox(QStringLiteral("Disabled?"), RadioGroup1);
  acCheckBoxInvert = new QCheckBox(QStringLiteral("Invert Condition"), RadioGroup1);
  acCheckBoxStopScript = new QCheckBox(QStringLiteral("Stop Script On Match"), RadioGroup1);
  acCheckBoxCaseInsensitive =
      new QCheckBox(QStringLiteral("Case Insensitive Condition"), RadioGroup1);

  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setDefault(true);

  Name(acEditRuleName, "acEditRuleName");
  Name(acEditComment, "acEditComment");
  Name(acLabeledComboBoxCondition, "acLabeledComboBoxCondition");
  Name(acLabeledComboBoxField, "acLabeledComboBoxField");
  Name(acLabeledComboBoxVal1, "acLabeledComboBoxVal1");
  Name(LabelStartDate, "LabelStartDate");
  Name(DateTimePickerStart, "DateTimePickerStart");
  Name(acLabeledComboBoxVal2, "acLabeledComboBoxVal2");
  Name(LabelEndDate, "LabelEndDate");
  Name(DateTimePickerEnd, "DateTimePickerEnd");
  Name(acLabeledComboBoxAction, "acLabeledComboBoxAction");
  Name(acLabeledComboBoxActionVal, "acLabeledComboBoxActionVal");
  Name(RadioGroup1, "RadioGroup1");
  Name(acCheckBoxDisabled, "acCheckBoxDisabled");
  Name(acCheckBoxInvert, "acCheckBoxInvert");
  Name(acCheckBoxStopScript, "acCheckBoxStopScript");
  Name(acCheckBoxCaseInsensitive, "acCheckBoxCaseInsensitive");
  Name(ButtonCancel, "ButtonCancel");
  Name(ButtonOk, "ButtonOk");
}

void TFormAddRuleWizard::PlaceControls() {
  auto placeRow = [](auto* control, int top) {
    control->PlaceAt(kControlLeft, top, kControlWidth, kControlHeight);
  };
  placeRow(acEditRuleName, 16);
  placeRow(acEditComment, 40);
  placeRow(acLabeledComboBoxCondition, 88);
  placeRow(acLabeledComboBoxField, 120);
  placeRow(acLabeledComboBoxVal1, 144);
  placeRow(acLabeledComboBoxVal2, 168);
  placeRow(acLabeledComboBoxAction, 216);
  placeRow(acLabeledComboBoxActionVal, 240);
  // The pickers take the places of Value and Value2, which they replace on the screen.
  DateTimePickerStart->setGeometry(kControlLeft, 144, kControlWidth, kControlHeight);
  LabelStartDate->setGeometry(0, 144, kControlLeft, kControlHeight);
  DateTimePickerEnd->setGeometry(kControlLeft, 168, kControlWidth, kControlHeight);
  LabelEndDate->setGeometry(0, 168, kControlLeft, kControlHeight);

  // The check boxes' places are the form's; the frame's children count from its corner. Each
  // box reaches to the next column or to the frame's edge.
  constexpr int kFrameLeft = 16;
  constexpr int kFrameTop = 288;
  constexpr int kFrameWidth = 297;
  constexpr int kFirstColumn = 24;
  constexpr int kSecondColumn = 155;
  RadioGroup1->setGeometry(kFrameLeft, kFrameTop, kFrameWidth, 68);
  auto placeOption = [](QCheckBox* box, int left, int top) {
    int right = left == kFirstColumn ? kSecondColumn : kFrameLeft + kFrameWidth - 4;
    box->setGeometry(left - kFrameLeft, top - kFrameTop, right - left, 17);
  };
  placeOption(acCheckBoxDisabled, kFirstColumn, 307);
  placeOption(acCheckBoxInvert, kSecondColumn, 307);
  placeOption(acCheckBoxStopScript, kFirstColumn, 326);
  placeOption(acCheckBoxCaseInsensitive, kSecondColumn, 326);

  ButtonCancel->setGeometry(150, 378, 75, 25);
  ButtonOk->setGeometry(238, 378, 75, 25);
}

RuleWizardContents TFormAddRuleWizard::Contents() const {
  RuleWizardContents rule;
  rule.ruleName = ToText(acEditRuleName->text());
  rule.comment = ToText(acEditComment->text());
  rule.condition = acLabeledComboBoxCondition->currentIndex();
  rule.field = acLabeledComboBoxField->currentIndex();
  rule.val1 = ToText(acLabeledComboBoxVal1->currentText());
  rule.val2 = ToText(acLabeledComboBoxVal2->currentText());
  rule.startDate = FormatPickerDate(DateTimePickerStart);
  rule.endDate = FormatPickerDate(DateTimePickerEnd);
  rule.action = acLabeledComboBoxAction->currentIndex();
  rule.actionVal = ToText(acLabeledComboBoxActionVal->currentText());
  rule.disabled = acCheckBoxDisabled->isChecked();
  rule.stopScript = acCheckBoxStopScript->isChecked();
  rule.caseInsensitive = acCheckBoxCaseInsensitive->isChecked();
  rule.invert = acCheckBoxInvert->isChecked();
  return rule;
}

void TFormAddRuleWizard::FormShow() { RuleTypeChanges(); }

void TFormAddRuleWizard::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormAddRuleWizard::RuleTypeChanges() {
  const QString condition = acLabeledComboBoxCondition->currentText();
  bool field = true;
  bool values = false;
  bool value2 = false;
  bool dates = false;
  if (condition == QLatin1String("date range")) {
    dates = true;
    // Whatever the field box held: a date range tests dates. Setting it from here is no
    // change of the user's, so it does not come back to this handler.
    QSignalBlocker quiet(acLabeledComboBoxField);
    acLabeledComboBoxField->setCurrentIndex(
        acLabeledComboBoxField->findText(QStringLiteral("date")));
  } else if (condition == QLatin1String("always") || condition == QLatin1String("never")) {
    field = false;
  } else if (acLabeledComboBoxField->currentText() == QLatin1String("date")) {
    dates = true;
  } else if (condition == QLatin1String("numercial range")) {
    values = value2 = true;
  } else {
    values = true;
  }
  acLabeledComboBoxField->setVisible(field);
  acLabeledComboBoxVal1->setVisible(values);
  acLabeledComboBoxVal2->setVisible(value2);
  SetShown({LabelStartDate, DateTimePickerStart, LabelEndDate, DateTimePickerEnd}, dates);

  const QString action = acLabeledComboBoxAction->currentText();
  acLabeledComboBoxActionVal->setVisible(action == QLatin1String("write") ||
                                         action == QLatin1String("replace") ||
                                         action == QLatin1String("regexreplace"));
}

/*
 * Builds the "Add New Filter Rule" dialog and turns what it holds into script text. The
 * constructor must call CreateControls, then DesignScale, then PlaceControls: the scale is
 * measured from the new widgets' size hints, and every place is then computed with that one
 * factor. RuleTypeChanges decides which value, date and action-value controls are visible, and it
 * runs whenever one of the three lists changes and each time the dialog is shown. Contents copies
 * every control, visible or hidden, into a RuleWizardContents. BuildRuleText then chooses which of
 * those values to write as CR LF-ended directive lines.
 */
#include "app/AddRuleWizardFormUnit.h"

#include <initializer_list>

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRect>
#include <QSignalBlocker>

#include "app/DesignScale.h"
#include "app/EditorLines.h"

TFormAddRuleWizard* FormAddRuleWizard = nullptr;

// The empty last entry is the end mark that FillFromTable stops at. Entry order must match
// conditionKeywords, because the box's index is written as the keyword index. RuleTypeChanges
// compares the current text with these exact spellings, so changing a text here changes which
// controls it shows.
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
// The dialog's size in design pixels; the constructor multiplies it by scale_ before fixing it.
constexpr int kFormWidth = 322;
constexpr int kFormHeight = 411;
// This is both the left edge of every control column and the width of the date labels, which start
// at 0.
constexpr int kControlLeft = 88;
constexpr int kControlWidth = 227;
constexpr int kControlHeight = 21;
// The frame of the options and its check boxes, each reaching to the next column or to the
// frame's edge.
constexpr int kFrameLeft = 16;
constexpr int kFrameTop = 288;
constexpr int kFrameWidth = 297;
constexpr int kFrameHeight = 68;
constexpr int kFirstColumn = 24;
constexpr int kSecondColumn = 155;
// At scale 1 this is 155 - 24 = 131 pixels, so a first-column box ends where the second column
// starts.
constexpr int kFirstColumnWidth = kSecondColumn - kFirstColumn;
// At scale 1 this is 16 + 297 - 4 - 155 = 154, which ends the second-column box 4 pixels inside
// the frame's right edge at 313.
constexpr int kSecondColumnWidth = kFrameLeft + kFrameWidth - 4 - kSecondColumn;
constexpr int kOptionHeight = 17;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// The pick lists show up to this many items before they scroll.
constexpr int kDroppedRows = 20;

// The rule goes into the script editor: what is typed here is stored as typed there.
std::string ToText(const QString& text) { return EditorBytes(text); }

// Every line gets CR LF, the empty lines included.
void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += kLineEnd;
}

// The table must end with an empty string, because nothing else stops the loop.
void FillFromTable(QComboBox* box, const char* const table[]) {
  for (int i = 0; table[i][0] != '\0'; ++i) box->addItem(QString::fromLatin1(table[i]));
}

// selected is an index into items and must be below the number of entries before the empty one.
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

// Each object name equals its member's name.
void Name(QObject* object, const char* name) { object->setObjectName(QString::fromLatin1(name)); }

}  // namespace

// condition, field and action are used directly as indexes into the keyword tables, so they must
// be in range. For a date field, val1 and val2 are ignored. For example, a start date of
// "24/Oct/2006" becomes "@VAL: 24/Oct/2006:00:00:00", and the end date is written only for
// kCondBetween or kCondDateRange.
std::string BuildRuleText(const RuleWizardContents& rule) {
  // Two slashes followed by 75 dashes, 77 characters in all; the same line opens and closes the
  // block.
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
    // An empty value writes no line at all, rather than an empty directive.
    if (!rule.val1.empty()) AppendLine(text, "@VAL: " + rule.val1);
    if (!rule.val2.empty()) AppendLine(text, "@VAL2: " + rule.val2);
  }
  AppendLine(text, std::string("@ACTION: ") + actionKeywords[rule.action]);
  if (!rule.actionVal.empty()) AppendLine(text, "@ACTIONVAL: " + rule.actionVal);
  // Each option carries its own leading space, and the order is fixed whatever the boxes' order on
  // screen: disabled and invert together give "@OPTIONS: disabled not".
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
  // The C locale gives English month abbreviations, while the picker itself displays the user's
  // locale long format.
  return ToText(QLocale::c().toString(picker->date(), QStringLiteral("dd/MMM/yyyy")));
}

TFormAddRuleWizard::TFormAddRuleWizard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Add New Filter Rule"));
  CreateControls();
  scale_ = DesignScale();
  // The size is fixed, so the user cannot resize the dialog past the computed places.
  setFixedSize(Scaled(kFormWidth), Scaled(kFormHeight));
  PlaceControls();

  // Connected only after the initial selections have been made, so building the lists triggers no
  // visibility pass.
  for (QComboBox* list : {acLabeledComboBoxCondition, acLabeledComboBoxField,
                          acLabeledComboBoxAction}) {
    connect(list, &QComboBox::currentIndexChanged, this, &TFormAddRuleWizard::RuleTypeChanges);
  }
  // exec() returns Accepted through OK and Rejected through Cancel or the close box.
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormAddRuleWizard::~TFormAddRuleWizard() = default;

// Created in the order of the tab chain, top to bottom.
void TFormAddRuleWizard::CreateControls() {
  // Every control has the dialog as its parent, so Qt deletes them with it and the defaulted
  // destructor needs nothing more.
  acEditRuleName = new TacEdit(QStringLiteral("Rule Name: "), this);
  acEditComment = new TacEdit(QStringLiteral("Comment: "), this);
  // The initial selections match the defaults of RuleWizardContents.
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

  // The check boxes are children of the frame, which is why PlaceControls shifts their places by
  // the frame's corner.
  RadioGroup1 = new QGroupBox(QStringLiteral(" Options "), this);
  acCheckBoxDisabled = new QCheckBox(QStringLiteral("Disabled?"), RadioGroup1);
  acCheckBoxInvert = new QCheckBox(QStringLiteral("Invert Condition"), RadioGroup1);
  acCheckBoxStopScript = new QCheckBox(QStringLiteral("Stop Script On Match"), RadioGroup1);
  acCheckBoxCaseInsensitive =
      new QCheckBox(QStringLiteral("Case Insensitive Condition"), RadioGroup1);

  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  // As the default button, OK takes Enter from any control that does not use it itself.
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

// The design's pixels are for an 8 point dialog font. They grow with the font in use, and
// further where a caption or a control's text would not fit the room the design gives it, so
// that every place keeps its order and proportions and nothing is cut.
double TFormAddRuleWizard::DesignScale() const {
  // Starts from the font's line height divided by 13, and never below 1.
  TDesignScale scale(fontMetrics());
  for (QLabel* caption : {acEditRuleName->Label(), acEditComment->Label(),
                          acLabeledComboBoxCondition->Label(), acLabeledComboBoxField->Label(),
                          acLabeledComboBoxVal1->Label(), acLabeledComboBoxVal2->Label(),
                          acLabeledComboBoxAction->Label(), acLabeledComboBoxActionVal->Label(),
                          LabelStartDate, LabelEndDate}) {
    // For example, a caption whose hint is 110 pixels wide against the 88 the design gives it
    // raises the factor to 110 / 88 = 1.25.
    scale.Fit(caption->sizeHint(), kControlLeft, kControlHeight);
  }
  // Only their height: the lists' widths follow their longest items, which the design cuts.
  for (QWidget* control : std::initializer_list<QWidget*>{
           acEditRuleName, acEditComment, acLabeledComboBoxCondition, acLabeledComboBoxField,
           acLabeledComboBoxVal1, acLabeledComboBoxVal2, acLabeledComboBoxAction,
           acLabeledComboBoxActionVal, DateTimePickerStart, DateTimePickerEnd}) {
    scale.Fit({0, control->minimumSizeHint().height()}, kControlWidth, kControlHeight);
  }
  // Each column is measured against its own width: 131 for the first and 154 for the second.
  for (QCheckBox* box : {acCheckBoxDisabled, acCheckBoxStopScript}) {
    scale.Fit(box->sizeHint(), kFirstColumnWidth, kOptionHeight);
  }
  for (QCheckBox* box : {acCheckBoxInvert, acCheckBoxCaseInsensitive}) {
    scale.Fit(box->sizeHint(), kSecondColumnWidth, kOptionHeight);
  }
  for (QPushButton* button : {ButtonCancel, ButtonOk}) {
    scale.Fit(button->minimumSizeHint(), kButtonWidth, kButtonHeight);
  }
  // The factor is the largest of all the ratios measured above.
  return scale.Factor();
}

int TFormAddRuleWizard::Scaled(int designed) const {
  // The result is rounded to the nearest pixel, not truncated.
  return TDesignScale::Scaled(designed, scale_);
}

QRect TFormAddRuleWizard::Scaled(int left, int top, int width, int height) const {
  // Right and bottom edges are scaled, not the sizes, so that neighbours stay apart.
  return QRect(QPoint(Scaled(left), Scaled(top)),
               QPoint(Scaled(left + width) - 1, Scaled(top + height) - 1));
}

void TFormAddRuleWizard::PlaceControls() {
  // The parameter is generic because the rows are of two types, TacEdit and TacLabeledComboBox,
  // and both offer PlaceAt.
  const auto placeRow = [this](auto* control, int top) {
    const QRect place = Scaled(kControlLeft, top, kControlWidth, kControlHeight);
    control->PlaceAt(place.left(), place.top(), place.width(), place.height());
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
  DateTimePickerStart->setGeometry(Scaled(kControlLeft, 144, kControlWidth, kControlHeight));
  // Right-aligned within x 0 to 88, so each caption ends where its picker begins.
  LabelStartDate->setGeometry(Scaled(0, 144, kControlLeft, kControlHeight));
  DateTimePickerEnd->setGeometry(Scaled(kControlLeft, 168, kControlWidth, kControlHeight));
  LabelEndDate->setGeometry(Scaled(0, 168, kControlLeft, kControlHeight));

  // The check boxes' places are the form's; the frame's children count from its corner.
  const QRect frame = Scaled(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight);
  RadioGroup1->setGeometry(frame);
  const auto placeOption = [this, &frame](QCheckBox* box, int left, int top) {
    const int width = left == kFirstColumn ? kFirstColumnWidth : kSecondColumnWidth;
    // At scale 1 the frame's corner is (16, 288), so Disabled at (24, 307) lands at (8, 19) inside
    // the frame.
    box->setGeometry(Scaled(left, top, width, kOptionHeight).translated(-frame.topLeft()));
  };
  placeOption(acCheckBoxDisabled, kFirstColumn, 307);
  placeOption(acCheckBoxInvert, kSecondColumn, 307);
  placeOption(acCheckBoxStopScript, kFirstColumn, 326);
  placeOption(acCheckBoxCaseInsensitive, kSecondColumn, 326);

  ButtonCancel->setGeometry(Scaled(150, 378, kButtonWidth, kButtonHeight));
  ButtonOk->setGeometry(Scaled(238, 378, kButtonWidth, kButtonHeight));
}

RuleWizardContents TFormAddRuleWizard::Contents() const {
  // The fields are read whatever their visibility, and BuildRuleText decides what to use.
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
  // Runs before the base showEvent, so the visibility matches the lists before the dialog appears,
  // also when the controls are left over from the previous use.
  FormShow();
  QDialog::showEvent(event);
}

// The branches are tried in order. "date range" wins over everything else, "always" and "never"
// hide the field and all values, and a date field then wins over the condition. For example,
// "regex" with the field "date" shows the pickers and not Value, and "numercial range" with a
// non-date field shows both values.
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
    // If no field item reads "date", findText gives -1 and the box is left with no selection. The
    // blocker ends at the close of this branch.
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
  // The field, values and date controls are set on every pass, so a hidden control comes back when
  // the lists call for it again.
  acLabeledComboBoxField->setVisible(field);
  acLabeledComboBoxVal1->setVisible(values);
  acLabeledComboBoxVal2->setVisible(value2);
  SetShown({LabelStartDate, DateTimePickerStart, LabelEndDate, DateTimePickerEnd}, dates);

  const QString action = acLabeledComboBoxAction->currentText();
  // Only these three action texts show the action-value box; any other action hides it, though its
  // text is still read by Contents.
  acLabeledComboBoxActionVal->setVisible(action == QLatin1String("write") ||
                                         action == QLatin1String("replace") ||
                                         action == QLatin1String("regexreplace"));
}

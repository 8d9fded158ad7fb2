// The two ways of putting rules into the script without typing their directives: the rule
// wizard, and the rule files of the "&Insert Rule" menu. Both put their text in as whole lines
// above the line that holds the caret.
#include "app/FilterConfigFormUnit.h"

#include <cstdio>
#include <vector>

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include "app/AddRuleWizardFormUnit.h"
#include "app/EditorLines.h"
#include "app/TBXMRUList.h"

namespace {

// The editor keeps its lines as blocks; every line end of the text starts a new one.
QString ToEditorLines(const std::string& text) {
  QString lines = EditorShownText(text);
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

}  // namespace

void TFilterConfigForm::ActionScriptItemAddExecute() {
  if (FormAddRuleWizard == nullptr || !Dialogs().ShowModal(*FormAddRuleWizard)) return;
  InsertAboveCaretLine(BuildRuleText(FormAddRuleWizard->Contents()));
}

void TFilterConfigForm::ActionScriptItemEditExecute() {}

void TFilterConfigForm::InsertAboveCaretLine(const std::string& text) {
  QPlainTextEdit& editor = *RichEditScript;
  const int line = EditorLineOfChar(editor, editor.textCursor().selectionStart());
  const QString lines = ToEditorLines(text + "\r\n");
  QTextCursor cursor(editor.document());
  cursor.setPosition(EditorLineStart(editor, line));
  // A change of the editor like any other: it marks the project modified.
  cursor.insertText(lines);
}

void TFilterConfigForm::RebuildRulesMenu() {
  configManager.Clear();
  configManager.SetFilePattern("*.txt");
  configManager.SetFolder(rulesDir);
  configManager.Scan();
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(configManager.Count()));
  for (int i = 0; i < configManager.Count(); ++i) {
    paths.push_back(configManager.Entry(i)->GetPath());
  }
  // The list keeps the first ones it has room for.
  TBXMRUListRules->SetItems(std::move(paths));
}

void TFilterConfigForm::TBXMRUListRulesClick(const std::string& path) {
  const std::string text = ReadFileText(path);
  if (!text.empty()) InsertAboveCaretLine(text);
}

std::string TFilterConfigForm::ReadFileText(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char piece[1024];
  // A zero byte ends the piece it stands in.
  while (!std::feof(file) && std::fgets(piece, sizeof piece, file) != nullptr) text += piece;
  std::fclose(file);
  return text;
}

#include "app/EditorLines.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "storage/rsPropSaver.h"

namespace {

std::string ToText(const QString& text) { return text.toLocal8Bit().toStdString(); }

// The document's last block is empty when the text ends with a line break; that block is no line.
bool EndsWithEmptyBlock(const QTextDocument& document) {
  return document.lastBlock().length() <= 1;
}

}  // namespace

int EditorLineCount(const QPlainTextEdit& editor) {
  const QTextDocument& document = *editor.document();
  return document.blockCount() - (EndsWithEmptyBlock(document) ? 1 : 0);
}

std::vector<std::string> EditorLines(const QPlainTextEdit& editor) {
  std::vector<std::string> lines;
  const int count = EditorLineCount(editor);
  lines.reserve(static_cast<size_t>(count));
  QTextBlock block = editor.document()->firstBlock();
  for (int i = 0; i < count; ++i, block = block.next()) lines.push_back(ToText(block.text()));
  return lines;
}

std::string EditorText(const QPlainTextEdit& editor) {
  return TrsPropSaver::ListToText(EditorLines(editor));
}

void SetEditorLines(QPlainTextEdit& editor, const std::vector<std::string>& lines) {
  QString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += QString::fromLocal8Bit(lines[i]);
  }
  // An empty last line needs the break behind it, or it would be no line.
  if (!lines.empty() && lines.back().empty()) text += QLatin1Char('\n');
  const QSignalBlocker quiet(editor);
  editor.setPlainText(text);
}

void SetEditorText(QPlainTextEdit& editor, const std::string& text) {
  SetEditorLines(editor, TrsPropSaver::TextToList(text));
}

void AppendEditorLine(QPlainTextEdit& editor, const std::string& line) {
  QTextCursor cursor(editor.document());
  cursor.movePosition(QTextCursor::End);
  QString text = QString::fromLocal8Bit(line);
  if (!EndsWithEmptyBlock(*editor.document())) text.prepend(QLatin1Char('\n'));
  // An empty line needs the break behind it, or it would be no line.
  if (line.empty()) text += QLatin1Char('\n');
  cursor.insertText(text);
}

void ClearEditor(QPlainTextEdit& editor) { editor.clear(); }

int EditorLineStart(const QPlainTextEdit& editor, int line) {
  if (line < 0 || line >= editor.document()->blockCount()) return -1;
  return editor.document()->findBlockByNumber(line).position();
}

int EditorLineOfChar(const QPlainTextEdit& editor, int position) {
  return editor.document()->findBlock(position).blockNumber();
}

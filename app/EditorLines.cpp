#include "app/EditorLines.h"

#include <string_view>

#include <QBrush>
#include <QFontInfo>
#include <QList>
#include <QPen>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVariant>

#include "storage/rsPropSaver.h"

namespace {

// Kept on the document, beside the text it describes.
constexpr const char* kShownAsLatin1 = "shownAsLatin1";

bool ShowsLatin1(const QPlainTextEdit& editor) {
  return editor.document()->property(kShownAsLatin1).toBool();
}

void SetShowsLatin1(QPlainTextEdit& editor, bool latin1) {
  editor.document()->setProperty(kShownAsLatin1, latin1);
}

// The document takes these characters as the structure of its text, not as text.
bool IsStructure(QChar c) {
  return c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

// UTF-8 that the editor gives back as it was: no byte-order mark is dropped, no invalid
// sequence replaced, no character taken for a block's end.
bool ShowsAsUtf8(std::string_view bytes, QString& shown) {
  const QByteArray encoded(bytes.data(), static_cast<qsizetype>(bytes.size()));
  shown = QString::fromUtf8(encoded);
  if (shown.toUtf8() != encoded) return false;
  for (QChar c : shown) {
    if (IsStructure(c)) return false;
  }
  return true;
}

QString FromBytes(std::string_view bytes, bool latin1) {
  const qsizetype size = static_cast<qsizetype>(bytes.size());
  return latin1 ? QString::fromLatin1(bytes.data(), size) : QString::fromUtf8(bytes.data(), size);
}

std::string Latin1Bytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() <= 0xFF) {
      bytes += static_cast<char>(c.unicode());
      continue;
    }
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    const qsizetype length = pair ? 2 : 1;
    bytes += QStringView(text).sliced(i, length).toUtf8().toStdString();
    i += length - 1;
  }
  return bytes;
}

std::string ToBytes(const QString& text, bool latin1) {
  return latin1 ? Latin1Bytes(text) : text.toUtf8().toStdString();
}

// Shows every block's bytes as Latin-1 from now on; the lines and their bytes stay.
void TurnToLatin1(QPlainTextEdit& editor) {
  QTextBlock block = editor.document()->firstBlock();
  std::string bytes = ToBytes(block.text(), false);
  for (block = block.next(); block.isValid(); block = block.next()) {
    bytes += '\n' + ToBytes(block.text(), false);
  }
  const int caretLine = editor.textCursor().blockNumber();
  SetShowsLatin1(editor, true);
  {
    const QSignalBlocker quiet(editor);
    editor.setPlainText(FromBytes(bytes, true));
  }
  QTextCursor caret(editor.document()->findBlockByNumber(caretLine));
  editor.setTextCursor(caret);
}

// The document's last block is empty when the text ends with a line break; that block is no line.
bool EndsWithEmptyBlock(const QTextDocument& document) {
  return document.lastBlock().length() <= 1;
}

// A mark is drawn over the line, not laid out with it: bold letters would widen the line, and
// a widest line that narrows again has the view measure every line anew. The outline in the
// text's colour makes the letters bold at their own widths.
QTextEdit::ExtraSelection Mark(const QPlainTextEdit& editor, const QTextBlock& block) {
  QTextEdit::ExtraSelection mark;
  mark.cursor = QTextCursor(block);
  mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  mark.format.setForeground(QBrush(Qt::red));
  mark.format.setTextOutline(QPen(Qt::red, QFontInfo(editor.font()).pixelSize() / 16.0));
  return mark;
}

// Qt keeps the shaped text of every line it has laid out, as marking a line and moving the
// caret to it do: over a long list that would keep every line passed. New formats make a layout
// let go of it; the view lays out again whatever it shows.
void ReleaseLayout(const QTextBlock& block) {
  block.layout()->setFormats({QTextLayout::FormatRange{0, 0, {}}});
  block.layout()->clearFormats();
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
  const bool latin1 = ShowsLatin1(editor);
  QTextBlock block = editor.document()->firstBlock();
  for (int i = 0; i < count; ++i, block = block.next()) {
    lines.push_back(ToBytes(block.text(), latin1));
  }
  return lines;
}

std::string EditorText(const QPlainTextEdit& editor) {
  return TrsPropSaver::ListToText(EditorLines(editor));
}

void SetEditorLines(QPlainTextEdit& editor, const std::vector<std::string>& lines) {
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) bytes += '\n';
    bytes += lines[i];
  }
  // An empty last line needs the break behind it, or it would be no line.
  if (!lines.empty() && lines.back().empty()) bytes += '\n';
  QString text;
  const bool latin1 = !ShowsAsUtf8(bytes, text);
  if (latin1) text = FromBytes(bytes, true);
  SetShowsLatin1(editor, latin1);
  const QSignalBlocker quiet(editor);
  editor.setPlainText(text);
}

void SetEditorText(QPlainTextEdit& editor, const std::string& text) {
  SetEditorLines(editor, TrsPropSaver::TextToList(text));
}

QString EditorShownText(QPlainTextEdit& editor, const std::string& bytes) {
  if (ShowsLatin1(editor)) return FromBytes(bytes, true);
  QString shown;
  if (ShowsAsUtf8(bytes, shown)) return shown;
  TurnToLatin1(editor);
  return FromBytes(bytes, true);
}

void AppendEditorLine(QPlainTextEdit& editor, const std::string& line) {
  QString text = EditorShownText(editor, line);
  QTextCursor cursor(editor.document());
  cursor.movePosition(QTextCursor::End);
  if (!EndsWithEmptyBlock(*editor.document())) text.prepend(QLatin1Char('\n'));
  // An empty line needs the break behind it, or it would be no line.
  if (line.empty()) text += QLatin1Char('\n');
  cursor.insertText(text);
}

void ClearEditor(QPlainTextEdit& editor) {
  editor.clear();
  SetShowsLatin1(editor, false);
}

int EditorLineStart(const QPlainTextEdit& editor, int line) {
  if (line < 0 || line >= editor.document()->blockCount()) return -1;
  return editor.document()->findBlockByNumber(line).position();
}

int EditorLineOfChar(const QPlainTextEdit& editor, int position) {
  return editor.document()->findBlock(position).blockNumber();
}

void SetEditorLineMarked(QPlainTextEdit& editor, int line, bool marked) {
  const QTextBlock block = editor.document()->findBlockByNumber(line);
  if (line < 0 || !block.isValid()) return;
  QList<QTextEdit::ExtraSelection> marks = editor.extraSelections();
  const qsizetype removed = marks.removeIf([line](const QTextEdit::ExtraSelection& mark) {
    return mark.cursor.blockNumber() == line;
  });
  if (marked) marks.append(Mark(editor, block));
  editor.setExtraSelections(marks);
  if (removed > 0 && !marked) ReleaseLayout(block);
}

void ClearEditorMarks(QPlainTextEdit& editor) {
  const QList<QTextEdit::ExtraSelection> marks = editor.extraSelections();
  if (marks.isEmpty()) return;
  editor.setExtraSelections({});
  for (const QTextEdit::ExtraSelection& mark : marks) ReleaseLayout(mark.cursor.block());
}

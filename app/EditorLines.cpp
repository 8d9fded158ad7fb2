#include "app/EditorLines.h"

#include <cstddef>
#include <string>
#include <vector>

#include <QBrush>
#include <QByteArray>
#include <QFontInfo>
#include <QList>
#include <QPen>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "storage/rsPropSaver.h"

namespace {

// A byte that is no part of a valid UTF-8 sequence shows as a lone low surrogate of its own,
// U+DC80 to U+DCFF, as Python's surrogateescape has it: no UTF-8 decodes to one, Qt keeps it
// through edits and undo, and draws it as the replacement mark.
constexpr char16_t kStandInBase = 0xDC00;
constexpr char16_t kFirstStandIn = kStandInBase + 0x80;
constexpr char16_t kLastStandIn = kStandInBase + 0xFF;

bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence that starts the bytes, 0 when none does: no overlong
// form, no surrogate, nothing beyond U+10FFFF.
size_t SequenceLength(const unsigned char* bytes, size_t left) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return 1;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  if (lead < 0xE0) return left >= 2 && IsContinuation(bytes[1]) ? 2 : 0;
  if (lead < 0xF0) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return left >= 3 && IsContinuation(bytes[1], low, high) && IsContinuation(bytes[2]) ? 3 : 0;
  }
  const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
  return left >= 4 && IsContinuation(bytes[1], low, high) && IsContinuation(bytes[2]) &&
                 IsContinuation(bytes[3])
             ? 4
             : 0;
}

char32_t CodePoint(const unsigned char* bytes, size_t length) {
  if (length == 1) return bytes[0];
  char32_t code = bytes[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (bytes[i] & 0x3F);
  return code;
}

// The document takes these characters as the structure of its text, not as text.
bool IsStructure(char32_t c) { return c == 0x2029 || c == 0xFDD0 || c == 0xFDD1; }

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

QString EditorShownText(const std::string& bytes) {
  // No sequence shows as more UTF-16 units than it has bytes.
  QString shown(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(shown.data());
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  for (size_t i = 0; i < size;) {
    if (in[i] < 0x80) {
      *out++ = in[i++];
      continue;
    }
    const size_t length = SequenceLength(in + i, size - i);
    const char32_t c = length == 0 ? 0 : CodePoint(in + i, length);
    if (length == 0 || IsStructure(c)) {
      // Each byte on its own: the next one may start a valid sequence.
      for (const size_t end = i + (length == 0 ? 1 : length); i < end; ++i) {
        *out++ = static_cast<char16_t>(kStandInBase + in[i]);
      }
      continue;
    }
    if (c < 0x10000) {
      *out++ = static_cast<char16_t>(c);
    } else {
      *out++ = QChar::highSurrogate(c);
      *out++ = QChar::lowSurrogate(c);
    }
    i += length;
  }
  shown.truncate(out - reinterpret_cast<char16_t*>(shown.data()));
  return shown;
}

std::string EditorBytes(const QString& shown) {
  const qsizetype size = shown.size();
  const char16_t* units = reinterpret_cast<const char16_t*>(shown.constData());
  // Most lines are ASCII throughout: one unit, one byte.
  std::string bytes(static_cast<size_t>(size), '\0');
  qsizetype i = 0;
  for (; i < size && units[i] < 0x80; ++i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(units[i]);
  }
  if (i == size) return bytes;
  bytes.resize(static_cast<size_t>(i));
  while (i < size) {
    // Up to the next surrogate that is half of no pair, the text is characters: Qt's UTF-8.
    qsizetype end = i;
    while (end < size) {
      if (!QChar::isSurrogate(units[end])) {
        ++end;
      } else if (QChar::isHighSurrogate(units[end]) && end + 1 < size &&
                 QChar::isLowSurrogate(units[end + 1])) {
        end += 2;
      } else {
        break;
      }
    }
    const QByteArray characters = QStringView(units + i, end - i).toUtf8();
    bytes.append(characters.constData(), static_cast<size_t>(characters.size()));
    if (end == size) break;
    const char16_t unit = units[end];
    if (unit >= kFirstStandIn && unit <= kLastStandIn) {
      bytes += static_cast<char>(unit - kStandInBase);
    } else {
      // Half a pair has no UTF-8 and stands for no byte.
      bytes += "\xef\xbf\xbd";
    }
    i = end + 1;
  }
  return bytes;
}

int EditorLineCount(const QPlainTextEdit& editor) {
  const QTextDocument& document = *editor.document();
  return document.blockCount() - (EndsWithEmptyBlock(document) ? 1 : 0);
}

std::vector<std::string> EditorLines(const QPlainTextEdit& editor) {
  std::vector<std::string> lines;
  const int count = EditorLineCount(editor);
  lines.reserve(static_cast<size_t>(count));
  QTextBlock block = editor.document()->firstBlock();
  for (int i = 0; i < count; ++i, block = block.next()) {
    lines.push_back(EditorBytes(block.text()));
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
  const QSignalBlocker quiet(editor);
  editor.setPlainText(EditorShownText(bytes));
}

void SetEditorText(QPlainTextEdit& editor, const std::string& text) {
  SetEditorLines(editor, TrsPropSaver::TextToList(text));
}

void AppendEditorLine(QPlainTextEdit& editor, const std::string& line) {
  QString text = EditorShownText(line);
  QTextCursor cursor(editor.document());
  cursor.movePosition(QTextCursor::End);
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

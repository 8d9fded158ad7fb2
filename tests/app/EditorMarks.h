// What the view of an editor draws marked: the lines shown red and bold, each whole.
//
//   EXPECT_EQ(MarkedLines(*form->RichEditFiles), std::vector<int>{2});
#pragma once

#include <vector>

#include <QPen>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

inline std::vector<int> MarkedLines(const QPlainTextEdit& editor) {
  std::vector<int> lines;
  for (const QTextEdit::ExtraSelection& mark : editor.extraSelections()) {
    const QTextBlock block = mark.cursor.block();
    const bool whole = mark.cursor.selectionStart() == block.position() &&
                       mark.cursor.selectionEnd() == block.position() + block.length() - 1;
    // Bold by an outline of the letters in their own colour: the line keeps its width.
    const bool redAndBold = mark.format.foreground().color() == Qt::red &&
                            mark.format.textOutline().color() == Qt::red &&
                            mark.format.textOutline().widthF() > 0;
    if (whole && redAndBold) lines.push_back(block.blockNumber());
  }
  return lines;
}

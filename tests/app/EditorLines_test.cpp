// An editor's lines as 8-bit texts: lines kept as lines, bytes kept as bytes, typed text as
// UTF-8, and marks that are no edit.
#include "app/EditorLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "tests/app/EditorMarks.h"
#include "tests/app/TestApplication.h"

namespace {

using Lines = std::vector<std::string>;

class EditorLinesTest : public ::testing::Test {
 protected:
  // The editor's lines as UTF-8, each stand-in for a byte written "<hh>".
  std::string Shown() const {
    std::string shown;
    for (QTextBlock block = editor.document()->firstBlock(); block.isValid();
         block = block.next()) {
      if (block != editor.document()->firstBlock()) shown += '\n';
      const QString text = block.text();
      for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
          shown += text.sliced(i++, 2).toStdString();
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
          char byte[8];
          std::snprintf(byte, sizeof byte, "<%02x>", unit - 0xDC00);
          shown += byte;
        } else {
          shown += QString(text[i]).toStdString();
        }
      }
    }
    return shown;
  }
  // As a key press gives them to the editor.
  void Type(const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &press);
  }
  int Changes() const { return changes_; }
  void CountChanges() {
    QObject::connect(&editor, &QPlainTextEdit::textChanged, &watcher_, [this] { ++changes_; });
  }

  QApplication& app_ = TestApplication();  // before any widget
  QPlainTextEdit editor;

 private:
  QObject watcher_;
  int changes_ = 0;
};

TEST_F(EditorLinesTest, LinesComeBackAsTheyWereSet) {
  const struct {
    const char* name;
    Lines lines;
    std::string text;
  } cases[] = {
      {"none", {}, ""},
      {"one", {"a"}, "a\r\n"},
      // An empty last line is a line: a script's line numbers must stay the file's.
      {"a trailing empty line", {"a", ""}, "a\r\n\r\n"},
      {"only an empty line", {""}, "\r\n"},
      {"two empty lines", {"", ""}, "\r\n\r\n"},
      {"an empty line between", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEditorLines(editor, c.lines);
    EXPECT_EQ(EditorLines(editor), c.lines);
    EXPECT_EQ(EditorText(editor), c.text);
    SetEditorText(editor, c.text);
    EXPECT_EQ(EditorLines(editor), c.lines);
    ClearEditor(editor);
    for (const std::string& line : c.lines) AppendEditorLine(editor, line);
    EXPECT_EQ(EditorLines(editor), c.lines);
  }
}

// Each line shows by its own bytes: a valid UTF-8 sequence as its character, any other byte as
// a stand-in of its own, whatever the other lines hold and whichever way the lines came in.
TEST_F(EditorLinesTest, BytesComeBackByteForByte) {
  const struct {
    const char* name;
    Lines lines;
    std::string shown;
  } cases[] = {
      {"UTF-8", {"caf\xc3\xa9.log", "a.log"}, "caf\xc3\xa9.log\na.log"},
      {"a byte that is not UTF-8", {"caf\xe9.log"}, "caf<e9>.log"},
      {"UTF-8 beside a line that is not",
       {"caf\xc3\xa9", "log dir \xe9/a.log", "utf dir \xc3\xbc"},
       "caf\xc3\xa9\nlog dir <e9>/a.log\nutf dir \xc3\xbc"},
      {"both in one line", {"\xe2\x82\xac \xe9t\xc3\xa9"}, "\xe2\x82\xac <e9>t\xc3\xa9"},
      {"a sequence cut short", {"\xe2\x82 \xe2\x82"}, "<e2><82> <e2><82>"},
      {"a lone continuation byte", {"\x80\xbf"}, "<80><bf>"},
      {"an overlong form", {"\xc0\xaf\xe0\x80\xaf"}, "<c0><af><e0><80><af>"},
      // The stand-in's own encoding must not read as the stand-in.
      {"an encoded surrogate", {"\xed\xb2\x80"}, "<ed><b2><80>"},
      {"beyond U+10FFFF", {"\xf4\x90\x80\x80"}, "<f4><90><80><80>"},
      // U+10080 is a surrogate pair whose second half is the stand-in for 0x80.
      {"beyond the 16-bit range", {"\xf0\x90\x82\x80 \xf0\x9f\x98\x80"},
       "\xf0\x90\x82\x80 \xf0\x9f\x98\x80"},
      {"a byte-order mark", {"\xef\xbb\xbf@rule: a"}, "\xef\xbb\xbf@rule: a"},
      {"a no-break space and a line separator", {"a\xc2\xa0z\xe2\x80\xa8"},
       "a\xc2\xa0z\xe2\x80\xa8"},
      // The document would take these for its own structure.
      {"a paragraph separator", {"a\xe2\x80\xa9z"}, "a<e2><80><a9>z"},
      {"frame marks", {"\xef\xb7\x90\xef\xb7\x91"}, "<ef><b7><90><ef><b7><91>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEditorLines(editor, c.lines);
    EXPECT_EQ(EditorLines(editor), c.lines);
    EXPECT_EQ(Shown(), c.shown);
    ClearEditor(editor);
    for (const std::string& line : c.lines) AppendEditorLine(editor, line);
    EXPECT_EQ(EditorLines(editor), c.lines);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(EditorLinesTest, WhatIsTypedOrPastedIsStoredAsUtf8) {
  const struct {
    const char* name;
    QString text;
    bool typed;  // else pasted
    std::string bytes;
  } cases[] = {
      {"letters one byte could stand for", QStringLiteral("\u00e9t\u00e9"), true,
       "\xc3\xa9t\xc3\xa9"},
      {"a letter no byte stands for", QStringLiteral("\u20ac"), true, "\xe2\x82\xac"},
      {"a stand-in copied from an editor", QString(QChar(0xDCE9)), false, "\xe9"},
      {"half a surrogate pair", QString(QChar(0xD800)), false, "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEditorText(editor, "caf\xe9\r\n");
    editor.moveCursor(QTextCursor::End);
    if (c.typed) {
      for (QChar letter : c.text) Type(letter);
    } else {
      editor.insertPlainText(c.text);
    }
    EXPECT_EQ(EditorLines(editor), Lines{"caf\xe9" + c.bytes});
  }
}

// Adding a line touches no other: the user's undo steps, caret and view stay.
TEST_F(EditorLinesTest, AddingBytesKeepsUndoCaretAndView) {
  Lines lines;
  for (int i = 0; i < 100; ++i) lines.push_back("/logs/" + std::to_string(i) + ".log");
  SetEditorLines(editor, lines);
  editor.resize(300, 120);
  editor.show();
  QTextCursor caret(editor.document()->findBlockByNumber(40));
  caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
  editor.setTextCursor(caret);
  Type(QStringLiteral("x"));
  editor.verticalScrollBar()->setValue(30);
  const int position = editor.textCursor().position();
  CountChanges();
  AppendEditorLine(editor, "caf\xe9.log");
  AppendEditorLine(editor, "caf\xc3\xa9.log");
  EXPECT_EQ(Changes(), 2);
  EXPECT_EQ(editor.textCursor().position(), position);
  EXPECT_EQ(editor.verticalScrollBar()->value(), 30);
  EXPECT_EQ(Shown().substr(Shown().rfind("/99.log")), "/99.log\ncaf<e9>.log\ncaf\xc3\xa9.log");
  // The typing is still there to undo, behind the two lines.
  while (editor.document()->isUndoAvailable()) editor.undo();
  EXPECT_EQ(EditorLines(editor), lines);
}

TEST_F(EditorLinesTest, MarksAreNoEdit) {
  SetEditorText(editor, "a\r\nb\r\nc\r\n");
  int changes = 0;
  QObject watcher;
  QObject::connect(&editor, &QPlainTextEdit::textChanged, &watcher, [&changes] { ++changes; });
  QObject::connect(editor.document(), &QTextDocument::contentsChange, &watcher,
                   [&changes] { ++changes; });
  SetEditorLineMarked(editor, 1, true);
  SetEditorLineMarked(editor, 2, true);
  EXPECT_EQ(MarkedLines(editor), (std::vector<int>{1, 2}));
  SetEditorLineMarked(editor, 1, false);
  EXPECT_EQ(MarkedLines(editor), std::vector<int>{2});
  SetEditorLineMarked(editor, 7, true);  // no such line
  SetEditorLineMarked(editor, 1, true);
  ClearEditorMarks(editor);
  EXPECT_TRUE(MarkedLines(editor).empty());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(editor.document()->availableUndoSteps(), 0);
  EXPECT_FALSE(editor.document()->isModified());
  EXPECT_EQ(EditorLines(editor), (Lines{"a", "b", "c"}));
}

}  // namespace

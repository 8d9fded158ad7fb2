// An editor's lines as 8-bit texts: lines kept as lines, bytes kept as bytes, and marks that are
// no edit.
#include "app/EditorLines.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <vector>

#include "tests/app/EditorMarks.h"
#include "tests/app/TestApplication.h"

namespace {

using Lines = std::vector<std::string>;

class EditorLinesTest : public ::testing::Test {
 protected:
  std::string Shown() const { return editor.toPlainText().toStdString(); }

  QApplication& app_ = TestApplication();  // before any widget
  QPlainTextEdit editor;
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

TEST_F(EditorLinesTest, BytesComeBackByteForByte) {
  const struct {
    const char* name;
    Lines lines;
    std::string shown;  // UTF-8 of what the editor shows
  } cases[] = {
      {"UTF-8", {"caf\xc3\xa9.log", "a.log"}, "caf\xc3\xa9.log\na.log"},
      {"Latin-1", {"caf\xe9.log"}, "caf\xc3\xa9.log"},
      {"one line not UTF-8 makes the whole editor Latin-1",
       {"caf\xc3\xa9", "log dir \xe9/a.log"},
       "caf\xc3\x83\xc2\xa9\nlog dir \xc3\xa9/a.log"},
      {"an overlong form", {"\xc0\xaf"}, "\xc3\x80\xc2\xaf"},
      {"a byte-order mark", {"\xef\xbb\xbf@rule: a"}, "\xc3\xaf\xc2\xbb\xc2\xbf@rule: a"},
      {"a paragraph separator", {"a\xe2\x80\xa9z"}, "a\xc3\xa2\xc2\x80\xc2\xa9z"},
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

TEST_F(EditorLinesTest, AnEditorTurnedLatin1KeepsItsTextAndTypedText) {
  SetEditorText(editor, "\xe2\x82\xac 5\r\n");
  int changes = 0;
  QObject watcher;
  QObject::connect(&editor, &QPlainTextEdit::textChanged, &watcher, [&changes] { ++changes; });
  AppendEditorLine(editor, "caf\xe9");
  EXPECT_EQ(EditorLines(editor), (Lines{"\xe2\x82\xac 5", "caf\xe9"}));
  EXPECT_EQ(changes, 1);  // the append, not the new decoding
  // A typed character that no byte stands for keeps its UTF-8; one that a byte stands for is
  // that byte, as the editor shows it.
  QTextCursor cursor(editor.document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("\u20ac\u00e9"));
  EXPECT_EQ(EditorLines(editor).back(), "caf\xe9\xe2\x82\xac\xe9");
  // Emptied, it shows UTF-8 again.
  ClearEditor(editor);
  AppendEditorLine(editor, "caf\xc3\xa9");
  EXPECT_EQ(Shown(), "caf\xc3\xa9");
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

// The lines of a text editor as the window's logic sees them: 8-bit texts, one per line, where
// a line break after the last line adds no line (so an empty editor has no lines).
//
//   SetEditorText(*editor, "a.log\r\nb.log\r\n");   // two lines, no change reported
//   AppendEditorLine(*editor, "c.log");             // a third line, reported as a change
//   EditorText(*editor);                            // "a.log\r\nb.log\r\nc.log\r\n"
//
// "Reported" means the editor's textChanged signal: the calls that replace the whole text
// block it, as loading a project must not mark the project modified.
#ifndef BRISQUEL_APP_EDITORLINES_H_
#define BRISQUEL_APP_EDITORLINES_H_

#include <string>
#include <vector>

class QPlainTextEdit;

std::vector<std::string> EditorLines(const QPlainTextEdit& editor);
int EditorLineCount(const QPlainTextEdit& editor);
// Every line followed by CR LF.
std::string EditorText(const QPlainTextEdit& editor);
// Replaces every line with the lines of text (split at CR LF, CR or LF); no change reported.
void SetEditorText(QPlainTextEdit& editor, const std::string& text);
void SetEditorLines(QPlainTextEdit& editor, const std::vector<std::string>& lines);
// Adds a new last line; reported.
void AppendEditorLine(QPlainTextEdit& editor, const std::string& line);
// Empties the editor; reported.
void ClearEditor(QPlainTextEdit& editor);
// The character index at which a line starts (line ends count one character); -1 for a line
// the editor does not have.
int EditorLineStart(const QPlainTextEdit& editor, int line);
// The line that holds a character index.
int EditorLineOfChar(const QPlainTextEdit& editor, int position);

#endif  // BRISQUEL_APP_EDITORLINES_H_

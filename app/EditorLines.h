// The lines of a text editor as the window's logic sees them: 8-bit texts, one per line, where
// a line break after the last line adds no line (so an empty editor has no lines).
//
//   SetEditorText(*editor, "a.log\r\nb.log\r\n");   // two lines, no change reported
//   AppendEditorLine(*editor, "c.log");             // a third line, reported as a change
//   EditorText(*editor);                            // "a.log\r\nb.log\r\nc.log\r\n"
//
// "Reported" means the editor's textChanged signal: the calls that replace the whole text
// block it, as loading a project must not mark the project modified.
//
// Texts are bytes and come back byte for byte. An editor shows each valid UTF-8 sequence as its
// character and every other byte as a stand-in character of its own (drawn as the replacement
// mark), which goes back as that byte; whatever else it holds, typed or pasted, goes out as UTF-8.
// How a text shows depends on its bytes alone, so lines added later show as the others do and
// nothing typed is stored in another encoding.
//
// A mark (red and bold) is no edit: it is drawn over the line by the view only, so it adds no
// undo step, reports no change, and taking the marks away touches only the lines that carry one.
#ifndef BRISQUEL_APP_EDITORLINES_H_
#define BRISQUEL_APP_EDITORLINES_H_

#include <string>
#include <vector>

class QPlainTextEdit;
class QString;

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
// The bytes as an editor shows them, to be put into it.
QString EditorShownText(const std::string& bytes);
// The bytes of a text as an editor shows it, or as a user typed it for an editor.
std::string EditorBytes(const QString& shown);
// The character index at which a line starts (line ends count one character); -1 for a line
// the editor does not have.
int EditorLineStart(const QPlainTextEdit& editor, int line);
// The line that holds a character index.
int EditorLineOfChar(const QPlainTextEdit& editor, int position);
// Marks a line or takes its mark away; a line the editor does not have is passed over.
void SetEditorLineMarked(QPlainTextEdit& editor, int line, bool marked);
void ClearEditorMarks(QPlainTextEdit& editor);

#endif  // BRISQUEL_APP_EDITORLINES_H_

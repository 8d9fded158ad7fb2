/*
 * Implements the ways of meeting the user. QtUserDialogs opens modal Qt boxes and file dialogs
 * over the active window, converting the 8-bit texts with the local code page in both directions.
 * UnattendedUserDialogs writes each box or question as a line through WriteConsole, which passes
 * it on to the console dialogs it was given. HeadlessUserDialogs serves as its own console and
 * writes to standard error. Unattended, a question returns No, and a file or modal dialog returns
 * false without showing anything.
 */
#include "app/UserDialogs.h"

#include <cstdio>
#include <string>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

QString FromText(const std::string& text) { return QString::fromLocal8Bit(text); }

// Qt boxes show a CR as a glyph of its own.
QString BoxText(const std::string& text) {
  // Only CR LF pairs become LF; a lone CR stays.
  return FromText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The program's name, without the run's percentage, which only the main window's caption shows.
QString ApplicationTitle() { return QCoreApplication::applicationName(); }

// "Label (*.a)|*.a|All Files (*.*)|*.*" in Qt's form "Label (*.a);;All Files (*)": Qt matches
// "*.*" only against names with a dot, where the dialog means every file.
QStringList NameFilters(const std::string& filter) {
  const QStringList parts = FromText(filter).split(QLatin1Char('|'));
  QStringList filters;
  // The parts are taken in pairs of label and patterns, and an odd last part is dropped. "Text
  // (*.txt)" with "*.txt;*.log" gives "Text (*.txt *.log)": the label's own parenthesised part is
  // cut and then rebuilt from the patterns.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i];
    const qsizetype open = label.lastIndexOf(QLatin1Char('('));
    // A label whose "(" is at position 0, or that does not end in ")", is kept whole.
    if (open > 0 && label.endsWith(QLatin1Char(')'))) label = label.left(open).trimmed();
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    filters << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

bool ChooseFile(TFileDialog& dialog, QFileDialog::AcceptMode mode) {
  // With no active window the box has no parent.
  QFileDialog box(QApplication::activeWindow(), FromText(dialog.Title),
                  FromText(dialog.InitialDir));
  box.setAcceptMode(mode);
  // An open dialog takes a name that is not there (yet) as well: such a project is named and
  // loads nothing, such a log joins the list as any other name would.
  box.setFileMode(QFileDialog::AnyFile);
  box.setNameFilters(NameFilters(dialog.Filter));
  box.setDefaultSuffix(FromText(dialog.DefaultExt));
  box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
  box.setOption(QFileDialog::ReadOnly, false);
  // A cancelled box leaves dialog.FileName as it was. Only the first selected file is taken,
  // converted back to the local 8-bit code page.
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  dialog.FileName = box.selectedFiles().first().toLocal8Bit().toStdString();
  return true;
}

void WriteUnchanged(const std::string& text) {
  // Flushed at once, so the text is on the stream when the call returns.
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// A box's text as a line of its own on a console.
std::string AsLine(const std::string& text) {
  // An empty text becomes a bare line end, and a text that already ends in LF is kept as it is.
  return text.empty() || text.back() != '\n' ? text + "\n" : text;
}

}  // namespace

// ---- QtUserDialogs ----

void QtUserDialogs::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), BoxText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void QtUserDialogs::ShowError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), BoxText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

UserDialogs::Answer QtUserDialogs::AskYesNoCancel(const std::string& text,
                                                  const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, FromText(caption), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  QApplication::activeWindow());
  // Escape answers Cancel, and any result other than Yes or No falls to the default branch, which
  // also gives Cancel.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

bool QtUserDialogs::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, FromText(caption), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  // Escape answers No, so a box dismissed that way returns false.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool QtUserDialogs::ChooseFileToOpen(TFileDialog& dialog) {
  return ChooseFile(dialog, QFileDialog::AcceptOpen);
}

bool QtUserDialogs::ChooseFileToSave(TFileDialog& dialog) {
  return ChooseFile(dialog, QFileDialog::AcceptSave);
}

bool QtUserDialogs::ShowModal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

void QtUserDialogs::WriteConsole(const std::string& text) { WriteUnchanged(text); }

// ---- UnattendedUserDialogs ----

UnattendedUserDialogs::UnattendedUserDialogs(UserDialogs& console, std::string why)
    : console_(console), why_(std::move(why)) {}

void UnattendedUserDialogs::ShowMessage(const std::string& text) { WriteConsole(AsLine(text)); }

void UnattendedUserDialogs::ShowError(const std::string& text) { WriteConsole(AsLine(text)); }

UserDialogs::Answer UnattendedUserDialogs::AskYesNoCancel(const std::string& text,
                                                          const std::string&) {
  // The caption is not written. "Save changes?" becomes "Save changes? (no display: answered No)"
  // followed by a line end.
  WriteConsole(AsLine(text + " (" + why_ + ": answered No)"));
  return Answer::No;
}

bool UnattendedUserDialogs::AskYesNo(const std::string& text, const std::string& caption) {
  // Going through AskYesNoCancel writes the question once, with its note. Since that answer is No,
  // this returns false.
  return AskYesNoCancel(text, caption) == Answer::Yes;
}

// No dialog is shown, and dialog.FileName keeps its last value.
bool UnattendedUserDialogs::ChooseFileToOpen(TFileDialog&) { return false; }

bool UnattendedUserDialogs::ChooseFileToSave(TFileDialog&) { return false; }

bool UnattendedUserDialogs::ShowModal(QDialog&) { return false; }

// Dispatches virtually on console_. For HeadlessUserDialogs, console_ is that same object, whose
// override writes to standard error.
void UnattendedUserDialogs::WriteConsole(const std::string& text) { console_.WriteConsole(text); }

// ---- HeadlessUserDialogs ----

HeadlessUserDialogs::HeadlessUserDialogs() : UnattendedUserDialogs(*this, "no display") {}

// This override ends the loop: console_ refers to this object, so without it WriteConsole would
// call itself without end.
void HeadlessUserDialogs::WriteConsole(const std::string& text) { WriteUnchanged(text); }

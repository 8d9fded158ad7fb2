// Every modal interaction of the program with its user goes through one UserDialogs: message
// boxes, questions, error boxes, file dialogs and the modal showing of a dialog. The window's
// logic holds a reference to one and never calls a Qt dialog itself, so that it runs the same
// in front of a user (QtUserDialogs), on a machine without a display (HeadlessUserDialogs) and
// in a test, which answers from a script.
//
//   QtUserDialogs dialogs;
//   TFilterConfigForm form(dialogs);
//   if (dialogs.AskYesNo("Are you sure?", "Confirmation Request..")) ...
//
// Texts are 8-bit, in the system's code page; line ends may be CR LF.
#ifndef BRISQUEL_APP_USERDIALOGS_H_
#define BRISQUEL_APP_USERDIALOGS_H_

#include <string>

class QDialog;

// The settings of one open or save dialog, kept by its owner between showings. Filter is the
// list of "label|patterns" pairs joined by "|" ("All Files (*.*)|*.*").
struct TFileDialog {
  std::string Title;
  std::string Filter;
  std::string DefaultExt;        // without the dot; added to a name typed without one
  bool OverwritePrompt = false;  // a save dialog asks before an existing file is replaced
  std::string InitialDir;        // the folder it opens in; empty: the platform's choice
  std::string FileName;          // the path chosen at the last showing
};

class UserDialogs {
 public:
  enum class Answer { Yes, No, Cancel };

  virtual ~UserDialogs() = default;

  // A box with one OK button, captioned with the application's title.
  virtual void ShowMessage(const std::string& text) = 0;
  // An error box, captioned with the application's title.
  virtual void ShowError(const std::string& text) = 0;
  // Yes, No and Cancel; a box closed otherwise answers Cancel.
  virtual Answer AskYesNoCancel(const std::string& text, const std::string& caption) = 0;
  // True for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // True when the user chose a file; its path is then in dialog.FileName.
  virtual bool ChooseFileToOpen(TFileDialog& dialog) = 0;
  virtual bool ChooseFileToSave(TFileDialog& dialog) = 0;
  // Shows the dialog modally; true when it was accepted (OK).
  virtual bool ShowModal(QDialog& dialog) = 0;
  // The text as it is, no line end added, on the standard error stream: where a run from the
  // command line reports once the user asked for no window.
  virtual void WriteConsole(const std::string& text) = 0;
};

// The dialogs of Qt, for a user at a display.
class QtUserDialogs : public UserDialogs {
 public:
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  Answer AskYesNoCancel(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  bool ChooseFileToOpen(TFileDialog& dialog) override;
  bool ChooseFileToSave(TFileDialog& dialog) override;
  bool ShowModal(QDialog& dialog) override;
  void WriteConsole(const std::string& text) override;
};

// Nobody answers, as in a batch run: a box writes its text as a line to the console of the
// dialogs given, a question does the same, saying why nobody answers, and takes the answer that
// changes no file (No), and a file dialog or a modal dialog counts as cancelled.
class UnattendedUserDialogs : public UserDialogs {
 public:
  // The console's dialogs must outlive these; why is said after each question ("no display").
  UnattendedUserDialogs(UserDialogs& console, std::string why);
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  Answer AskYesNoCancel(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  bool ChooseFileToOpen(TFileDialog& dialog) override;
  bool ChooseFileToSave(TFileDialog& dialog) override;
  bool ShowModal(QDialog& dialog) override;
  void WriteConsole(const std::string& text) override;

 private:
  UserDialogs& console_;
  std::string why_;
};

// Without a display nobody can answer: every box and question goes to the standard error stream.
class HeadlessUserDialogs : public UnattendedUserDialogs {
 public:
  HeadlessUserDialogs();
  void WriteConsole(const std::string& text) override;
};

#endif  // BRISQUEL_APP_USERDIALOGS_H_

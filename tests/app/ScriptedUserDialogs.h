// UserDialogs for tests: every box, question, dialog and console text the code under test shows
// must have been scripted beforehand, in its order; an unscripted one fails the test with its
// text and gets the answer that changes nothing (No, Cancel, no file).
//
//   ScriptedUserDialogs dialogs;
//   dialogs.ExpectQuestion("Do you want to save your current project first?", Answer::Cancel);
//   form.close();                       // asks, and stays open
//   EXPECT_TRUE(dialogs.Done());
//
// A script step left over when the object goes fails the test as well.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "app/UserDialogs.h"

class ScriptedUserDialogs : public UserDialogs {
 public:
  enum class Kind { Message, Error, YesNoCancel, YesNo, OpenFile, SaveFile, Modal, Console };

  ~ScriptedUserDialogs() override {
    for (const Step& step : steps_) ADD_FAILURE() << "scripted but never shown: " << step.text;
  }

  // A box with exactly this text.
  void ExpectMessage(std::string text) { Push(Kind::Message, std::move(text)); }
  // An error box whose text holds this part.
  void ExpectError(std::string part) { Push(Kind::Error, std::move(part)); }
  void ExpectQuestion(std::string text, Answer answer) {
    Push(Kind::YesNoCancel, std::move(text), answer);
  }
  void ExpectYesNo(std::string text, bool yes) {
    Push(Kind::YesNo, std::move(text), yes ? Answer::Yes : Answer::No);
  }
  // The path the user chooses; the empty text cancels the dialog.
  void ExpectOpenFile(std::string path) {
    Push(Kind::OpenFile, "open dialog", Answer::Cancel, std::move(path));
  }
  void ExpectSaveFile(std::string path) {
    Push(Kind::SaveFile, "save dialog", Answer::Cancel, std::move(path));
  }
  // Fills the dialog's controls; returns true for OK, false for Cancel.
  void ExpectModal(std::function<bool(QDialog&)> answer) {
    Push(Kind::Modal, "modal dialog", Answer::Cancel, "", std::move(answer));
  }
  // A text for the standard error stream that holds this part; Shown() has it whole.
  void ExpectConsole(std::string part) { Push(Kind::Console, std::move(part)); }

  bool Done() const { return steps_.empty(); }
  // Every text shown in a box, a question or on the console, in order.
  const std::vector<std::string>& Shown() const { return shown_; }
  // A file dialog as it was when it was last shown.
  const TFileDialog& LastFileDialog() const { return lastFileDialog_; }

  void ShowMessage(const std::string& text) override { Take(Kind::Message, text); }
  void ShowError(const std::string& text) override { Take(Kind::Error, text); }
  Answer AskYesNoCancel(const std::string& text, const std::string&) override {
    const Step* step = Take(Kind::YesNoCancel, text);
    return step != nullptr ? step->answer : Answer::Cancel;
  }
  bool AskYesNo(const std::string& text, const std::string&) override {
    const Step* step = Take(Kind::YesNo, text);
    return step != nullptr && step->answer == Answer::Yes;
  }
  bool ChooseFileToOpen(TFileDialog& dialog) override { return Choose(Kind::OpenFile, dialog); }
  bool ChooseFileToSave(TFileDialog& dialog) override { return Choose(Kind::SaveFile, dialog); }
  bool ShowModal(QDialog& dialog) override {
    const Step* step = Take(Kind::Modal, dialog.windowTitle().toStdString());
    return step != nullptr && step->modal && step->modal(dialog);
  }
  void WriteConsole(const std::string& text) override { Take(Kind::Console, text); }

 private:
  struct Step {
    Kind kind;
    std::string text;
    Answer answer = Answer::Cancel;
    std::string path;
    std::function<bool(QDialog&)> modal;
  };

  void Push(Kind kind, std::string text, Answer answer = Answer::Cancel, std::string path = "",
            std::function<bool(QDialog&)> modal = {}) {
    steps_.push_back({kind, std::move(text), answer, std::move(path), std::move(modal)});
  }

  static bool Matches(const Step& step, Kind kind, const std::string& text) {
    if (step.kind != kind) return false;
    switch (kind) {
      case Kind::Error:
      case Kind::Console: return text.find(step.text) != std::string::npos;
      case Kind::Message:
      case Kind::YesNoCancel:
      case Kind::YesNo: return text == step.text;
      default: return true;
    }
  }

  // The next step when it fits; nullptr (and a failure) otherwise.
  const Step* Take(Kind kind, const std::string& text) {
    shown_.push_back(text);
    if (steps_.empty() || !Matches(steps_.front(), kind, text)) {
      ADD_FAILURE() << "unscripted dialog: \"" << text << "\""
                    << (steps_.empty() ? std::string()
                                       : "; expected: \"" + steps_.front().text + "\"");
      return nullptr;
    }
    current_ = std::move(steps_.front());
    steps_.pop_front();
    return &current_;
  }

  bool Choose(Kind kind, TFileDialog& dialog) {
    lastFileDialog_ = dialog;
    const Step* step = Take(kind, dialog.Title);
    if (step == nullptr || step->path.empty()) return false;
    dialog.FileName = step->path;
    return true;
  }

  std::deque<Step> steps_;
  Step current_{Kind::Message, "", Answer::Cancel, "", {}};
  std::vector<std::string> shown_;
  TFileDialog lastFileDialog_;
};

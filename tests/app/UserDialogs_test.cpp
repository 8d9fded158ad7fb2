#include "app/UserDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include "tests/TestFolder.h"
#include "tests/app/TestApplication.h"

namespace {

// Without a display nobody answers: boxes go to the standard error stream, questions take the
// answer that changes no file, dialogs count as cancelled.
TEST(HeadlessUserDialogsTest, WritesBoxesAndAnswersNo) {
  TestApplication();
  HeadlessUserDialogs dialogs;
  testing::internal::CaptureStderr();
  dialogs.ShowMessage("Unable to open /x");
  dialogs.ShowError("Cannot create file \"/y\".\n");
  EXPECT_EQ(dialogs.AskYesNoCancel("Save first?", "Confirmation Request.."),
            UserDialogs::Answer::No);
  EXPECT_FALSE(dialogs.AskYesNo("Erase?", "Confirmation Request.."));
  dialogs.WriteConsole("as it is\r\n");
  dialogs.WriteConsole("no line end");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to open /x\nCannot create file \"/y\".\n"
            "Save first? (no display: answered No)\nErase? (no display: answered No)\n"
            "as it is\r\nno line end");

  TFileDialog file;
  file.FileName = "/kept";
  EXPECT_FALSE(dialogs.ChooseFileToOpen(file));
  EXPECT_FALSE(dialogs.ChooseFileToSave(file));
  EXPECT_EQ(file.FileName, "/kept");
  QDialog dialog;
  EXPECT_FALSE(dialogs.ShowModal(dialog));
}

// The open dialogs take a name that does not exist yet: a project typed into the dialog loads as
// an empty one under that name.
TEST(QtUserDialogsTest, AnOpenDialogTakesAFileThatDoesNotExist) {
  TestApplication();
  TestFolder root;
  const std::string missing = root.Path("new.bsq");
  // Chooses the name once; a refusal (a box saying the file is not there, or the dialog still
  // open) is closed, and the dialog then cancelled.
  bool chosen = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QFileDialog*>(modal)) {
      if (chosen) return box->reject();
      chosen = true;
      box->selectFile(QString::fromLocal8Bit(missing));
      QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    } else if (auto* refusal = qobject_cast<QDialog*>(modal)) {
      refusal->reject();
    }
  });
  answer.start(10);
  QtUserDialogs dialogs;
  TFileDialog file;
  file.Filter = "Brisquel Scripts (*.bsq)|*.bsq|All Files (*.*)|*.*";
  file.DefaultExt = "bsq";
  file.InitialDir = root.Dir();
  ASSERT_TRUE(dialogs.ChooseFileToOpen(file));
  EXPECT_EQ(file.FileName, missing);
}

}  // namespace

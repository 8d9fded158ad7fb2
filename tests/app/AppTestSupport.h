// The ground of every window test: one QApplication for the process, a user of its own in a
// temporary folder (HOME, XDG_CONFIG_HOME), scripted dialogs, and the main window made there.
//
//   TEST_F(WindowTest, Something) {
//     auto form = MakeForm();             // config folder: ConfigDir()
//     ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QTimer>

#include "app/FilterConfigFormUnit.h"
#include "tests/TestFolder.h"
#include "tests/app/ScriptedUserDialogs.h"
#include "tests/app/TestApplication.h"

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : user_(root_) { TestApplication(); }

  // The start-up timer is stopped: a test that pumps events long enough must not have the
  // command-line pass run in the middle of it; a test of that pass calls its handler itself.
  std::unique_ptr<TFilterConfigForm> MakeForm() {
    auto form = std::make_unique<TFilterConfigForm>(dialogs);
    form->TimerProgramStartup->stop();
    return form;
  }
  // The configuration folder the window chooses for this user, with its trailing '/'.
  std::string ConfigDir() const { return user_.Documents() + "/Tarnwick/Brisquel/"; }
  std::string SettingsPath() const { return ConfigDir() + "Brisquel.ini"; }
  // A file below the temporary folder, or at an absolute path; its folders are made.
  std::string Write(const std::string& below, const std::string& content) {
    const std::string path = below.front() == '/' ? below : root_.Path(below);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  TestFolder root_;
  TestUser user_;
  ScriptedUserDialogs dialogs;
};

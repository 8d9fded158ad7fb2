/*
 * Checks InstallFileInConfigDir, which copies a file shipped in the program folder into the
 * settings folder only when no file of that name is there yet. It creates the folder if allowed
 * and returns false when the folder cannot be had or the copy fails. The fixture writes "shipped"
 * as prog/Brisquel.ini and sets up a fake user. CleanVirtualStore is checked to leave every shadow
 * copy in place.
 */
#include "configdir/Lmutils_win.h"

#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/TestFolder.h"
#include "tests/platform/ChildProcess.h"

class DefaultFileInstallTest : public ::testing::Test {
 protected:
  void SetUp() override { root_.Write("prog/Brisquel.ini", "shipped"); }

  bool Install(const std::string& target, bool createIfMissing = true) {
    return InstallFileInConfigDir(root_.Path("prog"), "Brisquel.ini", target, createIfMissing);
  }

  TestFolder root_;
  TestUser user_{root_};
};

// The whole missing folder tree is created before the copy.
TEST_F(DefaultFileInstallTest, FirstStartCreatesTheFolderAndCopiesTheFile) {
  EXPECT_TRUE(Install(root_.Path("cfg/Tarnwick/Brisquel")));
  EXPECT_EQ("shipped", root_.Read("cfg/Tarnwick/Brisquel/Brisquel.ini"));
}

TEST_F(DefaultFileInstallTest, AnExistingFileIsNeverReplaced) {
  root_.Write("cfg/Brisquel.ini", "user settings");
  // Even a target older than the source is kept.
  auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(root_.Path("cfg/Brisquel.ini"), past);
  EXPECT_TRUE(Install(root_.Dir("cfg")));
  EXPECT_EQ("user settings", root_.Read("cfg/Brisquel.ini"));
}

// A settings file that its user may write but not read is there all the same.
TEST_F(DefaultFileInstallTest, AFileItsUserCannotReadIsNeverReplaced) {
  namespace fs = std::filesystem;
  root_.Write("cfg/Brisquel.ini", "user settings");
  const std::string settings = root_.Path("cfg/Brisquel.ini");
  // Under root as a user whom rights bind, who may enter the folders.
  fs::permissions(root_.Path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  // The settings file becomes write-only for every class of user.
  fs::permissions(settings,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  // The install runs in a child process, so changing user affects only the child. As root, the
  // child first drops supplementary groups and switches group and user ids; if that fails, it
  // reports "no user" and the check below fails.
  const std::string installed = InChild([&] {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      return std::string("no user");
    }
    return std::string(Install(root_.Dir("cfg")) ? "true" : "false");
  });
  // Read rights are given back so the test can read the file.
  fs::permissions(settings, fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ("true", installed);
  EXPECT_EQ("user settings", root_.Read("cfg/Brisquel.ini"));
}

// With no source file the call succeeds without even creating the target folder.
TEST_F(DefaultFileInstallTest, WithoutASourceFileThereIsNothingToDo) {
  std::filesystem::remove(root_.Path("prog/Brisquel.ini"));
  EXPECT_TRUE(Install(root_.Path("cfg")));
  EXPECT_FALSE(root_.Exists("cfg"));
}

// When the target is the source folder, with or without a trailing '/', the call succeeds and the
// file stays unchanged.
TEST_F(DefaultFileInstallTest, ThePortableFolderIsTheSourceFolder) {
  EXPECT_TRUE(Install(root_.Path("prog")));
  EXPECT_TRUE(Install(root_.Dir("prog")));
  EXPECT_EQ("shipped", root_.Read("prog/Brisquel.ini"));
}

TEST_F(DefaultFileInstallTest, AMissingFolderIsAFailureWhenNotToBeCreated) {
  // Without permission to create, a missing folder fails and stays missing.
  EXPECT_FALSE(Install(root_.Path("cfg"), false));
  EXPECT_FALSE(root_.Exists("cfg"));
  root_.Write("blocker", "");
  // A plain file in the path stops the folder from being made.
  EXPECT_FALSE(Install(root_.Path("blocker/cfg")));
}

TEST_F(DefaultFileInstallTest, AFailingCopyIsAFailure) {
  // /proc refuses the copy.
  EXPECT_FALSE(Install("/proc"));
}

TEST_F(DefaultFileInstallTest, NoShadowCopyIsEverRemovedHere) {
  root_.Write("home/AppData/Local/VirtualStore/Program Files/prog/Brisquel.ini", "shadow");
  std::string source = root_.Path("prog/Brisquel.ini");
  // CleanVirtualStore returns false for both paths, and the shadow copy survives the install.
  EXPECT_FALSE(CleanVirtualStore(source));
  EXPECT_FALSE(CleanVirtualStore("/Program Files/prog/Brisquel.ini"));
  EXPECT_TRUE(Install(root_.Path("cfg")));
  EXPECT_TRUE(root_.Exists("home/AppData/Local/VirtualStore/Program Files/prog/Brisquel.ini"));
}

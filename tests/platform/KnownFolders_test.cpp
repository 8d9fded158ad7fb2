/*
 * Checks SpecialFolderPath, which answers csidl ids from HOME, the XDG variables and the user-dirs
 * file written by TestUser. Folder fills the buffer with 'x' first, so a false answer must also
 * leave an empty string behind.
 */
#include "platform/KnownFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Program.h"
#include "tests/TestFolder.h"

namespace csidl = platform::csidl;

class KnownFoldersTest : public ::testing::Test {
 protected:
  // The folder's path, or "<none>" when it has none (the buffer must then be empty).
  std::string Folder(int id) {
    char buffer[platform::kMaxPath];
    std::memset(buffer, 'x', sizeof buffer);
    if (!platform::SpecialFolderPath(id, buffer, sizeof buffer)) {
      EXPECT_STREQ("", buffer);
      return "<none>";
    }
    return buffer;
  }

  TestFolder root_;
  TestUser user_{root_};
};

// $HOME in the user-dirs file is expanded and absolute values are kept. XDG_CONFIG_DIRS gives its
// first absolute entry with the trailing slash dropped; relative entries are passed over. The ids
// in the loop have no folder.
TEST_F(KnownFoldersTest, AnswersEveryFolderFromTheEnvironment) {
  user_.WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n");
  ScopedEnv dataHome("XDG_DATA_HOME", root_.Path("data").c_str());
  ScopedEnv configDirs("XDG_CONFIG_DIRS", "relative:/etc/site-xdg/:/etc/xdg");
  EXPECT_EQ(user_.Documents(), Folder(csidl::kPersonal));
  EXPECT_EQ("/srv/pics", Folder(csidl::kMyPictures));
  EXPECT_EQ(user_.ConfigHome(), Folder(csidl::kAppData));
  EXPECT_EQ(user_.Home(), Folder(csidl::kProfile));
  EXPECT_EQ(root_.Path("data/applications"), Folder(csidl::kStartMenu));
  EXPECT_EQ("/etc/site-xdg", Folder(csidl::kCommonAppData));
  for (int none : {csidl::kSystem, csidl::kProgramFiles, csidl::kProgramFilesX86,
                   csidl::kFavorites, csidl::kDrives, 0x7777}) {
    EXPECT_EQ("<none>", Folder(none)) << none;
  }
}

// A relative value in the user-dirs file or in XDG_CONFIG_HOME is ignored, and the folder falls
// back below HOME. The common folder falls back to /etc/xdg.
TEST_F(KnownFoldersTest, FallsBackBelowHomeWithoutUsableXdgValues) {
  user_.WriteUserDirs("# nothing set\nXDG_DOCUMENTS_DIR=\"relative/docs\"\n");
  EXPECT_EQ(user_.Home() + "/Documents", Folder(csidl::kPersonal));
  EXPECT_EQ(user_.Home() + "/Pictures", Folder(csidl::kMyPictures));
  EXPECT_EQ(user_.Home() + "/.local/share/applications", Folder(csidl::kStartMenu));
  EXPECT_EQ("/etc/xdg", Folder(csidl::kCommonAppData));

  ScopedEnv relativeConfig("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(user_.Home() + "/.config", Folder(csidl::kAppData));
}

// Spaces around '=' are allowed, a trailing slash is dropped, the last line for a name wins, and
// an escaped quote becomes a quote. A commented line, an unquoted value, or a prefix like $HOMEX
// that is not $HOME falls back to HOME/Documents.
TEST_F(KnownFoldersTest, ReadsTheUserDirsFileAsTheXdgToolsWriteIt) {
  struct Case {
    const char* content;
    std::string expected;
  } cases[] = {
      {"  XDG_DOCUMENTS_DIR = \"$HOME/My Docs/\"\n", user_.Home() + "/My Docs"},
      {"XDG_DOCUMENTS_DIR=\"/abs/docs\"\nXDG_DOCUMENTS_DIR=\"$HOME/Later\"\n",
       user_.Home() + "/Later"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Quote\\\"d\"\n", user_.Home() + "/Quote\"d"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", user_.Home()},
      {"#XDG_DOCUMENTS_DIR=\"/commented\"\n", user_.Home() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=/unquoted\n", user_.Home() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", user_.Home() + "/Documents"},
  };
  for (const Case& c : cases) {
    user_.WriteUserDirs(c.content);
    EXPECT_EQ(c.expected, Folder(csidl::kPersonal)) << c.content;
  }
}

// HOME is read at each call, and its trailing slashes are dropped before the folder names are
// added.
TEST_F(KnownFoldersTest, FollowsChangesOfTheEnvironmentAtEveryCall) {
  TestFolder other;
  ScopedEnv home("HOME", (other.Path() + "//").c_str());
  ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(other.Path(), Folder(csidl::kProfile));
  EXPECT_EQ(other.Path() + "/.config", Folder(csidl::kAppData));
  EXPECT_EQ(other.Path() + "/Documents", Folder(csidl::kPersonal));
}

// Without HOME, and with XDG_CONFIG_HOME unset, none of the user's folders can be answered.
TEST_F(KnownFoldersTest, HasNoUserFoldersWithoutHome) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
  for (int id : {csidl::kPersonal, csidl::kMyPictures, csidl::kAppData, csidl::kProfile,
                 csidl::kStartMenu}) {
    EXPECT_EQ("<none>", Folder(id)) << id;
  }
}

// A size of 6 keeps the first 5 characters and the terminator. The call still returns true and
// writes nothing from index 6 on.
TEST_F(KnownFoldersTest, CutsAPathTooLongForTheBuffer) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(platform::SpecialFolderPath(csidl::kProfile, buffer, 6));
  EXPECT_EQ(user_.Home().substr(0, 5), buffer);
  EXPECT_EQ('x', buffer[6]);
}

/*
 * Tests placeholder expansion in settings paths. ExpandSpecialFolders replaces case-sensitive
 * tokens from a fixed table with user or system folders. ExpandAppDirTokens handles the
 * program-folder tokens. ExpandPath does both, but first takes a token's value from an environment
 * variable of that name. The fixture makes a fake user and unsets SystemRoot, WinDir, APPDATA and
 * mydocuments, so only each test's own settings count.
 */
#include "configdir/Lmutils_win.h"

#include <gtest/gtest.h>

#include <string>

#include "configdir/Lmutils_win_mini.h"
#include "platform/KnownFolders.h"
#include "tests/TestFolder.h"

class PlaceholdersTest : public ::testing::Test {
 protected:
  // Both helpers expand a copy and return it.
  std::string Special(std::string text) {
    ExpandSpecialFolders(text);
    return text;
  }
  std::string AppDirTokens(std::string text) {
    ExpandAppDirTokens(text);
    return text;
  }
  // The program's folder as "%APPDIR%" gives it: without the trailing '/'.
  std::string AppDir() {
    std::string folder = GetApplicationDir();
    folder.pop_back();
    return folder;
  }

  TestFolder root_;
  TestUser user_{root_};
  ScopedEnv systemRoot_{"SystemRoot", nullptr};
  ScopedEnv winDir_{"WinDir", nullptr};
  ScopedEnv appData_{"APPDATA", nullptr};
  ScopedEnv lowerDocuments_{"mydocuments", nullptr};
};

TEST_F(PlaceholdersTest, EveryTableTokenBecomesItsFolder) {
  // The user-dirs file puts documents and pictures under the fake home. Tokens match in the two
  // spellings shown, and folders this platform lacks expand to empty text.
  user_.WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n");
  systemRoot_.Set("/sysroot");
  winDir_.Set("/windir");
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"%SystemRoot%/x", "/sysroot/x"},
      {"%WinDir%", "/windir"},
      {"%MyDocuments%", user_.Documents()},
      {"%MYDOCUMENTS%/a", user_.Documents() + "/a"},
      {"%MyPictures%", user_.Home() + "/Pics"},
      {"%MYPICTURES%", user_.Home() + "/Pics"},
      {"%APPDATA%", user_.ConfigHome()},
      {"%PROFILE%", user_.Home()},
      {"%COMMONAPPDATA%", "/etc/xdg"},
      {"%StartMenu%", user_.Home() + "/.local/share/applications"},
      // Folders this system does not have.
      {"[%SystemDirectory%]", "[]"},
      {"[%ProgramFiles%]", "[]"},
      {"[%ProgramFilesX86%]", "[]"},
      {"[%Favorites%]", "[]"},
      {"[%Drives%]", "[]"},
      {"%APPDIR%/sub", AppDir() + "/sub"},
      {"%MYDOCUMENTS%|%MYDOCUMENTS%", user_.Documents() + "|" + user_.Documents()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Special(c.text)) << c.text;
}

// A lower-case spelling, an unclosed token and an unknown token stay as written. ExpandPath leaves
// them too, since no variable of those names is set.
TEST_F(PlaceholdersTest, OtherTextStays) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"/no/percent/sign", "/no/percent/sign"},
      {"", ""},
      {"%mydocuments%", "%mydocuments%"},
      {"%MyDocuments", "%MyDocuments"},
      {"%UNKNOWN%", "%UNKNOWN%"},
      {"[%SystemRoot%]", "[]"},  // an unset variable of the table becomes empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Special(c.text)) << c.text;
    EXPECT_EQ(c.expected, ExpandPath(c.text)) << c.text;
  }
}

TEST_F(PlaceholdersTest, AppDataWithoutAnyUserFolderIsEmpty) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
  // Without HOME and XDG_CONFIG_HOME, both folders expand to empty text.
  EXPECT_EQ("[]", Special("[%APPDATA%]"));
  EXPECT_EQ("[]", Special("[%MYDOCUMENTS%]"));
}

// Each pass replaces one "%APPDIR%", and after 26 replacements the 27th stays.
TEST_F(PlaceholdersTest, AppDirIsReplacedOnePerPassAtMost26Times) {
  EXPECT_EQ(AppDir() + "|" + AppDir(), AppDirTokens("%APPDIR%|%APPDIR%"));

  std::string text;
  std::string expected;
  for (int i = 0; i < 27; ++i) {
    text += "%APPDIR%;";
    expected += (i < 26 ? AppDir() : std::string("%APPDIR%")) + ";";
  }
  EXPECT_EQ(expected, AppDirTokens(text));
}

// Percent pairs are read from the left, and expansion stops at the first pair that is not a
// program-folder token. In "50%/%APPDIR%", the first pair is "%/%", so "%APPDIR%" stays.
TEST_F(PlaceholdersTest, TheFirstPercentPairThatIsNoAppTokenEndsTheExpansion) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%OTHER%/%APPDIR%", "%OTHER%/%APPDIR%"},
      {"50%/%APPDIR%", "50%/%APPDIR%"},
      // No drive letters here: the drive token is empty, so it stops the expansion too.
      {"%APPDRIVE%%APPDIR%", "%APPDRIVE%%APPDIR%"},
      {"%APPDIR", "%APPDIR"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, AppDirTokens(c.text)) << c.text;
}

// The environment's APPDATA beats the table folder that Special returns. A lower-case variable
// name works here although it is no table token, and the table and program-folder tokens still
// expand afterwards.
TEST_F(PlaceholdersTest, ExpandPathGivesAnEnvironmentVariableTheFirstWord) {
  appData_.Set("/from/env");
  lowerDocuments_.Set("/lower");
  EXPECT_EQ("/from/env/x", ExpandPath("%APPDATA%/x"));
  EXPECT_EQ(user_.ConfigHome() + "/x", Special("%APPDATA%/x"));
  EXPECT_EQ("/lower", ExpandPath("%mydocuments%"));
  EXPECT_EQ(user_.Documents() + "/" + AppDir(), ExpandPath("%MYDOCUMENTS%/%APPDIR%"));
}

TEST_F(PlaceholdersTest, OverlongValuesAreCut) {
  std::string longValue(5000, 'v');
  systemRoot_.Set(longValue.c_str());
  std::string text = "%SystemRoot%|%SystemRoot%";
  // Each occurrence gets the value cut to its first 2022 characters.
  ReplaceEnvToken(text, "%SystemRoot%");
  EXPECT_EQ(longValue.substr(0, 2022) + "|" + longValue.substr(0, 2022), text);

  appData_.Set(longValue.c_str());
  // Through ExpandPath, the result is a prefix of the value between 4000 and 4095 characters long.
  std::string expanded = ExpandPath("%APPDATA%");
  EXPECT_LE(expanded.size(), 4095u);
  EXPECT_GE(expanded.size(), 4000u);
  EXPECT_EQ(longValue.substr(0, expanded.size()), expanded);
}

// Tokens of one or two characters leave the text unchanged.
TEST_F(PlaceholdersTest, ReplaceEnvTokenIgnoresTooShortTokens) {
  std::string text = "a%%b";
  ReplaceEnvToken(text, "%%");
  EXPECT_EQ("a%%b", text);
  ReplaceEnvToken(text, "%");
  EXPECT_EQ("a%%b", text);
}

TEST_F(PlaceholdersTest, ReplaceSpecialFolderTokenUsesTheFallbackWhenTheFolderHasNone) {
  std::string text = "%X%/%X%";
  // Favorites has no folder here, so the profile fallback fills every occurrence. A fallback of -1
  // leaves empty text.
  ReplaceSpecialFolderToken(text, "%X%", platform::csidl::kFavorites, platform::csidl::kProfile);
  EXPECT_EQ(user_.Home() + "/" + user_.Home(), text);
  text = "[%X%]";
  ReplaceSpecialFolderToken(text, "%X%", platform::csidl::kFavorites, -1);
  EXPECT_EQ("[]", text);
  // The suffix is appended to the folder, or returned alone when the folder has none.
  EXPECT_EQ(user_.Home() + "/s", GetSpecialFolderPath(platform::csidl::kProfile, "/s"));
  EXPECT_EQ("/s", GetSpecialFolderPath(platform::csidl::kDrives, "/s"));
}

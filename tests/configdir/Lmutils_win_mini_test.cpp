/*
 * Tests AddTrailingBackslash, which appends '/' unless the path is empty or already ends in '/' or
 * '\'. Also tests GetApplicationDir, which gives the running program's folder ending in '/', with
 * an optional sub-path appended.
 */
#include "configdir/Lmutils_win_mini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Program.h"

TEST(AddTrailingBackslashTest, EndsAFolderWithOneSeparator) {
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"/a/b", "/a/b/"},
      {"/a/b/", "/a/b/"},
      {"a\\", "a\\"},
      {"/", "/"},
      {"rel", "rel/"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    AddTrailingBackslash(path);
    EXPECT_EQ(c.expected, path) << c.path;
  }
}

TEST(GetApplicationDirTest, IsTheRunningProgramsFolder) {
  // /proc/self/exe links to the running executable, and its parent folder plus '/' is the expected
  // result.
  std::string expected =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(expected, GetApplicationDir());
  EXPECT_EQ(expected, GetApplicationDir(""));
  EXPECT_EQ(expected, GetApplicationDir(nullptr));
  EXPECT_EQ(expected + "sub/x/", GetApplicationDir("sub/x"));
}

TEST(GetApplicationDirTest, CutsAnOverlongSubPath) {
  // A sub-path three times kMaxPath long must not produce a longer result.
  std::string subPath(3 * platform::kMaxPath, 's');
  std::string folder = GetApplicationDir(subPath.c_str());
  std::string expected = GetApplicationDir();
  ASSERT_EQ(platform::kMaxPath, folder.size());  // cut to the buffer, then ended with '/'
  EXPECT_EQ(expected, folder.substr(0, expected.size()));
  EXPECT_EQ('/', folder.back());
}

/*
 * Checks the folder and file helpers on a temporary root: DirectoryExists, FileCopy, FileDelete
 * and CreateDirectoryTree.
 */
#include "configdir/Lmutils_win.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/TestFolder.h"

class FolderRoutinesTest : public ::testing::Test {
 protected:
  TestFolder root_;
};

// A folder counts with or without a trailing '/'. A file, a missing path and the empty string do
// not.
TEST_F(FolderRoutinesTest, DirectoryExistsOnlyForFolders) {
  root_.Write("file", "");
  EXPECT_TRUE(DirectoryExists(root_.Path().c_str()));
  EXPECT_TRUE(DirectoryExists(root_.Dir().c_str()));
  EXPECT_FALSE(DirectoryExists(root_.Path("file").c_str()));
  EXPECT_FALSE(DirectoryExists(root_.Path("missing").c_str()));
  EXPECT_FALSE(DirectoryExists(""));
}

// The copy replaces an existing target, and a missing source gives false. A second delete finds
// nothing and gives false.
TEST_F(FolderRoutinesTest, FileCopyOverwritesAndFileDeleteRemoves) {
  root_.Write("source", "new");
  root_.Write("target", "old");
  EXPECT_TRUE(FileCopy(root_.Path("source"), root_.Path("target")));
  EXPECT_EQ("new", root_.Read("target"));
  EXPECT_FALSE(FileCopy(root_.Path("missing"), root_.Path("other")));
  EXPECT_TRUE(FileDelete(root_.Path("target")));
  EXPECT_FALSE(root_.Exists("target"));
  EXPECT_FALSE(FileDelete(root_.Path("target")));
}

TEST_F(FolderRoutinesTest, CreateDirectoryTreeCreatesEveryMissingFolder) {
  EXPECT_TRUE(CreateDirectoryTree(root_.Path("a/b/c")));
  EXPECT_TRUE(root_.IsDir("a/b/c"));
  EXPECT_TRUE(CreateDirectoryTree(root_.Dir("a/b/c")));  // already there
  // Runs of '/' between parts are tolerated.
  EXPECT_TRUE(CreateDirectoryTree(root_.Path() + "//d///e//"));
  EXPECT_TRUE(root_.IsDir("d/e"));
  EXPECT_TRUE(CreateDirectoryTree(root_.Path() + "/f\\g"));  // a backslash is part of a name
  EXPECT_TRUE(root_.IsDir("f\\g"));
}

// An empty path succeeds and creates nothing in the current folder.
TEST_F(FolderRoutinesTest, CreateDirectoryTreeOnAnEmptyPathCreatesNothing) {
  ScopedCurrentFolder inside(root_.Path());
  EXPECT_TRUE(CreateDirectoryTree(""));
  EXPECT_TRUE(std::filesystem::is_empty(root_.Path()));
}

TEST_F(FolderRoutinesTest, CreateDirectoryTreeStopsAtAPartItCannotCreate) {
  root_.Write("a/file", "");
  // Nothing is made beyond the plain file in the way.
  EXPECT_FALSE(CreateDirectoryTree(root_.Path("a/file/b/c")));
  EXPECT_FALSE(root_.Exists("a/file/b"));
  // Folders made before the failing part stay.
  root_.Write("x/y", "");
  // Parts are made in order, so x2/z exists before ".." leads back to the file x/y and the step to
  // w fails.
  EXPECT_FALSE(CreateDirectoryTree(root_.Path("x2/z/../../x/y/w")));
  EXPECT_TRUE(root_.IsDir("x2/z"));
}

TEST_F(FolderRoutinesTest, CreateDirectoryTreeWorksRelativeToTheCurrentFolder) {
  ScopedCurrentFolder inside(root_.Path());
  // A relative path with a trailing '/' is resolved against the current folder.
  EXPECT_TRUE(CreateDirectoryTree("rel/sub/"));
  EXPECT_TRUE(root_.IsDir("rel/sub"));
}

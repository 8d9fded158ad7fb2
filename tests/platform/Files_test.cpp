/*
 * Checks the platform file helpers against a fresh TestFolder: StatPath's kinds, one-level
 * CreateFolder, CopyFile, DeleteFile, ListFolder's pattern matching and IdentifyPath. List turns
 * the entries of a listing into names, with '/' added to folders, so whole listings compare as
 * vectors in the order returned.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TestFolder.h"

class FilesTest : public ::testing::Test {
 protected:
  // "name/" for folders, "name" for files, in listing order.
  std::vector<std::string> List(const std::string& pathAndPattern) {
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(pathAndPattern)) {
      names.push_back(entry.name + (entry.isDirectory ? "/" : ""));
    }
    return names;
  }

  TestFolder root_;
};

// The Dir form of a file's name is Missing, not File, and a character device such as /dev/null is
// Other.
TEST_F(FilesTest, StatPathTellsFilesFromFolders) {
  root_.Write("file", "x");
  EXPECT_EQ(platform::PathKind::File, platform::StatPath(root_.Path("file").c_str()));
  EXPECT_EQ(platform::PathKind::Directory, platform::StatPath(root_.Path().c_str()));
  EXPECT_EQ(platform::PathKind::Directory, platform::StatPath(root_.Dir().c_str()));
  EXPECT_EQ(platform::PathKind::Missing, platform::StatPath(root_.Path("missing").c_str()));
  EXPECT_EQ(platform::PathKind::Missing, platform::StatPath(root_.Dir("file").c_str()));
  EXPECT_EQ(platform::PathKind::Other, platform::StatPath("/dev/null"));
}

// An existing folder cannot be created again, and a folder under a missing parent is not made, so
// only one level is created.
TEST_F(FilesTest, CreateFolderMakesOneLevel) {
  EXPECT_TRUE(platform::CreateFolder(root_.Dir("a").c_str()));
  EXPECT_TRUE(root_.IsDir("a"));
  EXPECT_FALSE(platform::CreateFolder(root_.Path("a").c_str()));
  EXPECT_FALSE(platform::CreateFolder(root_.Path("x/y").c_str()));
}

// Bytes are copied as they are, zero, CR LF and 0xFF included, and the longer old target is cut to
// the new length.
TEST_F(FilesTest, CopyFileReplacesTheTarget) {
  std::string content("binary\0\r\n\xff", 10);
  root_.Write("source", content);
  root_.Write("target", "old and longer text");
  EXPECT_TRUE(platform::CopyFile(root_.Path("source").c_str(), root_.Path("target").c_str()));
  EXPECT_EQ(content, root_.Read("target"));
  EXPECT_TRUE(platform::CopyFile(root_.Path("source").c_str(), root_.Path("new").c_str()));
  EXPECT_EQ(content, root_.Read("new"));
}

// No failed copy leaves a target behind, and a source that is a folder fails too. Copying a file
// onto itself by another name returns false and leaves its content.
TEST_F(FilesTest, CopyFileFailsWithoutHarm) {
  root_.Write("source", "keep");
  EXPECT_FALSE(platform::CopyFile(root_.Path("missing").c_str(), root_.Path("t").c_str()));
  EXPECT_FALSE(root_.Exists("t"));
  EXPECT_FALSE(platform::CopyFile(root_.Path("source").c_str(), root_.Path("no/t").c_str()));
  EXPECT_FALSE(platform::CopyFile(root_.Path().c_str(), root_.Path("t").c_str()));
  EXPECT_FALSE(root_.Exists("t"));
  // The same file under two names must not be emptied by the copy.
  EXPECT_FALSE(platform::CopyFile(root_.Path("source").c_str(), root_.Path("./source").c_str()));
  EXPECT_EQ("keep", root_.Read("source"));
}

// Deleting a missing file or a folder returns false, and the folder stays.
TEST_F(FilesTest, DeleteFileRemovesFilesOnly) {
  root_.Write("file", "x");
  root_.MakeDir("folder");
  EXPECT_TRUE(platform::DeleteFile(root_.Path("file").c_str()));
  EXPECT_FALSE(root_.Exists("file"));
  EXPECT_FALSE(platform::DeleteFile(root_.Path("file").c_str()));
  EXPECT_FALSE(platform::DeleteFile(root_.Path("folder").c_str()));
  EXPECT_TRUE(root_.IsDir("folder"));
}

// Patterns match names in any case, and they match folders as well as files. '*.*' also lists .
// and .., and files inside Junk are not listed. The expected order sorts names without regard to
// case, so Junk comes after dir.txt.
TEST_F(FilesTest, ListFolderMatchesThePatternInAnyCase) {
  root_.Write("b.TXT", "");
  root_.Write("a.txt", "");
  root_.Write("c.ini", "");
  root_.Write("Junk/x.txt", "");
  root_.MakeDir("dir.txt");
  EXPECT_EQ((std::vector<std::string>{"a.txt", "b.TXT", "dir.txt/"}), List(root_.Path("*.txt")));
  EXPECT_EQ((std::vector<std::string>{"./", "../", "a.txt", "b.TXT", "c.ini", "dir.txt/", "Junk/"}),
            List(root_.Path("*.*")));
  EXPECT_EQ((std::vector<std::string>{"c.ini"}), List(root_.Path("C.INI")));
}

// A missing folder, or a file used as one, gives an empty listing rather than an error.
TEST_F(FilesTest, ListFolderIsEmptyWhenNothingMatchesOrTheFolderIsMissing) {
  root_.Write("a.txt", "");
  EXPECT_TRUE(List(root_.Path("*.ini")).empty());
  EXPECT_TRUE(List(root_.Path("missing/*.*")).empty());
  EXPECT_TRUE(List(root_.Path("a.txt/*.*")).empty());
}

// A link to a folder is listed as a folder, under the link's own name.
TEST_F(FilesTest, ListFolderSeesThroughLinksToFolders) {
  root_.MakeDir("real");
  std::filesystem::create_directory_symlink(root_.Path("real"), root_.Path("link"));
  EXPECT_EQ((std::vector<std::string>{"link/", "real/"}), List(root_.Path("*l*")));
}

// The link, given in its Dir form, identifies as the folder it points to, and a missing path
// cannot be identified.
TEST_F(FilesTest, IdentifyPathSeesOneFolderBehindALink) {
  root_.MakeDir("real");
  root_.MakeDir("other");
  std::filesystem::create_directory_symlink(root_.Path("real"), root_.Path("link"));
  platform::FileIdentity real, link, other;
  ASSERT_TRUE(platform::IdentifyPath(root_.Path("real").c_str(), &real));
  ASSERT_TRUE(platform::IdentifyPath(root_.Dir("link").c_str(), &link));
  ASSERT_TRUE(platform::IdentifyPath(root_.Path("other").c_str(), &other));
  EXPECT_EQ(real, link);
  EXPECT_NE(real, other);
  EXPECT_FALSE(platform::IdentifyPath(root_.Path("missing").c_str(), &other));
}

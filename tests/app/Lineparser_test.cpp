/*
 * Tests the scanner that collects the files matching a pattern below a folder, and the function
 * that takes a file's name from its path. Each scan test writes a tree into a fresh test folder,
 * scans it, and compares the found paths, cut to what follows the test root, with the expected
 * list in order. The expected lists show that a folder's own files come before its subfolders,
 * which are visited in name order.
 */
#include "app/Lineparser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestFolder.h"

namespace {

// The scanned paths below the root, in scan order.
std::vector<std::string> ScanBelow(const TestFolder& root, const std::string& folder) {
  LmConfigManager scanner;
  scanner.SetFilePattern("*.txt");
  scanner.SetFolder(folder);
  scanner.Scan();
  std::vector<std::string> found;
  for (int i = 0; i < scanner.Count(); ++i) {
    std::string path = scanner.Entry(i)->GetPath();
    // Cutting off the root's text keeps the expected paths the same wherever the test folder is
    // made.
    found.push_back(path.substr(root.Dir().size()));
  }
  return found;
}

}  // namespace

TEST(NameFromPathTest, KeepsTheNameBetweenFolderAndFirstDot) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"D:\\R\\a.b.txt", "a"}, {"D:\\R\\.x", ""},        {"D:\\my.d\\file", "file"},
      {"/r/a.b.txt", "a"},     {"/my.d/file", "file"},   {"/r/ua.txt", "ua"},
      {"plain", "plain"},      {"/r/", ""},              {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, NameFromPath(c.path)) << c.path;
}

TEST(LmConfigManagerTest, ScansFilesFirstThenEachSubFolderDepthFirst) {
  TestFolder root;
  // The expected list leaves out "c.log", the folders "Old", "Junk" and "Disabled" at any depth,
  // and the two "Old" folders below "sub". It keeps "old", "b.TXT", and "x.txt", which is scanned
  // as a folder.
  for (const char* file : {"a.txt", "b.TXT", "c.log", "x.txt/y.txt", "Old/o.txt", "old/l.txt",
                           "Junk/j.txt", "Disabled/d.txt", "sub/ua.txt", "sub/zz.txt",
                           "sub/deep/z.txt", "sub/deep/Old/o3.txt", "sub/Old/o2.txt",
                           "two/ua.txt"}) {
    root.Write(std::string("Rules/") + file, "x");
  }
  const std::vector<std::string> expected = {
      "Rules/a.txt",    "Rules/b.TXT",         "Rules/old/l.txt", "Rules/sub/ua.txt",
      "Rules/sub/zz.txt", "Rules/sub/deep/z.txt", "Rules/two/ua.txt", "Rules/x.txt/y.txt",
  };
  EXPECT_EQ(expected, ScanBelow(root, root.Dir("Rules")));
  // The folder given either way the test folder offers must give the same scan.
  EXPECT_EQ(expected, ScanBelow(root, root.Path("Rules")));
}

TEST(LmConfigManagerTest, EntriesCarryNameAndPathAndAScanReplacesThem) {
  TestFolder root;
  root.Write("Rules/sub/ua.txt", "1");
  root.Write("Rules/two/ua.txt", "2");
  LmConfigManager scanner;
  scanner.SetFilePattern("*.txt");
  scanner.SetFolder(root.Dir("Rules"));
  scanner.Scan();
  // The second scan replaces the first one's entries, so the count stays 2, not 4.
  scanner.Scan();
  ASSERT_EQ(2, scanner.Count());
  EXPECT_EQ("ua", scanner.Entry(0)->name);
  EXPECT_EQ(root.Path("Rules/sub/ua.txt"), scanner.Entry(0)->path);
  EXPECT_EQ(root.Path("Rules/two/ua.txt"), scanner.Entry(1)->GetPath());
  scanner.Clear();
  EXPECT_EQ(0, scanner.Count());
}

TEST(LmConfigManagerTest, AMissingFolderOrANonRecursiveScanStaysShallow) {
  TestFolder root;
  EXPECT_TRUE(ScanBelow(root, root.Dir("Rules")).empty());

  root.Write("Rules/a.txt", "x");
  root.Write("Rules/sub/b.txt", "x");
  LmConfigManager scanner;
  // With the last argument false, "sub/b.txt" is not reached.
  scanner.ScanFolder(root.Dir("Rules"), "*.txt", false);
  ASSERT_EQ(1, scanner.Count());
  EXPECT_EQ(root.Path("Rules/a.txt"), scanner.Entry(0)->GetPath());
}

TEST(LmConfigManagerTest, ListsEveryFileBeyondTheMenusLimit) {
  TestFolder root;
  // Four-digit numbers keep the name order equal to the number order, so the first and last
  // entries are known.
  for (int i = 0; i < 401; ++i) root.Write("Rules/r" + std::to_string(1000 + i) + ".txt", "");
  std::vector<std::string> found = ScanBelow(root, root.Dir("Rules"));
  ASSERT_EQ(401u, found.size());
  EXPECT_EQ("Rules/r1000.txt", found.front());
  EXPECT_EQ("Rules/r1400.txt", found.back());
}

TEST(LmConfigManagerTest, ALinkBackIntoTheTreeEndsTheScan) {
  TestFolder root;
  root.Write("Rules/a/r.txt", "x");
  root.Write("Rules/b/s.txt", "x");
  // The links back to "Rules" would repeat the tree without end, and no path through them appears
  // in the result.
  std::filesystem::create_directory_symlink(root.Path("Rules"), root.Path("Rules/a/up"));
  std::filesystem::create_directory_symlink(root.Path("Rules"), root.Path("Rules/b/up"));
  std::filesystem::create_directory_symlink(root.Path("Rules/b"), root.Path("Rules/a/tob"));
  // A link to a folder outside the current branch is followed like any folder.
  EXPECT_EQ((std::vector<std::string>{"Rules/a/r.txt", "Rules/a/tob/s.txt", "Rules/b/s.txt"}),
            ScanBelow(root, root.Dir("Rules")));
}

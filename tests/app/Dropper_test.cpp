/*
 * Tests TFileDropper in two fixtures. The first builds a file tree and calls Add directly, to
 * check how the option flags and the file mask turn one dropped name into the names reported
 * through OnDrop. It also checks the defaults and IsDirectory. The second sends platform-style
 * drags, through the FileDrops helpers, onto an editor that Loaded has made the DropSite, until
 * Uninitialize lets it go.
 */
#include "app/Dropper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include "tests/app/FileDrops.h"
#include "tests/app/TestApplication.h"
#include "tests/TestFolder.h"

namespace {

// A folder with files, a hidden file and folder, nested folders and a leaf folder without files:
//   d/a.log  d/B.log  d/notes.txt  d/.dot.log  d/.dotdir/x.log
//   d/empty/  d/sub/c.log  d/sub/deep/e.log
class DropperTreeTest : public ::testing::Test {
 protected:
  DropperTreeTest() {
    for (const char* file : {"d/a.log", "d/B.log", "d/notes.txt", "d/.dot.log", "d/.dotdir/x.log",
                             "d/sub/c.log", "d/sub/deep/e.log", "top.log"}) {
      root_.Write(file, "x\n");
    }
    // Only d/empty needs MakeDir, because no file lives in it; it is the one leaf folder without
    // files.
    root_.MakeDir("d/empty");
    dropper_.OnDrop = [this](QObject* sender, const std::string& name) {
      EXPECT_EQ(&dropper_, sender);
      // Strips the test folder's prefix, so "/…/d/a.log" reads "d/a.log"; expectations such as
      // "top.log" show that Dir() ends with the separator. A name outside the folder is kept
      // whole.
      reported_.push_back(name.rfind(root_.Dir(), 0) == 0 ? name.substr(root_.Dir().size()) : name);
    };
  }

  // The names reported for one dropped name, relative to the test folder.
  std::vector<std::string> Drop(const std::string& below) {
    // The fixture's dropper is reused across table rows, so each Drop returns only its own
    // reports.
    reported_.clear();
    dropper_.Add(root_.Path(below));
    return reported_;
  }

  TestFolder root_;
  TFileDropper dropper_;
  std::vector<std::string> reported_;
};

struct OptionCase {
  const char* label;
  bool allowDir, onlyDirs, onlyLeafs, recurseAll, recurseOne;
  const char* mask;
  const char* dropped;
  std::vector<std::string> expected;
};

TEST_F(DropperTreeTest, OptionTable) {
  using V = std::vector<std::string>;
  // Hidden names (.dot.log, .dotdir) never show up. a.log comes before B.log, so the order is not
  // plain byte order. A folder or a missing name gives nothing when AllowDir is false. Under
  // OnlyLeafs only folders without subfolders give their files. A dropped file passes even under
  // OnlyDirs.
  const OptionCase cases[] = {
      // label                 allow  dirs   leafs  all    one    mask     dropped
      {"window: a file", false, false, false, false, true, "", "top.log", V{"top.log"}},
      {"window: a folder", false, false, false, false, true, "", "d", V{}},
      {"window: a missing name", false, false, false, false, true, "", "gone.log", V{}},
      {"no recursion", true, false, false, false, false, "", "d", V{"d"}},
      {"one level, every file", true, false, false, false, true, "", "d",
       V{"d/a.log", "d/B.log", "d/notes.txt"}},
      {"one level, *.log", true, false, false, false, true, "*.log", "d", V{"d/a.log", "d/B.log"}},
      {"all levels, depth first", true, false, false, true, false, "*.log", "d",
       V{"d/a.log", "d/B.log", "d/sub/c.log", "d/sub/deep/e.log"}},
      {"all levels, leafs only", true, false, true, true, false, "*.log", "d",
       V{"d/sub/deep/e.log"}},
      {"one level, leafs only", true, false, true, false, true, "", "d", V{}},
      {"one level, leafs only, a leaf", true, false, true, false, true, "", "d/sub/deep",
       V{"d/sub/deep/e.log"}},
      {"folders, one level", true, true, false, false, true, "", "d", V{"d"}},
      {"folders, all levels", true, true, false, true, false, "", "d",
       V{"d", "d/empty", "d/sub", "d/sub/deep"}},
      {"leaf folders, all levels", true, true, true, true, false, "", "d",
       V{"d/empty", "d/sub/deep"}},
      {"leaf folders, a leaf dropped", true, true, true, true, false, "", "d/empty", V{"d/empty"}},
      {"folders only, a file dropped", true, true, false, false, false, "", "top.log",
       V{"top.log"}},
  };
  // Every flag and the mask are set on each row, so no row inherits the settings of the one
  // before.
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.label);
    dropper_.AllowDir = c.allowDir;
    dropper_.OnlyDirs = c.onlyDirs;
    dropper_.OnlyLeafs = c.onlyLeafs;
    dropper_.RecurseAllSubFolders = c.recurseAll;
    dropper_.RecurseOneSubFolder = c.recurseOne;
    dropper_.FileMaskText = c.mask;
    EXPECT_EQ(c.expected, Drop(c.dropped));
  }
}

TEST_F(DropperTreeTest, StartsWithTheComponentDefaults) {
  TFileDropper fresh;
  EXPECT_TRUE(fresh.AllowDir);
  EXPECT_FALSE(fresh.OnlyDirs || fresh.OnlyLeafs || fresh.RecurseAllSubFolders ||
               fresh.RecurseOneSubFolder);
  EXPECT_EQ(nullptr, fresh.DropSite);
  EXPECT_EQ("", fresh.FileMaskText);
  EXPECT_EQ(0, fresh.MultiDropIndex);
  EXPECT_EQ(0, fresh.MultiDropTotal);
}

TEST_F(DropperTreeTest, IsDirectoryCountsAnUnreadableNameAsAFolder) {
  EXPECT_TRUE(TFileDropper::IsDirectory(root_.Path("d")));
  EXPECT_FALSE(TFileDropper::IsDirectory(root_.Path("top.log")));
  // A missing name counts as a folder, which is why a missing name dropped with AllowDir false
  // reports nothing in the table.
  EXPECT_TRUE(TFileDropper::IsDirectory(root_.Path("gone.log")));
}

// Drags and drops as the platform delivers them, onto an editor like the window's file list.
class DropperDragTest : public ::testing::Test {
 protected:
  // The application must exist before the fixture makes its editors, and SetUpTestSuite runs
  // before any fixture is built.
  static void SetUpTestSuite() { TestApplication(); }

  DropperDragTest() {
    dropper_.DropSite = &files_;
    dropper_.AllowDir = false;
    dropper_.RecurseOneSubFolder = true;
    dropper_.OnDrop = [this](QObject*, const std::string& name) {
      reported_.push_back(name);
      // MultiDropIndex and MultiDropTotal are sampled at each report, so the position of each name
      // within its drag can be checked.
      positions_.push_back({dropper_.MultiDropIndex, dropper_.MultiDropTotal});
    };
    // Loaded comes after DropSite is set, because it hooks the dropper to that widget.
    dropper_.Loaded();
  }

  TestFolder root_;
  QPlainTextEdit files_;
  QPlainTextEdit script_;
  TFileDropper dropper_;
  std::vector<std::string> reported_;
  std::vector<std::pair<int, int>> positions_;
};

TEST_F(DropperDragTest, ReportsDroppedFilesInTheDragsOrder) {
  for (const char* name : {"c.log", "a.log", "b.log"}) root_.Write(name, "x\n");
  const std::vector<std::string> paths{root_.Path("c.log"), root_.Path("a.log"), root_.Path("b.log")};
  EXPECT_TRUE(DragAndDropFiles(files_, paths));
  EXPECT_EQ(paths, reported_);
  // The index counts from 0, and the total is the number of names in the drag, here 3.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}), positions_);
  EXPECT_EQ("", files_.toPlainText().toStdString());  // the editor never saw the drop
}

TEST_F(DropperDragTest, NamesAreBytes) {
  // Byte 0xE9 alone is not UTF-8; the name must survive the percent-encoded file URL unchanged.
  root_.Write("log dir \xe9/caf\xe9.log", "x\n");
  const std::string path = root_.Path("log dir \xe9/caf\xe9.log");
  EXPECT_TRUE(DragAndDropFiles(files_, {path}));
  EXPECT_EQ(std::vector<std::string>{path}, reported_);
}

TEST_F(DropperDragTest, IgnoresFoldersAmongFilesAndKeepsDuplicates) {
  root_.Write("logs/in.log", "x\n");
  root_.Write("one.log", "x\n");
  const std::string one = root_.Path("one.log");
  EXPECT_TRUE(DragAndDropFiles(files_, {one, root_.Path("logs"), one}));
  // The folder is skipped because AllowDir is false, while both copies of one.log are reported.
  EXPECT_EQ((std::vector<std::string>{one, one}), reported_);
  // The skipped folder still counts in the total, and the index ends at 2, the folder-free last
  // position.
  EXPECT_EQ(3, dropper_.MultiDropTotal);
  EXPECT_EQ(2, dropper_.MultiDropIndex);
}

TEST_F(DropperDragTest, CutsLongNamesAt255Bytes) {
  const std::string below = std::string(200, 'a') + "/" + std::string(120, 'b') + ".log";
  root_.Write(below, "x\n");
  const std::string path = root_.Path(below);
  ASSERT_GE(path.size(), 300u);
  dropper_.AllowDir = true;           // the cut name names nothing, which counts as a folder
  dropper_.RecurseOneSubFolder = false;
  EXPECT_TRUE(DragAndDropFiles(files_, {path}));
  // Only the first 255 bytes of the path are reported.
  EXPECT_EQ((std::vector<std::string>{path.substr(0, 255)}), reported_);
}

TEST_F(DropperDragTest, TakesNoOtherDragsAndNoOtherWidget) {
  root_.Write("a.log", "x\n");
  QMimeData text;
  text.setText("some text");
  DragAndDrop(files_, text);
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/access.log")});
  DragAndDrop(files_, remote);  // the editor's own business
  // script_ has no dropper, so a file drag onto it reports nothing.
  DragAndDropFiles(script_, {root_.Path("a.log")});
  EXPECT_TRUE(reported_.empty());
}

TEST_F(DropperDragTest, UninitializeGivesTheDropSiteBack) {
  root_.Write("a.log", "x\n");
  dropper_.Uninitialize();
  EXPECT_EQ(nullptr, dropper_.DropSite);
  // Once DropSite is null, drags onto the former site are no longer taken.
  DragAndDropFiles(files_, {root_.Path("a.log")});
  EXPECT_TRUE(reported_.empty());
  // A second Uninitialize, as the destructor will make, finds nothing to undo.
  dropper_.Uninitialize();
}

TEST_F(DropperDragTest, SurvivesItsDropSite) {
  auto* site = new QPlainTextEdit;
  TFileDropper dropper;
  dropper.DropSite = site;
  dropper.Loaded();
  // The site is deleted while the dropper still points at it.
  delete site;
  dropper.Uninitialize();  // must not touch the gone widget
  EXPECT_EQ(nullptr, dropper.DropSite);
}

}  // namespace

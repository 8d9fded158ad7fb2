/*
 * Checks the recent-files list. Add makes a path absolute and puts it first, replacing an entry
 * that differs only in case and dropping the oldest entry beyond the limit; Append and SetItems
 * keep their order and stop at the limit. Caption numbers entries 1 to 9 and then A to Z as
 * accelerators. Once ShowIn ties the list to a menu, the items appear as actions ahead of the
 * given end action, and triggering one moves its path to the front before OnClick runs.
 */
#include "app/TBXMRUList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "tests/app/TestApplication.h"

namespace {

using Items = std::vector<std::string>;

// Eleven adds go into a list of ten, so "/p/1.bsq", the oldest, is the one dropped and "/p/2.bsq"
// ends up last.
TEST(TBXMRUListTest, AddPutsNewestFirstAndDropsTheOldest) {
  TTBXMRUList list(10);
  for (int i = 1; i <= 11; ++i) list.Add("/p/" + std::to_string(i) + ".bsq");
  ASSERT_EQ(list.Items().size(), 10u);
  EXPECT_EQ(list.Items().front(), "/p/11.bsq");
  EXPECT_EQ(list.Items().back(), "/p/2.bsq");
}

// The match ignores case, but the stored text is the one just added: "Project" becomes "PROJECT"
// at the front, and the other entries keep their order.
TEST(TBXMRUListTest, TheSameFileInAnotherCaseMovesUpWithTheNewText) {
  TTBXMRUList list(10);
  list.SetItems({"/p/a.bsq", "/p/Project.bsq", "/p/b.bsq"});
  list.Add("/p/PROJECT.bsq");
  EXPECT_EQ(list.Items(), (Items{"/p/PROJECT.bsq", "/p/a.bsq", "/p/b.bsq"}));
}

// The "sub/.." is folded away, and the relative name is joined to the current folder; the later
// add sits at index 0.
TEST(TBXMRUListTest, PathsAreMadeAbsolute) {
  TTBXMRUList list(10);
  list.Add("/p/sub/../x.bsq");
  list.Add("rel.bsq");
  EXPECT_EQ(list.Items()[1], "/p/x.bsq");
  EXPECT_EQ(list.Items()[0], std::filesystem::current_path().string() + "/rel.bsq");
}

// Append adds at the end and ignores paths once two are held; SetItems likewise keeps only the
// first two.
TEST(TBXMRUListTest, AppendKeepsOrderAndStopsAtMaxItems) {
  TTBXMRUList list(2);
  for (const char* path : {"/r/a.txt", "/r/b.txt", "/r/c.txt"}) list.Append(path);
  EXPECT_EQ(list.Items(), (Items{"/r/a.txt", "/r/b.txt"}));
  list.SetItems({"1", "2", "3"});
  EXPECT_EQ(list.Items(), (Items{"1", "2"}));
}

// Index 0 gets "&1", 8 gets "&9", 9 gets "&A" and 34 gets "&Z", while 35 gets no prefix. Only the
// file name is shown, and each literal '&' is doubled so that it is not read as an accelerator.
TEST(TBXMRUListTest, Captions) {
  const struct {
    int index;
    const char* path;
    const char* caption;
  } cases[] = {
      {0, "/p/first.bsq", "&1 first.bsq"}, {8, "/p/ninth.bsq", "&9 ninth.bsq"},
      {9, "/p/tenth.bsq", "&A tenth.bsq"}, {34, "/p/z.bsq", "&Z z.bsq"},
      {35, "/p/none.txt", "none.txt"},     {1, "/a&b/R&D & more.bsq", "&2 R&&D && more.bsq"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTBXMRUList::Caption(c.index, c.path), c.caption);
}

TEST(TBXMRUListTest, ChoosingACommandMovesItUpThenCallsTheHandler) {
  TestApplication();
  QMenu menu;
  QAction* end = menu.addSeparator();
  TTBXMRUList list(10);
  // ShowIn comes before SetItems, so later changes to the list rebuild the menu: three items end
  // up ahead of the separator.
  list.ShowIn(&menu, end);
  list.SetItems({"/p/a.bsq", "/p/b.bsq", "/p/c.bsq"});
  ASSERT_EQ(menu.actions().size(), 4);
  EXPECT_EQ(menu.actions()[1]->text().toStdString(), "&2 b.bsq");
  EXPECT_EQ(menu.actions()[3], end);
  Items seen;
  list.OnClick = [&](const std::string& path) {
    seen.push_back(path);
    // The chosen path is already first inside the handler, which shows the move happens before
    // OnClick.
    EXPECT_EQ(list.Items().front(), path);
  };
  list.Commands()[2]->trigger();
  // Runs anything the trigger posted to the event queue before the checks below.
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (Items{"/p/c.bsq"}));
  EXPECT_EQ(list.Items(), (Items{"/p/c.bsq", "/p/a.bsq", "/p/b.bsq"}));
  // The captions are renumbered after the move.
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), "&1 c.bsq");
}

}  // namespace

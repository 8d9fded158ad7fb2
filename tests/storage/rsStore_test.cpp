/*
 * Exercises the section-and-key store end to end: how sections and keys are ordered and matched by
 * name, how path-qualified key names reach other sections, and how Load hands the store to a
 * back-end. A scripted back-end writes a chosen number of keys, reports progress through
 * OnProgress and can throw partway. The last test checks that the storage/data link is dropped
 * when either object is destroyed first.
 */
#include "storage/rsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/rsSysUtils.h"

namespace {

// Lists the full section names in index order, so one comparison checks the whole ordering.
std::vector<std::string> SectionOrder(const TrsStorage& store) {
  std::vector<std::string> names;
  for (int i = 0; i < store.SectionCount(); ++i) names.push_back(store.SectionFullName(i));
  return names;
}

// The range from KeyFindRange is half-open. A section without keys makes it return false, which
// gives an empty list here.
std::vector<std::string> KeyNames(const TrsStorage& store, int section) {
  std::vector<std::string> names;
  int first = 0, end = 0;
  if (!store.KeyFindRange(section, first, end)) return names;
  for (int i = first; i < end; ++i) names.push_back(store.GetKeyItem(i).Name);
  return names;
}

TEST(StoreTest, SectionsByParentCreationThenName) {
  TrsStorage store;
  store.SetRootSection("Zeta");
  store.SetRootSection("alpha");
  store.SetRootSection("alpha\\b");
  store.SetRootSection("Zeta/a");
  store.SetRootSection("beta");
  // Root-level sections sort by name with case folded (alpha, beta, Zeta). Children follow,
  // grouped by their parent's creation order: Zeta was created first, so Zeta\a comes before
  // alpha\b.
  EXPECT_EQ(SectionOrder(store),
            (std::vector<std::string>{"alpha", "beta", "Zeta", "Zeta\\a", "alpha\\b"}));
  EXPECT_EQ(store.SectionFullName(-1), "");
  EXPECT_EQ(store.GetSectionItem(0).Number, 2);  // alpha, created second
  // Index 4 is alpha\b, and its parent alpha carries creation number 2.
  EXPECT_EQ(store.GetSectionItem(4).ParentNumber, 2);

  // One name under the comparison: the first form stays; separators at the ends and doubled
  // ones add nothing.
  store.SetRootSection("/ALPHA//B\\");
  EXPECT_EQ(store.RootSection(), store.FindSection("alpha/b"));
  EXPECT_EQ(store.SectionCount(), 5);
  EXPECT_EQ(store.FindSection("alpha\\c"), -1);
  // An empty name gives 0, the value that the key tests below pass as the root section.
  EXPECT_EQ(store.FindSection(""), 0);
}

TEST(StoreTest, KeysByNameKeepTheirFirstFormAndTakeTheLatestValue) {
  TrsStorage store;
  store.SetRootSection("S");
  const int s = store.RootSection();
  store.WriteInteger("b", 1);
  store.WriteInteger("A", 2);
  store.WriteInteger("_x", 3);
  store.WriteText("9", "nine");
  store.WriteText("B", "later");
  // Digits sort first, then letters with case folded, then "_". "B" matched the existing "b", so
  // no fifth key was added.
  EXPECT_EQ(KeyNames(store, s), (std::vector<std::string>{"9", "A", "b", "_x"}));
  // The later WriteText replaced both the value and the type of "b".
  EXPECT_EQ(store.GetKeyType("b"), ktString);
  EXPECT_EQ(*store.FindValue("B"), TrsValue(std::string("later")));
  EXPECT_EQ(store.GetKeyType("missing"), -1);

  int first = 0, end = 0;
  EXPECT_FALSE(store.KeyFindRange(0, first, end));  // the root has none
}

TEST(StoreTest, KeyNamesWithAPathNameOtherSections) {
  TrsStorage store;
  store.SetRootSection("S");
  store.WriteInteger("sub\\k", 1);   // below the current section
  store.WriteInteger("/top/k", 2);   // from the root
  store.WriteInteger("\\k", 3);      // the root itself
  EXPECT_EQ(SectionOrder(store), (std::vector<std::string>{"S", "top", "S\\sub"}));
  // A key name with a path creates the sections it names but leaves the current section unchanged.
  EXPECT_EQ(store.RootSection(), store.FindSection("S"));
  EXPECT_EQ(*store.FindValue("sub/k"), TrsValue(int32_t{1}));
  EXPECT_EQ(*store.FindValue("\\top\\k"), TrsValue(int32_t{2}));
  // The key written as "\\k" lives in the root, which is section 0.
  EXPECT_NE(store.FindKey(0, "k"), nullptr);
  // Looking up a key in a section that does not exist gives null and creates nothing.
  EXPECT_EQ(store.FindValue("nowhere\\k"), nullptr);
}

// A back-end that adds what it is told and can fail halfway.
class ScriptedData : public TrsStorageData {
 public:
  // When set, InternalLoad throws only after all keys are written, so the test can see what a
  // failed load leaves behind.
  bool fail = false;
  int keys = 0;
  std::vector<int> reported;

  ScriptedData() {
    OnProgress = [this](TrsStorageData&, int percent) { reported.push_back(percent); };
  }

 protected:
  // progressTotal is set before the first DoProgress so that the count of 0 is reported as 0
  // percent.
  void InternalLoad() override {
    progressTotal = keys;
    DoProgress();
    Storage()->SetRootSection("Loaded");
    for (int i = 0; i < keys; ++i) {
      const std::string number = std::to_string(i);
      Storage()->WriteInteger("k" + number, i);
      ++progressCount;
      DoProgress();
    }
    if (fail) throw ErsStorageError("Stream read error");
  }
};

TEST(StoreTest, LoadEmptiesTheStoreAndSetsTheRootBackEvenWhenItRaises) {
  TrsStorage store;
  ScriptedData data;
  store.SetData(&data);
  store.SetRootSection("Old");
  store.WriteInteger("old", 1);

  data.keys = 3;
  data.fail = true;
  // Load first empties the store: the "Old" section and its key are gone before InternalLoad
  // writes anything.
  EXPECT_THROW(store.Load(), ErsStorageError);
  EXPECT_EQ(store.RootSection(), 0);
  EXPECT_EQ(SectionOrder(store), (std::vector<std::string>{"Loaded"}));
  EXPECT_EQ(store.GetSectionItem(0).Number, 1);  // the creation counter started again
  EXPECT_EQ(store.KeyCount(), 3);
  // Counts 0 to 3 of 3 give whole percentages with the fraction dropped: 1/3 gives 33, 2/3 gives
  // 66.
  EXPECT_EQ(data.reported, (std::vector<int>{0, 33, 66, 100}));

  data.reported.clear();
  data.keys = 0;
  data.fail = false;
  store.Load();
  EXPECT_EQ(store.KeyCount(), 0);
  EXPECT_TRUE(data.reported.empty());  // no total, no report
}

// 300 keys make 301 DoProgress calls, but a percentage is reported only when it rises. Counts 0 to
// 2 all give 0 percent, and 3 gives 1, so each value from 0 to 100 appears once.
TEST(StoreTest, ProgressReportsOnlyAGrowingPercentage) {
  TrsStorage store;
  ScriptedData data;
  store.SetData(&data);
  data.keys = 300;
  store.Load();
  ASSERT_EQ(data.reported.size(), 101u);
  for (size_t i = 0; i < data.reported.size(); ++i) EXPECT_EQ(data.reported[i], int(i));
}

TEST(StoreTest, LinksEndWithEitherSide) {
  TrsStorage store;
  {
    ScriptedData data;
    store.SetData(&data);
    EXPECT_EQ(data.Storage(), &store);
  }
  // Destroying the back-end cleared the store's pointer to it.
  EXPECT_EQ(store.Data(), nullptr);
  store.Load();  // no back-end: only empties
  ScriptedData data;
  {
    TrsStorage other;
    other.SetData(&data);
  }
  // Destroying the store likewise cleared the back-end's pointer.
  EXPECT_EQ(data.Storage(), nullptr);
}

}  // namespace

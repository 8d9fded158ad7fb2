/*
 * Checks that a property saver moves a window's settings between plain members and one section of
 * an INI store, with the store's text kept in a string instead of a file. The fixture connects the
 * saver to a store, and each test calls Save (the saver writes values into the store, then the
 * store writes its text) or Load (the reverse order). Tests compare the exact saved text, how
 * missing or malformed keys are handled on load, whether unknown content survives a round trip,
 * and the list-to-text conversion.
 */
#include "storage/rsPropSaver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "storage/rsIniData.h"
#include "storage/rsSysUtils.h"

namespace {

using std::string_literals::operator""s;
using List = std::vector<std::string>;

// The main window's settings as plain members, kept by a saver over a store whose text goes
// to and from `file`.
class PropSaverTest : public ::testing::Test {
 protected:
  // The stream handlers replace the disk: a load fills the image from `file`, a save copies the
  // image's text back, and setting doStandard to false skips the store's own file handling.
  void SetUp() override {
    store.SetData(&ini);
    ini.OnLoadFromStream = [this](TrsStreamData&, TrsMemoryStream& image, bool& doStandard) {
      image.Write(file.data(), file.size());
      doStandard = false;
    };
    ini.OnSaveToStream = [this](TrsStreamData&, TrsMemoryStream& image, bool& doStandard) {
      file = image.Text();
      doStandard = false;
    };
    saver.Storage = &store;
    saver.Section = "FilterConfigForm.rsPropSaverMain";
    saver.AddInteger("acSplitterPanelMain.SplitterPos", [this] { return splitter; },
                     [this](int32_t v) { splitter = v; });
    saver.AddText("OpenDialogProject.InitialDir", [this] { return openDir; },
                  [this](const std::string& v) { openDir = v; });
    saver.AddStringList("TBXMRUListProjects.Items", [this] { return recent; },
                        [this](const List& v) { recent = v; });
  }
  // Only tests that call this give the saver a placement; placementSets counts setter calls, so a
  // load that skips the placement shows up as zero.
  void KeepPlacement() {
    saver.PlacementGetter = [this] { return placement; };
    saver.PlacementSetter = [this](const std::string& v) {
      placement = v;
      ++placementSets;
    };
  }
  // The saver must put its values into the store before the store writes its text, or the text
  // would hold the previous values.
  void Save() {
    saver.SaveValues();
    store.Save();
  }
  // The store must read its text before the saver takes values from it.
  void Load() {
    store.Load();
    saver.LoadValues();
  }

  TrsStorage store;
  TrsIniData ini;
  TrsPropSaver saver;
  std::string file;
  int32_t splitter = 152;
  std::string openDir;
  List recent;
  // An empty optional means the window has no placement to give.
  std::optional<std::string> placement = "0,1,-1,-1,-1,-1,10,20,810,620";
  int placementSets = 0;
};

TEST_F(PropSaverTest, SavesEveryPropertyThenThePlacementInTheStoresOrder) {
  recent = {"/p/a.bsq", "/p/b.bsq"};
  KeepPlacement();
  Save();
  // Keys come out sorted without regard to case ('a' < 'F' < 'O' < 'T'), an empty text is written
  // as nothing after '=', and each list item ends in an escaped CRLF.
  EXPECT_EQ(file,
            "[FilterConfigForm.rsPropSaverMain]\r\n"
            "acSplitterPanelMain.SplitterPos=152\r\n"
            "FormPlacement=\"0,1,-1,-1,-1,-1,10,20,810,620\"\r\n"
            "OpenDialogProject.InitialDir=\r\n"
            "TBXMRUListProjects.Items=text:\"/p/a.bsq$0D$0A/p/b.bsq$0D$0A\"\r\n\r\n");
  EXPECT_EQ(store.RootSection(), 0);
}

TEST_F(PropSaverTest, LoadsExistingKeysAndLeavesTheOthers) {
  KeepPlacement();
  file = "[FilterConfigForm.rsPropSaverMain]\r\n"
         "acSplitterPanelMain.SplitterPos=300\r\n"
         "TBXMRUListProjects.Items=text:\"x$0D$0A$0D$0Ay\"\r\n";
  openDir = "/keep";
  Load();
  EXPECT_EQ(splitter, 300);
  EXPECT_EQ(openDir, "/keep");
  // The two breaks in the middle give an empty second item, and "y" counts as an item even though
  // no break follows it.
  EXPECT_EQ(recent, (List{"x", "", "y"}));
  EXPECT_EQ(placementSets, 0);  // no "FormPlacement" key

  file = "[FilterConfigForm.rsPropSaverMain]\r\n"
         "acSplitterPanelMain.SplitterPos=\"wide\"\r\n"  // not an integer: ignored
         "OpenDialogProject.InitialDir=2024\r\n"         // an integer's digits fit a text
         "FormPlacement=\"1,2\"\r\n";
  Load();
  EXPECT_EQ(splitter, 300);
  EXPECT_EQ(openDir, "2024");
  EXPECT_EQ(placement, "1,2");
  EXPECT_EQ(placementSets, 1);

  // A key with the right name under another section is not read, so splitter keeps 300.
  file = "[Other]\r\nacSplitterPanelMain.SplitterPos=1\r\n";
  Load();
  EXPECT_EQ(splitter, 300);
}

TEST_F(PropSaverTest, UnknownSectionsAndKeysComeBackUnchanged) {
  KeepPlacement();
  // The text includes a root section, typed values, an unread key in the saver's own section and a
  // nested section, and a load followed by a save must reproduce every byte.
  file = "[]\r\nrootKey=1\r\n\r\n"
         "[Alien]\r\nb=hex:0A,0B\r\nt=text:\"a$09\"\r\n\r\n"
         "[FilterConfigForm.rsPropSaverMain]\r\n"
         "acSplitterPanelMain.SplitterPos=152\r\n"
         "extra=int64:7\r\n"
         "FormPlacement=\"0,1,-1,-1,-1,-1,10,20,810,620\"\r\n"
         "OpenDialogProject.InitialDir=\"/d\"\r\n"
         "TBXMRUListProjects.Items=text:\"/p/a.bsq$0D$0A\"\r\n\r\n"
         "[Alien\\Child]\r\nx=point:1,2\r\n\r\n";
  const std::string before = file;
  Load();
  Save();
  EXPECT_EQ(file, before);
}

// A window that has no placement to give (it was never placed on the screen) must not replace
// the one a start before it saved, nor write one of its own.
TEST_F(PropSaverTest, NoPlacementLeavesTheKeyAsItWas) {
  KeepPlacement();
  for (const std::string& held : {"FormPlacement=\"0,1,-1,-1,-1,-1,30,40,630,560\"\r\n"s,
                                  "FormPlacement=\"1,2\"\r\n"s, ""s}) {
    SCOPED_TRACE(held);
    file = "[FilterConfigForm.rsPropSaverMain]\r\n" + held;
    Load();
    // The placement is cleared after Load, so only the save sees a window without one.
    placement.reset();
    Save();
    // The loaded placement line, or its absence, stays where it was, and the empty list is written
    // as a bare key.
    EXPECT_EQ(file,
              "[FilterConfigForm.rsPropSaverMain]\r\n"
              "acSplitterPanelMain.SplitterPos=152\r\n" +
                  held +
                  "OpenDialogProject.InitialDir=\r\n"
                  "TBXMRUListProjects.Items=\r\n\r\n");
  }
}

TEST(PropSaverListTest, ListTextAndBack) {
  EXPECT_EQ(TrsPropSaver::ListToText({}), "");
  EXPECT_EQ(TrsPropSaver::ListToText({"a", ""}), "a\r\n\r\n");
  struct Case { std::string text; List list; } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(TrsPropSaver::TextToList(c.text), c.list) << c.text;
}

}  // namespace

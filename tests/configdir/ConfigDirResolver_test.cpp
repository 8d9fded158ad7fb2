/*
 * Exercises FindConfigDir, which picks the settings folder for the program folder "prog" and
 * returns whether it is writable, also reporting the chosen folder and whether the setup is
 * portable. A ConfigDir.ini beside the program may set PORTABLE and CONFIGDIR, and
 * ConfigDir_Default.ini is read in its place when it is absent. Without either setting, the vendor
 * and program sub-folder under the user's documents is used. The fixture gives each test a
 * temporary root, a fake user, the root as the current folder, and APPDATA and BRISQUEL_CFG unset.
 * IsDirWritable and ReadConfigDirSetting are checked on their own at the end.
 */
#include "configdir/Lmutils_win.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/TestFolder.h"

class ConfigDirResolverTest : public ::testing::Test {
 protected:
  struct Outcome {
    bool writable;
    std::string dir;
    bool portable;
  };

  void SetUp() override { root_.MakeDir("prog"); }

  Outcome Resolve(bool createIfMissing = true) {
    // The out-values start as "stale" and true, so every test also proves that FindConfigDir
    // overwrites both.
    Outcome outcome{false, "stale", true};
    outcome.writable = FindConfigDir(root_.Path("prog"), outcome.dir, createIfMissing, "Brisquel",
                                     "Tarnwick/Brisquel", outcome.portable);
    return outcome;
  }
  void Redirect(const std::string& content) { root_.Write("prog/ConfigDir.ini", content); }
  std::string Base() const { return root_.Dir("prog"); }
  // The expected default folder, ending in '/'.
  std::string Documents() const { return user_.Documents() + "/Tarnwick/Brisquel/"; }
  std::string Abs(const std::string& below) const { return root_.Path(below); }

  TestFolder root_;
  TestUser user_{root_};
  ScopedCurrentFolder current_{root_.Path()};
  ScopedEnv appData_{"APPDATA", nullptr};
  ScopedEnv redirectVariable_{"BRISQUEL_CFG", nullptr};
};

TEST_F(ConfigDirResolverTest, WithoutRedirectFileTheDocumentsFolderIsCreated) {
  Outcome outcome = Resolve();
  EXPECT_TRUE(outcome.writable);
  EXPECT_EQ(Documents(), outcome.dir);
  EXPECT_FALSE(outcome.portable);
  EXPECT_TRUE(DirectoryExists(outcome.dir.c_str()));
}

// The key is matched case-sensitively after trimming, and only the first PORTABLE line counts. A
// PORTABLE key turns portable on unless its value is exactly "false" or "FALSE"; this holds even
// with no '=' at all or with the value in quotes. A lower-case key or a line starting with "//"
// leaves portable off.
TEST_F(ConfigDirResolverTest, PortableIsOnUnlessTheValueIsExactlyFalse) {
  struct Case {
    const char* content;
    bool portable;
  } cases[] = {
      {"PORTABLE=false\n", false},   {"PORTABLE=FALSE\n", false},  {"PORTABLE=False\n", true},
      {"PORTABLE=0\n", true},        {"PORTABLE=\n", true},        {"PORTABLE\n", true},
      {" PORTABLE = no \r\n", true}, {"portable=1\n", false},      {"//PORTABLE=1\n", false},
      {"PORTABLE=\"false\"\n", true}, {"PORTABLE=false\nPORTABLE=1\n", false},
  };
  for (const Case& c : cases) {
    Redirect(c.content);
    Outcome outcome = Resolve();
    EXPECT_EQ(c.portable, outcome.portable) << c.content;
    // A portable result uses the program folder itself; otherwise the folder under the documents
    // is used.
    EXPECT_EQ(c.portable ? Base() : Documents(), outcome.dir) << c.content;
    EXPECT_TRUE(outcome.writable) << c.content;
  }
}

// Each CONFIGDIR value is expanded and ends with '/'. ".", "./sub" and ".\sub" are relative to the
// program folder. An empty value falls back to the documents, or to the program folder when
// PORTABLE is set. Quotes are kept as part of the name. Unlike a line starting with "//", a line
// whose key follows a 2022-character run of other text still yields its value.
TEST_F(ConfigDirResolverTest, ConfigDirFormsChooseTheirFolder) {
  redirectVariable_.Set(Abs("MyBrisquel").c_str());
  struct Case {
    std::string content;
    std::string dir;
  } cases[] = {
      {"CONFIGDIR=.\n", Base()},
      {"CONFIGDIR=./sub\n", Base() + "sub/"},
      {"CONFIGDIR=.\\sub\n", Base() + "sub/"},
      {"CONFIGDIR=%EXEDIR%sub\n", Base() + "sub/"},
      {"CONFIGDIR=%EXEDIR%\n", Base()},
      {"CONFIGDIR=%APPDATA%\n", user_.ConfigHome() + "/Tarnwick/Brisquel/"},
      {"CONFIGDIR=%APPDATA%/x\n", user_.ConfigHome() + "/x/"},
      {"CONFIGDIR = %MYDOCUMENTS%\n", Documents()},
      // A placeholder whose folder already carries the program's name gets no sub-folder.
      {"CONFIGDIR=%BRISQUEL_CFG%\n", Abs("MyBrisquel/")},
      {"CONFIGDIR=" + Abs("abs") + "\n", Abs("abs/")},
      {"CONFIGDIR=" + Abs("slash") + "/\n", Abs("slash/")},
      {"CONFIGDIR=\n", Documents()},
      {"PORTABLE=1\nCONFIGDIR=\n", Base()},
      {"CONFIGDIR=\"quoted\"\n", "\"quoted\"/"},
      {"CONFIGDIR=" + Abs("x//y") + "\n", Abs("x//y/")},
      {"CONFIGDIR=" + Abs("first") + "\nCONFIGDIR=" + Abs("second") + "\n", Abs("first/")},
      {"PORTABLE=false\r\nCONFIGDIR=" + Abs("crlf") + "\r\n", Abs("crlf/")},
      {"PORTABLE=false\nCONFIGDIR=" + Abs("no-break"), Abs("no-break/")},
      {"CONFIGDIR=" + Abs("caf\xe9") + "\n", Abs("caf\xe9/")},
      {"configdir=" + Abs("lower") + "\n", Documents()},
      {"//CONFIGDIR=" + Abs("comment") + "\n", Documents()},
      {std::string(2022, 'X') + "CONFIGDIR=" + Abs("piece") + "\n", Abs("piece/")},
  };
  // Resolve asks for creation, so each chosen folder must exist afterwards.
  for (const Case& c : cases) {
    Redirect(c.content);
    Outcome outcome = Resolve();
    EXPECT_EQ(c.dir, outcome.dir) << c.content;
    EXPECT_TRUE(outcome.writable) << c.content;
    EXPECT_TRUE(DirectoryExists(outcome.dir.c_str())) << c.content;
  }
  // The quoted value counts as relative, so a folder whose name includes the quotes is made in the
  // current folder, the root.
  EXPECT_TRUE(root_.IsDir("\"quoted\""));
  // Only the first CONFIGDIR line counts, so the second folder is never created.
  EXPECT_FALSE(root_.Exists("second"));
}

TEST_F(ConfigDirResolverTest, PlaceholderFolderWithoutTheProgramsNameGetsTheSubFolder) {
  redirectVariable_.Set(Abs("shared").c_str());
  Redirect("CONFIGDIR=%BRISQUEL_CFG%\n");
  // "shared" does not carry the program's name, so the vendor and program sub-folder is added
  // below it.
  EXPECT_EQ(Abs("shared/Tarnwick/Brisquel/"), Resolve().dir);
}

// ConfigDir_Default.ini is read only while ConfigDir.ini is missing. A ConfigDir.ini without
// CONFIGDIR does not fall through to it.
TEST_F(ConfigDirResolverTest, TheDefaultRedirectFileIsReadOnlyWithoutConfigDirIni) {
  root_.Write("prog/ConfigDir_Default.ini", "CONFIGDIR=" + Abs("default") + "\n");
  EXPECT_EQ(Abs("default/"), Resolve().dir);
  Redirect("OTHER=1\n");
  EXPECT_EQ(Documents(), Resolve().dir);
}

// A folder cannot be made below a plain file, so the result falls back to the documents default
// and reports not writable.
TEST_F(ConfigDirResolverTest, AFolderThatCannotBeCreatedFallsBackToTheDefault) {
  root_.Write("file", "");
  Redirect("CONFIGDIR=" + Abs("file/sub") + "\n");
  Outcome outcome = Resolve();
  EXPECT_EQ(Documents(), outcome.dir);
  EXPECT_FALSE(outcome.writable);
  EXPECT_FALSE(DirectoryExists(Documents().c_str()));  // the default is not created then

  // Once the default folder exists, the same redirect gives a writable result.
  root_.MakeDir("home/Docs/Tarnwick/Brisquel");
  outcome = Resolve();
  EXPECT_EQ(Documents(), outcome.dir);
  EXPECT_TRUE(outcome.writable);
}

TEST_F(ConfigDirResolverTest, AFolderThatCannotBeWrittenFallsBackToDocuments) {
  // /proc exists but takes no new file. The fallback keeps portable true even though the folder is
  // the documents one.
  Redirect("PORTABLE=1\nCONFIGDIR=/proc\n");
  Outcome outcome = Resolve();
  EXPECT_EQ(Documents(), outcome.dir);
  EXPECT_FALSE(outcome.writable);
  EXPECT_TRUE(outcome.portable);
  EXPECT_FALSE(DirectoryExists(Documents().c_str()));

  root_.MakeDir("home/Docs/Tarnwick/Brisquel");
  outcome = Resolve();
  EXPECT_EQ(Documents(), outcome.dir);
  EXPECT_TRUE(outcome.writable);
}

TEST_F(ConfigDirResolverTest, NothingIsCreatedWhenNotAsked) {
  // With createIfMissing false, the default folder is not made and is therefore reported as not
  // writable.
  Outcome outcome = Resolve(false);
  EXPECT_EQ(Documents(), outcome.dir);
  EXPECT_FALSE(outcome.writable);
  EXPECT_FALSE(root_.Exists("home/Docs"));
}

// With neither HOME nor XDG_CONFIG_HOME set, the default has no base and becomes relative, so it
// is created in the current folder.
TEST_F(ConfigDirResolverTest, WithoutAnyDocumentsFolderTheSubFolderIsRelative) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
  Outcome outcome = Resolve();
  EXPECT_EQ("Tarnwick/Brisquel/", outcome.dir);
  EXPECT_TRUE(outcome.writable);
  EXPECT_TRUE(root_.IsDir("Tarnwick/Brisquel"));
}

TEST_F(ConfigDirResolverTest, TheWriteTestEmptiesAndDeletesAnOldTestFile) {
  // A leftover probe file of this name is removed by the write check.
  root_.Write("cfg/testing_configdir_writability.dat", "left over");
  Redirect("CONFIGDIR=" + Abs("cfg") + "\n");
  Outcome outcome = Resolve();
  EXPECT_EQ(Abs("cfg/"), outcome.dir);
  EXPECT_TRUE(outcome.writable);
  EXPECT_FALSE(root_.Exists("cfg/testing_configdir_writability.dat"));
}

// The folder counts with or without a trailing '/'. Missing folders and /proc fail, and the probe
// leaves the folder empty.
TEST(IsDirWritableTest, NeedsAFolderThatTakesANewFile) {
  TestFolder root;
  EXPECT_TRUE(IsDirWritable(root.Dir()));
  EXPECT_TRUE(IsDirWritable(root.Path()));
  EXPECT_FALSE(IsDirWritable(root.Dir("missing")));
  EXPECT_FALSE(IsDirWritable("/proc/"));
  EXPECT_TRUE(std::filesystem::is_empty(root.Path()));
}

// The value is trimmed around the words. A missing file or key gives false and also clears the
// value.
TEST(ReadConfigDirSettingTest, EmptiesTheValueWhenTheKeyIsNotFound) {
  TestFolder root;
  root.Write("r.ini", "A=1\nB = two words \nab\nC\n");
  std::string value = "stale";
  EXPECT_FALSE(ReadConfigDirSetting(root.Path("missing.ini"), "A", value));
  EXPECT_EQ("", value);
  value = "stale";
  EXPECT_FALSE(ReadConfigDirSetting(root.Path("r.ini"), "ab", value));  // a line under 3 characters
  EXPECT_EQ("", value);
  EXPECT_TRUE(ReadConfigDirSetting(root.Path("r.ini"), "B", value));
  EXPECT_EQ("two words", value);
  EXPECT_FALSE(ReadConfigDirSetting(root.Path("r.ini"), "C", value));  // "C" alone is too short
}

// The version check is expected to report true here.
TEST(IsVistaOrLaterTest, IsTrueOnThisSystem) { EXPECT_TRUE(IsVistaOrLater()); }

#include "storage/rsStorage.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "storage/rsIniData.h"
#include "storage/rsSysUtils.h"
#include "tests/TestFolder.h"
#include "tests/platform/ChildProcess.h"
#include "tests/platform/SystemCallFilter.h"

namespace fs = std::filesystem;

namespace {

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.SetData(&ini);
    ini.SetFileDir(fdCustom);
    ini.SetOptions(0);
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::string ErrorOfSave() {
    try {
      store.Save();
    } catch (const ErsStorageError& e) {
      return e.what();
    }
    return "no error";
  }
  TestFolder folder;
  fs::path dir = folder.Path();
  TrsStorage store;
  TrsIniData ini;
};

TEST_F(DataFileTest, PathIsTheNameWithIniAddedWhenItHasNoExtension) {
  struct Case { const char* name; const char* path; } cases[] = {
      {"/cfg/Brisquel.ini", "/cfg/Brisquel.ini"},
      {"/projects/site.bsq", "/projects/site.bsq"},
      {"/projects/site", "/projects/site.ini"},
      {"/my.dir/site", "/my.dir/site.ini"},
      {"relative/site", "relative/site.ini"},
      {"site.", "site."},
      {"", ".ini"},
  };
  for (const Case& c : cases) {
    ini.SetFileName(c.name);
    EXPECT_EQ(ini.GetFileName(), c.path) << c.name;
  }
}

TEST_F(DataFileTest, OtherFoldersAndTheProgramsName) {
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  const std::string folder = fs::path(program).parent_path().string() + "/";
  const std::string stem = fs::path(program).filename().string();

  ini.SetFileDir(fdApplication);
  ini.SetOptions(doAutoName);
  ini.SetFileName("");
  EXPECT_EQ(ini.GetFileName(), folder + stem + ".ini");
  ini.SetFileName("sub/x.cfg");
  EXPECT_EQ(ini.GetFileName(), folder + "sub/" + stem + ".cfg");
  ini.SetOptions(0);
  EXPECT_EQ(ini.GetFileName(), folder + "sub/x.cfg");
  ini.SetFileName("/elsewhere/x.cfg");  // an absolute name gives only its file part
  EXPECT_EQ(ini.GetFileName(), folder + "x.cfg");

  ScopedEnv home("HOME", "/home/u");
  ScopedEnv configHome("XDG_CONFIG_HOME", "/home/u/cfg");
  ini.SetFileDir(fdUserProfile);
  ini.SetFileName("Tarnwick/b");
  EXPECT_EQ(ini.GetFileName(), "/home/u/cfg/Tarnwick/b.ini");
  configHome.Set("relative/cfg");  // not a base folder: the configuration code uses HOME's too
  EXPECT_EQ(ini.GetFileName(), "/home/u/.config/Tarnwick/b.ini");
  ini.SetFileDir(fdWindows);
  EXPECT_EQ(ini.GetFileName(), "Tarnwick/b.ini");
}

TEST_F(DataFileTest, MissingFileLoadsAnEmptyStoreAndSavingCreatesIt) {
  store.SetRootSection("old");
  store.WriteInteger("k", 1);
  ini.SetFileName(Path("new"));
  store.Load();
  EXPECT_EQ(store.KeyCount(), 0);
  EXPECT_EQ(store.SectionCount(), 0);
  store.Save();
  ASSERT_TRUE(fs::exists(Path("new.ini")));
  EXPECT_EQ(fs::file_size(Path("new.ini")), 0u);
}

// A load that fails says which file it could not read, once, whatever failed: a folder where
// the file should be is such a file, not a missing one.
TEST_F(DataFileTest, AFailedLoadNamesTheFile) {
  fs::create_directory(Path("folder.ini"));
  fs::create_directory(Path("folder.ini/inside"));
  folder.Write("bad.bsq", "[S]\r\na=1\r\nk=int64:abc\r\n");
  // A file whose size says more than a read gives, as the kernel's own files do.
  const bool shortFile = fs::exists("/sys/devices/system/cpu/online");
  if (shortFile) fs::create_symlink("/sys/devices/system/cpu/online", Path("short.ini"));
  // One link more than the system follows: l0.ini -> l1.ini -> ... -> l41.ini, a file.
  folder.Write("l41.ini", "[S]\r\na=1\r\n");
  const auto linkName = [](int link) {
    return (fs::path("l") += std::to_string(link) + ".ini").string();
  };
  for (int link = 40; link >= 0; --link) {
    fs::create_symlink(linkName(link + 1), Path(linkName(link)));
  }
  const struct {
    const char* name;
    std::string error;
  } cases[] = {
      {"folder", "Cannot open file \"" + Path("folder.ini") + "\". Is a directory"},
      {"bad.bsq",
       "Cannot read file \"" + Path("bad.bsq") + "\". 'abc' is not a valid integer value"},
      {"short.ini", "Cannot read file \"" + Path("short.ini") + "\". Stream read error"},
      {"l0.ini", "Cannot open file \"" + Path("l0.ini") + "\". Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "short.ini" && !shortFile) continue;
    ini.SetFileName(Path(c.name));
    try {
      store.Load();
      ADD_FAILURE() << "loaded";
    } catch (const ErsStorageError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  EXPECT_TRUE(fs::exists(Path("folder.ini/inside")));
}

// A pipe, as the shell names a command's output, holds its whole text, however long, though
// it has no size.
TEST_F(DataFileTest, APipeLoadsAllItsWriterWrites) {
  const std::string path = Path("pipe.bsq");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string last(100000, 'x');
  signal(SIGPIPE, SIG_IGN);  // a load that stops early leaves the writer without a reader
  std::thread writer(
      [&] { std::ofstream(path, std::ios::binary) << "[S]\r\nn=152\r\nt=" << last << "\r\n"; });
  ini.SetFileName(path);
  store.Load();
  writer.join();
  ASSERT_NE(store.FindValue("S\\t"), nullptr);
  EXPECT_EQ(*store.FindValue("S\\n"), TrsValue(int32_t{152}));
  EXPECT_EQ(*store.FindValue("S\\t"), TrsValue(last));
}

TEST_F(DataFileTest, SavedFileLoadsBackAndSavingReplacesItsText) {
  ini.SetFileName(Path("site.bsq"));
  store.SetRootSection("S");
  store.WriteInteger("n", 152);
  store.WriteText("t", "a\r\nb");
  store.Save();
  EXPECT_EQ(folder.Read("site.bsq"), "[S]\r\nn=152\r\nt=text:\"a$0D$0Ab\"\r\n\r\n");
  EXPECT_EQ(ini.FileImage().Text(), folder.Read("site.bsq"));

  store.Clear();
  store.Load();
  EXPECT_EQ(*store.FindValue("S\\n"), TrsValue(int32_t{152}));
  EXPECT_EQ(*store.FindValue("S\\t"), TrsValue(std::string("a\r\nb")));

  store.Clear();
  store.WriteInteger("x", 1);
  store.Save();
  EXPECT_EQ(folder.Read("site.bsq"), "[]\r\nx=1\r\n\r\n");
}

TEST_F(DataFileTest, SaveIntoAMissingFolderRaisesTheCreateError) {
  const std::string path = Path("missing/deeper/p.ini");
  ini.SetFileName(path);
  store.WriteInteger("x", 1);
  EXPECT_EQ(ErrorOfSave(), "Cannot create file \"" + path + "\". No such file or directory");
  EXPECT_EQ(store.RootSection(), 0);

  ini.SetOptions(doAutoCreateDir);
  EXPECT_EQ(ErrorOfSave(), "no error");
  EXPECT_EQ(folder.Read("missing/deeper/p.ini"), "[]\r\nx=1\r\n\r\n");
}

TEST_F(DataFileTest, OpenAndWriteFailuresRaise) {
  // A socket exists as a file but cannot be opened.
  const std::string socketPath = Path("sock.ini");
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ini.SetFileName(socketPath);
  try {
    store.Load();
    ADD_FAILURE();
  } catch (const ErsStorageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + socketPath + "\". No such device or address");
  }
  close(s);

  // A full disk.
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", Path("full.ini"));
    ini.SetFileName(Path("full.ini"));
    store.WriteInteger("x", 1);
    EXPECT_EQ(ErrorOfSave(),
              "Stream write error \"" + Path("full.ini") + "\". No space left on device");
  }
}

// A save written in place (the folder lets no new file in) that fails once old bytes have
// changed, where the old text cannot be put back since the file may only be written, says
// that the file now holds part of the new text. Under root the save runs as another user,
// whom the folder's rights bind.
TEST_F(DataFileTest, AWriteThatLeavesPartOfTheNewTextSaysSo) {
  constexpr uid_t kUser = 65534;
  const std::string path = Path("shared/p.ini");
  folder.Write("shared/p.ini", std::string(200, 'o'));
  fs::permissions(path, fs::perms::owner_write);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
    fs::permissions(Path(""), fs::perms::owner_all | fs::perms::others_exec);
  }
  fs::permissions(Path("shared"), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  ini.SetFileName(path);
  store.WriteInteger("x", 1);
  const std::string text = "[]\r\nx=1\r\n\r\n";
  const std::string error = InChild([&]() -> std::string {
    if (root && (setresgid(kUser, kUser, kUser) != 0 || setresuid(kUser, kUser, kUser) != 0)) {
      return "could not become the user";
    }
    // The cut to the new text's length fails, after the new text is in.
    if (!FailSystemCalls({{__NR_ftruncate, 1, static_cast<uint32_t>(text.size())}}, EIO)) {
      return "no system call filter";
    }
    return ErrorOfSave();
  });
  fs::permissions(Path("shared"), fs::perms::owner_all);
  fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
  if (error == "no system call filter") GTEST_SKIP() << error;
  EXPECT_EQ(error, "Stream write error \"" + path +
                       "\". Input/output error. The file now holds part of the new text.");
  EXPECT_EQ(folder.Read("shared/p.ini"), text + std::string(200 - text.size(), 'o'));
}

TEST_F(DataFileTest, CheckCreateDirsCreatesWholeNamesWithinItsBound) {
  TrsStreamData::CheckCreateDirs(Path("a/b\\c/"));
  EXPECT_TRUE(fs::is_directory(Path("a/b\\c")));
  EXPECT_TRUE(fs::is_directory(Path("a/b")));  // "\\" separates as well

  // A path past 263 bytes: every folder named in full within them, none from a cut name.
  std::string path = Path("");
  while (path.size() < 250) path += "0123456789/";
  const std::string lastWhole = path.substr(0, path.size() - 1);
  path += "abcdefghijklmnopqrstuvwxyz/after";
  ASSERT_GT(path.size(), 263u);
  TrsStreamData::CheckCreateDirs(path);
  EXPECT_TRUE(fs::is_directory(lastWhole));
  EXPECT_TRUE(fs::is_empty(lastWhole));
}

TEST_F(DataFileTest, HandlersAndTheInternalImageStandInForTheFile) {
  ini.SetFileName(Path("never.ini"));
  const std::string text = "[S]\r\nk=1\r\n\r\n";
  ini.InternalImage().Write(text.data(), text.size());
  ini.InternalFileLoad = iflNoRealFile;
  store.Load();
  EXPECT_EQ(store.KeyCount(), 1);

  std::string taken;
  ini.OnSaveToStream = [&](TrsStreamData&, TrsMemoryStream& image, bool& doStandard) {
    taken = image.Text();
    doStandard = false;
  };
  store.Save();
  EXPECT_EQ(taken, text);
  EXPECT_FALSE(fs::exists(Path("never.ini")));

  folder.Write("never.ini", "[T]\r\nk=2\r\n");
  store.Load();  // the real file now wins
  EXPECT_NE(store.FindValue("T\\k"), nullptr);
  ini.InternalFileLoad = iflAlways;
  store.Load();
  EXPECT_NE(store.FindValue("S\\k"), nullptr);

  // A text that came from no file names none.
  ini.InternalImage().Clear();
  const std::string bad = "[S]\r\nk=int64:x\r\n";
  ini.InternalImage().Write(bad.data(), bad.size());
  try {
    store.Load();
    ADD_FAILURE() << "loaded";
  } catch (const ErsStorageError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
}

}  // namespace

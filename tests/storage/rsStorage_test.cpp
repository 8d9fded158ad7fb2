#include "storage/rsStorage.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "storage/rsIniData.h"
#include "storage/rsSysUtils.h"
#include "tests/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// The tests of rights save as a user that the file's rights bind: under root (as in CI) the
// unprivileged user 65534 in a child process, otherwise the user running the tests, whose
// files are its own already.
constexpr uid_t kUser = 65534;
bool RunningAsRoot() { return geteuid() == 0; }
void GiveToUser(const std::string& path) {
  if (RunningAsRoot()) {
    ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0) << path;
  }
}

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.SetData(&ini);
    ini.SetFileDir(fdCustom);
    ini.SetOptions(0);
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string ErrorOfSave() {
    try {
      store.Save();
    } catch (const ErsStorageError& e) {
      return e.what();
    }
    return "no error";
  }
  // groups: the user's supplementary groups in the child.
  std::string ErrorOfSaveAsUser(const std::vector<gid_t>& groups = {}) {
    if (!RunningAsRoot()) return ErrorOfSave();
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      std::string error = "could not become the user";
      try {
        if (setgroups(groups.size(), groups.data()) == 0 && setresgid(kUser, kUser, kUser) == 0 &&
            setresuid(kUser, kUser, kUser) == 0) {
          error = ErrorOfSave();
        }
      } catch (...) {
        error = "another exception";
      }
      (void)!write(channel[1], error.data(), error.size());
      _exit(0);  // the parent's folder and test state are not the child's to end
    }
    close(channel[1]);
    std::string error;
    char buffer[512];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) error.append(buffer, got);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return error;
  }
  // A folder below the test folder that the user may enter.
  std::string UserFolder(const std::string& name) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(Path(name));
    return Path(name);
  }
  static ino_t InodeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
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

  fs::create_directory(Path("folder.ini"));  // a folder is no data file
  ini.SetFileName(Path("folder"));
  store.Load();
  EXPECT_EQ(store.KeyCount(), 0);
}

TEST_F(DataFileTest, SavedFileLoadsBackAndSavingReplacesItsText) {
  ini.SetFileName(Path("site.bsq"));
  store.SetRootSection("S");
  store.WriteInteger("n", 152);
  store.WriteText("t", "a\r\nb");
  store.Save();
  EXPECT_EQ(Contents(Path("site.bsq")), "[S]\r\nn=152\r\nt=text:\"a$0D$0Ab\"\r\n\r\n");
  EXPECT_EQ(ini.FileImage().Text(), Contents(Path("site.bsq")));

  store.Clear();
  store.Load();
  EXPECT_EQ(*store.FindValue("S\\n"), TrsValue(int32_t{152}));
  EXPECT_EQ(*store.FindValue("S\\t"), TrsValue(std::string("a\r\nb")));

  store.Clear();
  store.WriteInteger("x", 1);
  store.Save();
  EXPECT_EQ(Contents(Path("site.bsq")), "[]\r\nx=1\r\n\r\n");
}

TEST_F(DataFileTest, SaveIntoAMissingFolderRaisesTheCreateError) {
  const std::string path = Path("missing/deeper/p.ini");
  ini.SetFileName(path);
  store.WriteInteger("x", 1);
  EXPECT_EQ(ErrorOfSave(), "Cannot create file \"" + path + "\". No such file or directory");
  EXPECT_EQ(store.RootSection(), 0);

  ini.SetOptions(doAutoCreateDir);
  EXPECT_EQ(ErrorOfSave(), "no error");
  EXPECT_EQ(Contents(path), "[]\r\nx=1\r\n\r\n");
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
    EXPECT_EQ(ErrorOfSave(), "Stream write error");
  }
}

// A save that fails halfway (here the file-size limit, as a full disk would) keeps the old
// file whole and leaves nothing beside it.
TEST_F(DataFileTest, AFailedSaveKeepsTheOldFile) {
  const std::string path = Path("kept.ini");
  { std::ofstream(path, std::ios::binary) << "[old]\r\n"; }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ini.SetFileName(path);
  store.WriteText("long", std::string(4096, 'x'));

  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string error = ErrorOfSave();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(error, "Stream write error");
  EXPECT_EQ(Contents(path), "[old]\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 1);

  // A save that succeeds replaces it and keeps its permissions.
  EXPECT_EQ(ErrorOfSave(), "no error");
  EXPECT_EQ(Contents(path).substr(0, 5), "[]\r\nl");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Root bypasses the write bits, so the root-only cases make the file another user's.
TEST_F(DataFileTest, AFileTheUserMayNotWriteIsRefusedAndKeptWhole) {
  struct Case {
    const char* name;
    fs::perms fileMode;
    bool usersFile;
    bool needsRoot;
  } cases[] = {
      {"made-read-only", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       true, false},
      {"anothers-file", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
       false, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !RunningAsRoot()) continue;
    const std::string folder = UserFolder(c.name);
    fs::permissions(folder, fs::perms::all);
    const std::string path = folder + "/p.ini";
    Put(path, "[old]\r\n");
    fs::permissions(path, c.fileMode);
    if (c.usersFile) GiveToUser(path);
    ini.SetFileName(path);
    store.WriteInteger("x", 1);
    EXPECT_EQ(ErrorOfSaveAsUser(), "Cannot create file \"" + path + "\". Permission denied")
        << c.name;
    EXPECT_EQ(Contents(path), "[old]\r\n") << c.name;
    EXPECT_EQ(fs::status(path).permissions(), c.fileMode) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << c.name;
  }
}

// Where the folder lets no new file in beside the old one, a file the user may write is
// written where it is, and stays the file it was.
TEST_F(DataFileTest, AFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  const fs::perms readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
  struct Case {
    const char* name;
    fs::perms folderMode;
    bool usersFolder;
    bool fileExists;
    fs::perms fileMode;
    bool usersFile;
    const char* error;  // after the path; empty when the save succeeds
    bool needsRoot;
  } cases[] = {
      {"shared", readOnlyFolder, true, true, fs::perms::owner_read | fs::perms::owner_write,
       true, "", false},
      // A folder open to all, where only the owner may replace or remove a file
      {"sticky", fs::perms::all | fs::perms::sticky_bit, false, true,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
       false, "", true},
      {"no-file-yet", readOnlyFolder, true, false, fs::perms::none, true,
       ". Permission denied", false},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !RunningAsRoot()) continue;
    const std::string folder = UserFolder(c.name);
    const std::string path = folder + "/p.ini";
    if (c.fileExists) {
      Put(path, "[old]\r\n");
      fs::permissions(path, c.fileMode);
      if (c.usersFile) GiveToUser(path);
    }
    if (c.usersFolder) GiveToUser(folder);
    fs::permissions(folder, c.folderMode);
    const ino_t inode = InodeOf(path);
    ini.SetFileName(path);
    store.WriteInteger("x", 1);
    const std::string error = ErrorOfSaveAsUser();
    fs::permissions(folder, fs::perms::owner_all);  // so that the test folder can go
    if (*c.error != '\0') {
      EXPECT_EQ(error, "Cannot create file \"" + path + "\"" + c.error) << c.name;
      EXPECT_FALSE(fs::exists(path)) << c.name;
      continue;
    }
    EXPECT_EQ(error, "no error") << c.name;
    EXPECT_EQ(Contents(path), "[]\r\nx=1\r\n\r\n") << c.name;
    EXPECT_EQ(InodeOf(path), inode) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << c.name;
  }
}

// A user who may not hand the file to its owner still keeps the group, being one of it.
TEST_F(DataFileTest, AUserSavingAGroupsFileKeepsItsGroup) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give the user a group of its own";
  constexpr gid_t kGroup = 4242;
  const std::string folder = UserFolder("team");
  fs::permissions(folder, fs::perms::all);
  const std::string path = folder + "/p.bsq";
  Put(path, "[old]\r\n");
  ASSERT_EQ(chown(path.c_str(), 0, kGroup), 0);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write |
                            fs::perms::group_read | fs::perms::group_write);
  ini.SetFileName(path);
  store.WriteInteger("x", 1);
  EXPECT_EQ(ErrorOfSaveAsUser({kGroup}), "no error");
  EXPECT_EQ(Contents(path), "[]\r\nx=1\r\n\r\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, kGroup);
}

// Root may write a file without write bits, as the system lets it; the file stays as its
// owner left it.
TEST_F(DataFileTest, RootSavingAnotherUsersFileKeepsItsOwnerGroupAndMode) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make a file another user's";
  const std::string path = Path("theirs.bsq");
  Put(path, "[old]\r\n");
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
  fs::permissions(path, readOnly);
  GiveToUser(path);
  ini.SetFileName(path);
  store.WriteInteger("x", 1);
  EXPECT_EQ(ErrorOfSave(), "no error");
  EXPECT_EQ(Contents(path), "[]\r\nx=1\r\n\r\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kUser);
  EXPECT_EQ(info.st_gid, kUser);
  EXPECT_EQ(fs::status(path).permissions(), readOnly);
}

TEST_F(DataFileTest, SavingThroughALinkReplacesTheFileItNames) {
  const std::string target = Path("real.ini");
  { std::ofstream(target, std::ios::binary) << "[old]\r\n"; }
  fs::create_symlink(target, Path("link.ini"));
  ini.SetFileName(Path("link.ini"));
  store.WriteInteger("x", 1);
  EXPECT_EQ(ErrorOfSave(), "no error");
  EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
  EXPECT_EQ(Contents(target), "[]\r\nx=1\r\n\r\n");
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

  Put(Path("never.ini"), "[T]\r\nk=2\r\n");
  store.Load();  // the real file now wins
  EXPECT_NE(store.FindValue("T\\k"), nullptr);
  ini.InternalFileLoad = iflAlways;
  store.Load();
  EXPECT_NE(store.FindValue("S\\k"), nullptr);
}

}  // namespace

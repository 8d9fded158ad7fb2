#include "platform/WholeFile.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SaveUnderWay.h"
#include "tests/TestFolder.h"
#include "tests/platform/ChildProcess.h"
#include "tests/platform/SystemCallFilter.h"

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

// Who saves in a child process, and under what file-size limit.
struct Saver {
  uid_t user = kUser;
  std::vector<gid_t> groups = {};
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

// The folder and the file of a save as the user, and whether each is the user's.
struct Place {
  fs::perms folderMode;
  bool usersFolder;
  fs::perms fileMode;
  bool usersFile;
};

const std::string kNewText = "[]\r\nx=1\r\n\r\n";

// The outcome of a write as the tests compare it: "done", or the failing step and the
// system's reason.
std::string Outcome(const platform::WholeFileWriteResult& result) {
  switch (result.failure) {
    case platform::WriteFailure::None:
      return "done";
    case platform::WriteFailure::Create:
      return std::string("create: ") + std::strerror(result.error);
    case platform::WriteFailure::Write:
      return std::string("write: ") + std::strerror(result.error);
    case platform::WriteFailure::PartlyWritten:
      return std::string("partly written: ") + std::strerror(result.error);
  }
  return "unknown failure";
}

// What a whole-file read gives, as the tests compare it: the text, or the failing step and
// the system's reason (none for a file that gave fewer bytes than its size); "nothing: " leads
// where the path names nothing.
std::string ReadOutcome(const std::string& path) {
  std::string text = "unsized";
  const platform::WholeFileReadResult result =
      platform::ReadWholeFile(path, [&text](size_t size) {
        text.resize(size);
        return text.data();
      });
  const std::string named = platform::NamesSomething(path) ? "" : "nothing: ";
  const std::string reason = result.error != 0 ? std::strerror(result.error) : "short";
  switch (result.failure) {
    case platform::ReadFailure::None:
      return named + "text " + text;
    case platform::ReadFailure::Open:
      return named + "open: " + reason + " (" + text + ")";
    case platform::ReadFailure::Read:
      return named + "read: " + reason + " (" + std::to_string(text.size()) + " bytes)";
  }
  return "unknown failure";
}

std::string Save(const std::string& path, const std::string& text = kNewText) {
  return Outcome(platform::WriteWholeFile(path, text));
}

class WholeFileWriteTest : public ::testing::Test {
 protected:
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
  // Outside root the user running the tests is the saver already. groups: the user's
  // supplementary groups.
  static bool BecomeUser(uid_t user = kUser, const std::vector<gid_t>& groups = {}) {
    if (!RunningAsRoot()) return true;
    return setgroups(groups.size(), groups.data()) == 0 && setresgid(user, user, user) == 0 &&
           setresuid(user, user, user) == 0;
  }
  // As a full disk would, a write past the limit fails instead of killing the process.
  static void LimitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // In a child: mounts of its own, so that a test may mount; false where that is refused.
  static bool OwnMounts() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  static constexpr char kNoMounts[] = "no mounts of its own";
  static std::string SaveInPlaceOnBtrfs(const std::string& folder, const std::string& oldText,
                                        const std::string& newText,
                                        const std::function<std::string()>& watch);

  static std::string SaveAs(const std::string& path, const std::string& text = kNewText,
                            const Saver& saver = {}) {
    return InChild([&] {
      if (saver.fileSizeLimit != RLIM_INFINITY) LimitFileSize(saver.fileSizeLimit);
      return BecomeUser(saver.user, saver.groups) ? Save(path, text) : "could not become the user";
    });
  }
  static size_t EntriesIn(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  static std::string AttributeOf(const std::string& path, const char* name) {
    char value[1024];
    const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? "none" : std::string(value, static_cast<size_t>(got));
  }
  // A folder below the test folder that the user may enter.
  std::string UserFolder(const std::string& name) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(Path(name));
    return Path(name);
  }
  // Makes the folder name with p.ini holding oldText (no file when that is null); the file's
  // path. The folder takes its mode last, so that the file can still be made.
  std::string PlaceFile(const std::string& name, const Place& place, const char* oldText) {
    const std::string folder = UserFolder(name);
    const std::string path = folder + "/p.ini";
    if (oldText != nullptr) {
      Put(path, oldText);
      fs::permissions(path, place.fileMode);
      if (place.usersFile) GiveToUser(path);
    }
    if (place.usersFolder) GiveToUser(folder);
    fs::permissions(folder, place.folderMode);
    return path;
  }
  static ino_t InodeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
  }

  TestFolder folder;
  fs::path dir = folder.Path();
};

TEST_F(WholeFileWriteTest, ANewFileGetsTheTextAndAnOldOneIsReplaced) {
  const std::string path = Path("site.bsq");
  EXPECT_EQ(Save(path, ""), "done");
  EXPECT_EQ(Contents(path), "");
  EXPECT_EQ(Save(path), "done");
  EXPECT_EQ(Contents(path), kNewText);
  EXPECT_EQ(Save(Path("missing/p.ini")), "create: No such file or directory");
  EXPECT_EQ(EntriesIn(Path("")), 1u);
}

// A save that fails halfway (here the file-size limit, as a full disk would) keeps the old
// file whole and leaves nothing beside it.
TEST_F(WholeFileWriteTest, AFailedSaveKeepsTheOldFile) {
  const std::string path = Path("kept.ini");
  Put(path, "[old]\r\n");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string text = "[]\r\nlong=" + std::string(4096, 'x');

  const std::string outcome = InChild([&] {
    LimitFileSize(100);
    return Save(path, text);
  });
  EXPECT_EQ(outcome, "write: File too large");
  EXPECT_EQ(Contents(path), "[old]\r\n");
  EXPECT_EQ(EntriesIn(Path("")), 1u);

  // A save that succeeds replaces it and keeps its permissions.
  EXPECT_EQ(Save(path, text), "done");
  EXPECT_EQ(Contents(path), text);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A replacement is on the disk before it takes the old file's name, so that a crash just
// after the save leaves one whole text or the other: one that cannot be synced is not renamed.
TEST_F(WholeFileWriteTest, AReplacementThatCannotBeSyncedLeavesTheOldFile) {
  const std::string path = Path("p.ini");
  Put(path, "[old]\r\n");
  const std::string result = InChild([&]() -> std::string {
    if (!FailSystemCalls({{__NR_fsync}}, EIO)) return "no system call filter";
    return Save(path);
  });
  if (result == "no system call filter") GTEST_SKIP() << result;
  EXPECT_EQ(result, "write: Input/output error");
  EXPECT_EQ(Contents(path), "[old]\r\n");
  EXPECT_EQ(EntriesIn(Path("")), 1u);
}

// Root bypasses the write bits, so the root-only cases make the file another user's.
TEST_F(WholeFileWriteTest, AFileTheUserMayNotWriteIsRefusedAndKeptWhole) {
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
    const std::string path =
        PlaceFile(c.name, {fs::perms::all, false, c.fileMode, c.usersFile}, "[old]\r\n");
    const std::string folder = fs::path(path).parent_path();
    EXPECT_EQ(SaveAs(path), "create: Permission denied") << c.name;
    EXPECT_EQ(Contents(path), "[old]\r\n") << c.name;
    EXPECT_EQ(fs::status(path).permissions(), c.fileMode) << c.name;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
  }
}

const fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
// A folder open to all, where only the owner may replace or remove a file.
const fs::perms kStickyFolder = fs::perms::all | fs::perms::sticky_bit;
const fs::perms kWritableByAll = fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::group_write |
                                 fs::perms::others_read | fs::perms::others_write;

const Place kUsersFileInReadOnlyFolder{kReadOnlyFolder, true,
                                      fs::perms::owner_read | fs::perms::owner_write, true};

// Where the folder lets no new file in beside the old one, a file the user may write is
// written where it is, and stays the file it was.
TEST_F(WholeFileWriteTest, AFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  const std::string longOldText = "[old]\r\nkey=" + std::string(200, 'o') + "\r\n\r\n";
  struct Case {
    const char* name;
    Place place;
    const char* oldText;  // nullptr: no file yet
    const char* outcome;
    bool needsRoot;
  } cases[] = {
      {"shared", kUsersFileInReadOnlyFolder, "[old]\r\n", "done", false},
      {"shorter-text", kUsersFileInReadOnlyFolder, longOldText.c_str(), "done", false},
      {"sticky", {kStickyFolder, false, kWritableByAll, false}, "[old]\r\n", "done", true},
      {"no-file-yet", kUsersFileInReadOnlyFolder, nullptr, "create: Permission denied", false},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !RunningAsRoot()) continue;
    const std::string path = PlaceFile(c.name, c.place, c.oldText);
    const std::string folder = fs::path(path).parent_path();
    const ino_t inode = InodeOf(path);
    const std::string outcome = SaveAs(path);
    fs::permissions(folder, fs::perms::owner_all);  // so that the test folder can go
    EXPECT_EQ(outcome, c.outcome) << c.name;
    if (c.oldText == nullptr) {
      EXPECT_FALSE(fs::exists(path)) << c.name;
      continue;
    }
    EXPECT_EQ(Contents(path), kNewText) << c.name;
    EXPECT_EQ(InodeOf(path), inode) << c.name;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
  }
}

// A write in place that cannot take the room for the new text leaves the old text whole and
// says why; the file-size limit stands in for a full disk.
TEST_F(WholeFileWriteTest, AWriteInPlaceThatFailsKeepsTheOldText) {
  const std::string oldText = "[old]\r\nkey=" + std::string(194, 'o') + "\r\n\r\n";
  ASSERT_EQ(oldText.size(), 209u);
  struct Case {
    const char* name;
    Place place;
    size_t textLength;
    bool needsRoot;
  } cases[] = {
      {"read-only-folder", kUsersFileInReadOnlyFolder, 4000, false},
      // The limit binds each byte written past it, even over old bytes.
      {"shorter-text-past-the-limit", kUsersFileInReadOnlyFolder, 150, false},
      // Nothing to put back from: only the check of the limit before the write keeps it.
      {"write-only-shorter-text-past-the-limit",
       {kReadOnlyFolder, true, fs::perms::owner_write, true}, 150, false},
      {"sticky", {kStickyFolder, false, kWritableByAll, false}, 4000, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !RunningAsRoot()) continue;
    const std::string path = PlaceFile(c.name, c.place, oldText.c_str());
    const std::string folder = fs::path(path).parent_path();
    const ino_t inode = InodeOf(path);
    const std::string outcome =
        SaveAs(path, std::string(c.textLength, 'x'), {.fileSizeLimit = 100});
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(outcome, "write: File too large") << c.name;
    EXPECT_EQ(Contents(path), oldText) << c.name;
    EXPECT_EQ(InodeOf(path), inode) << c.name;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
  }
}

// A file system of its own, mounted on folder in a child with mounts of its own: "tmpfs" with
// options, or one that mkfs.<type> makes with options in an image file beside the folder,
// mounted through a loop device. Empty when it is there, else why not.
std::string MountFileSystem(const std::string& folder, const std::string& type,
                            const std::string& options, int megabytes = 0) {
  if (type == "tmpfs") {
    return mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) == 0 ? ""
                                                                            : "no tmpfs mount";
  }
  const std::string make = "mkfs." + type;
  if (system(("command -v " + make + " >/dev/null 2>&1").c_str()) != 0) return "no " + make;
  const std::string image = folder + ".img";
  std::ofstream{image};
  if (truncate(image.c_str(), static_cast<off_t>(megabytes) << 20) != 0) return "no image";
  if (system((make + " -q " + options + " " + image + " >/dev/null 2>&1").c_str()) != 0) {
    return make + " failed";
  }
  if (system(("mount -o loop " + image + " " + folder + " 2>/dev/null").c_str()) != 0) {
    return "no loop device";
  }
  return "";
}

// Takes the room of folder's file system but for about spare bytes, in pieces from large to
// small so that little is left however big it is.
void FillFileSystem(const std::string& folder, size_t spare = 0) {
  const std::string held = folder + "/held";
  if (spare > 0) std::ofstream(held, std::ios::binary) << std::string(spare, 'h');
  sync();
  const std::string chunk(1 << 16, 'f');
  int piece = 0;
  for (off_t length = off_t{1} << 30; length >= 4096; length /= 2) {
    for (;;) {
      const std::string filler = folder + "/filler" + std::to_string(piece++);
      const int file = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (file < 0) break;  // no inode left
      bool room = fallocate(file, 0, 0, length) == 0;
      if (!room && errno == EOPNOTSUPP) {
        room = true;
        for (off_t done = 0; room && done < length;) {
          const ssize_t put =
              write(file, chunk.data(), std::min<off_t>(chunk.size(), length - done));
          room = put > 0;
          done += put;
        }
      }
      close(file);
      if (!room) {
        unlink(filler.c_str());
        // The room of a removed file that was still being written back comes back only once
        // that is over: without waiting for it the smaller pieces would find none.
        sync();
        break;
      }
    }
  }
  // Room that fallocate cannot take (it asks more of a file system that mixes data and
  // metadata), written a block at a time.
  const int last = open((folder + "/filler-last").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  while (last >= 0 && write(last, chunk.data(), 4096) == 4096) {
  }
  if (last >= 0) close(last);
  sync();
  if (spare > 0) unlink(held.c_str());
  sync();
}

// What a file holds, in a few words: "old text", "new text", or its length and first bytes.
std::string Held(const std::string& path, const std::string& oldText,
                 const std::string& newText) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text == oldText) return "old text";
  if (text == newText) return "new text";
  return std::to_string(text.size()) + " bytes: " + text.substr(0, 20);
}

// A full disk: the old file stays whole, in place (a folder the user may not write) as by
// replacement, whether the new text finds no room or no file can be made. Where the old
// text cannot be read back, only the room made sure of beforehand keeps it.
TEST_F(WholeFileWriteTest, AFullDiskKeepsTheOldText) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount a small file system";
  const fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* name;
    std::string options;  // of the tmpfs
    fs::perms folderMode;
    fs::perms fileMode;
    const char* outcome;
  } cases[] = {
      {"in-place", "size=64k", kReadOnlyFolder, readWrite, "write: No space left on device"},
      {"in-place-write-only", "size=64k", kReadOnlyFolder, fs::perms::owner_write,
       "write: No space left on device"},
      {"replaced", "size=64k", fs::perms::all, readWrite, "write: No space left on device"},
      // No inode left for a new file: writing in place would not be safe either.
      {"replaced-no-inode-left", "size=1m,nr_inodes=4", fs::perms::all, readWrite,
       "create: No space left on device"},
  };
  const std::string oldText = "[old]\r\n";
  for (const Case& c : cases) {
    const std::string folder = UserFolder(c.name);
    const std::string path = folder + "/p.ini";
    const std::string result = InChild([&]() -> std::string {
      if (!OwnMounts()) return kNoMounts;
      const std::string missing = MountFileSystem(folder, "tmpfs", c.options + ",mode=0755");
      if (!missing.empty()) return missing;
      Put(path, oldText);
      fs::permissions(path, c.fileMode);
      GiveToUser(path);
      GiveToUser(folder);
      FillFileSystem(folder);
      fs::permissions(folder, c.folderMode);
      const size_t entries = EntriesIn(folder);
      const std::string newText(3 * 4096, 'x');  // more than the one block the old text holds
      const std::string outcome = SaveAs(path, newText);
      return outcome + "|" + Held(path, oldText, newText) + "|" +
             std::to_string(EntriesIn(folder) - entries);
    });
    if (result == kNoMounts || result.find('|') == std::string::npos) GTEST_SKIP() << result;
    EXPECT_EQ(result, std::string(c.outcome) + "|old text|0") << c.name;
  }
}

// A file system that copies on write needs new room for every block a write in place changes,
// and one without fallocate takes room only as it is written: a save in place on a full one
// keeps the old text, and one with room enough writes the new text. The saver owns the file
// in a folder it may not write.
TEST_F(WholeFileWriteTest, AWriteInPlaceOnAFullDiskOfAnyKindKeepsTheOldText) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount a file system image";
  const fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* name;
    const char* type;
    const char* options;  // of mkfs
    int megabytes;
    size_t spare;  // bytes left free
    size_t oldLength;
    size_t newLength;
    fs::perms fileMode;
    const char* outcome;
    fs::perms folderMode = kReadOnlyFolder;
  } cases[] = {
      // A 20 KB project in a folder of 0555 with 16 KB free.
      {"btrfs", "btrfs", "", 512, 16 << 10, 20480, 20000, readWrite,
       "write: No space left on device"},
      {"btrfs-write-only", "btrfs", "", 512, 16 << 10, 20480, 20000, fs::perms::owner_write,
       "write: No space left on device"},
      // Where the folder lets a new file in but the disk has no room for it, in place has none.
      {"btrfs-mixed-writable-folder", "btrfs", "--mixed", 128, 16 << 10, 20480, 20000, readWrite,
       "create: No space left on device", fs::perms::all},
      // Room for the text once, not twice: the room made sure of is given back for the write.
      {"btrfs-room-for-the-text", "btrfs", "", 512, 32 << 10, 20480, 20000, readWrite, "done"},
      {"btrfs-mixed-room", "btrfs", "--mixed", 128, 1 << 20, 20480, 20000, readWrite, "done"},
      // Where data and metadata share their room, a full disk has none left to cut the file
      // back: the room for the new text's copy past the old end is taken before it is written.
      {"btrfs-mixed-short-of-room", "btrfs", "--mixed", 128, 1 << 20, 20480, 3 << 20, readWrite,
       "write: No space left on device"},
      // No fallocate on a file without extents.
      {"ext2-write-only", "ext2", "-b 4096", 16, 0, 7, 3 * 4096, fs::perms::owner_write,
       "write: No space left on device"},
  };
  for (const Case& c : cases) {
    const std::string folder = UserFolder(c.name);
    const std::string path = folder + "/p.ini";
    const std::string oldText(c.oldLength, 'o');
    const std::string newText(c.newLength, 'n');
    const std::string result = InChild([&]() -> std::string {
      if (!OwnMounts()) return kNoMounts;
      const std::string missing = MountFileSystem(folder, c.type, c.options, c.megabytes);
      if (!missing.empty()) return missing;
      Put(path, oldText);
      fs::permissions(path, c.fileMode);
      GiveToUser(path);
      GiveToUser(folder);
      FillFileSystem(folder, c.spare);
      fs::permissions(folder, c.folderMode);
      const std::string outcome = SaveAs(path, newText);
      return outcome + "|" + Held(path, oldText, newText);
    });
    if (result.find('|') == std::string::npos) GTEST_SKIP() << c.name << ": " << result;
    EXPECT_EQ(result, std::string(c.outcome) + "|" + (*c.outcome == 'd' ? "new text" : "old text"))
        << c.name;
  }
}

// Saves newText as the user over oldText in a file of theirs, in a folder of 0555 on a btrfs
// image of its own, beside the folder others/ that is theirs too, where another program may
// write. watch runs in the saving process just before the save and answers why the save cannot
// be tried, or nothing. The outcome and what the file then holds, or why it was not tried.
std::string WholeFileWriteTest::SaveInPlaceOnBtrfs(const std::string& folder,
                                                   const std::string& oldText,
                                                   const std::string& newText,
                                                   const std::function<std::string()>& watch) {
  const std::string path = folder + "/p.ini";
  return InChild([&]() -> std::string {
    if (!OwnMounts()) return kNoMounts;
    const std::string missing = MountFileSystem(folder, "btrfs", "", 512);
    if (!missing.empty()) return missing;
    Put(path, oldText);
    GiveToUser(path);
    fs::create_directory(folder + "/others");
    GiveToUser(folder + "/others");
    GiveToUser(folder);
    fs::permissions(folder, kReadOnlyFolder);
    return InChild([&]() -> std::string {
      if (!BecomeUser()) return "could not become the user";
      const std::string notTried = watch();
      if (!notTried.empty()) return notTried;
      const std::string outcome = Save(path, newText);
      return outcome + "|" + Held(path, oldText, newText);
    });
  });
}

// A file system that copies on write needs new room for each old block that a write in place
// changes: room made sure of and given back before that write could go to another program
// meanwhile. Here another program takes all the room left at the moment the save starts to
// change the old text, by a write over it or by sharing the new text's blocks over it: the
// save still lands.
TEST_F(WholeFileWriteTest, AWriteInPlaceKeepsTheRoomItMadeSureOf) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount a file system image";
  const std::string folder = UserFolder("btrfs");
  bool taken = false;
  const std::string result = SaveInPlaceOnBtrfs(folder, std::string(20480, 'o'),
                                                std::string(20000, 'n'), [&]() -> std::string {
    const bool watched = BeforeSystemCalls(
        {{__NR_pwrite64, 3, 0}, {__NR_ioctl, 1, FICLONERANGE}}, [&](const seccomp_data& call) {
          const bool changesOldText =
              call.nr == __NR_pwrite64 ||
              reinterpret_cast<const file_clone_range*>(call.args[2])->src_length != 0;
          if (changesOldText && !taken) FillFileSystem(folder + "/others");
          taken = taken || changesOldText;
        });
    return watched ? "" : "no system call filter";
  });
  if (result.find('|') == std::string::npos) GTEST_SKIP() << result;
  EXPECT_EQ(result, "done|new text");
}

// A copy of the new text past the old end that fails changed no old byte: the save keeps the
// old text and says why, the file cut back where the copy grew it, also where a full disk has
// no room to cut the file back to a size it never left.
TEST_F(WholeFileWriteTest, ACopyPastTheEndThatFailsKeepsTheOldText) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount a file system image";
  const std::string oldText(20480, 'o');
  const auto oldSize = static_cast<uint32_t>(oldText.size());
  struct Case {
    const char* name;
    std::vector<SystemCallRule> faults;
    int error;
  } cases[] = {
      {"no-room", {{__NR_fallocate}, {__NR_ftruncate, 1, oldSize}}, ENOSPC},
      // Only the copy syncs its data alone, once it has grown the file.
      {"copy-not-synced", {{__NR_fdatasync}}, EIO},
  };
  for (const Case& c : cases) {
    const std::string result = SaveInPlaceOnBtrfs(UserFolder(c.name), oldText,
                                                  std::string(20000, 'n'), [&]() -> std::string {
      return FailSystemCalls(c.faults, c.error) ? "" : "no system call filter";
    });
    if (result.find('|') == std::string::npos) GTEST_SKIP() << c.name << ": " << result;
    EXPECT_EQ(result, "write: " + std::string(std::strerror(c.error)) + "|old text") << c.name;
  }
}

// A file system may refuse to share the copy's blocks over the start, though it let the empty
// share that asks whether it can through: nothing was shared, and the save writes over the old
// blocks instead.
TEST_F(WholeFileWriteTest, AWriteInPlaceWhoseBlocksCannotBeSharedWritesOverTheOldOnes) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount a file system image";
  for (const int error : {EOPNOTSUPP, EXDEV, EINVAL}) {
    const std::string result =
        SaveInPlaceOnBtrfs(UserFolder("refused-" + std::to_string(error)),
                           std::string(20480, 'o'), std::string(20000, 'n'), [&]() -> std::string {
      const bool refusing = AnswerSystemCalls(
          {{__NR_ioctl, 1, FICLONERANGE}}, [error](const seccomp_data& call) {
            const auto* share = reinterpret_cast<const file_clone_range*>(call.args[2]);
            return share->src_length != 0 ? error : 0;
          });
      return refusing ? "" : "no system call filter";
    });
    if (result.find('|') == std::string::npos) GTEST_SKIP() << result;
    EXPECT_EQ(result, "done|new text") << std::strerror(error);
  }
}

// A write in place that fails after old bytes changed puts the old text back.
TEST_F(WholeFileWriteTest, AWriteInPlaceThatFailsLatePutsTheOldTextBack) {
  const std::string oldText = "[old]\r\nkey=" + std::string(194, 'o') + "\r\n\r\n";
  const std::string newText(150, 'x');
  const std::string path = PlaceFile("late", kUsersFileInReadOnlyFolder, oldText.c_str());
  const std::string result = InChild([&]() -> std::string {
    if (!BecomeUser()) return "could not become the user";
    if (!FailSystemCalls({{__NR_ftruncate, 1, static_cast<uint32_t>(newText.size())}}, EIO)) {
      return "no system call filter";
    }
    return Save(path, newText);
  });
  fs::permissions(fs::path(path).parent_path(), fs::perms::owner_all);
  if (result == "no system call filter") GTEST_SKIP() << result;
  EXPECT_EQ(result + "|" + Held(path, oldText, newText), "write: Input/output error|old text");
}

// Where a write in place fails after old bytes changed and the old text cannot be put back,
// since it could not be read or writing it back fails too, the failure says that the file
// holds part of the new text.
TEST_F(WholeFileWriteTest, AWriteInPlaceWhoseOldTextCannotBePutBackSaysSo) {
  const std::string oldText = "[old]\r\nkey=" + std::string(194, 'o') + "\r\n\r\n";
  const std::string newText(150, 'x');
  const auto newSize = static_cast<uint32_t>(newText.size());
  const auto oldSize = static_cast<uint32_t>(oldText.size());
  struct Case {
    const char* name;
    fs::perms fileMode;
    std::vector<SystemCallRule> faults;  // each fails with EIO
  } cases[] = {
      {"write-only", fs::perms::owner_write, {{__NR_ftruncate, 1, newSize}}},
      {"put-back-fails", fs::perms::owner_read | fs::perms::owner_write,
       {{__NR_ftruncate, 1, newSize}, {__NR_pwrite64, 2, oldSize}}},
  };
  for (const Case& c : cases) {
    const std::string path =
        PlaceFile(c.name, {kReadOnlyFolder, true, c.fileMode, true}, oldText.c_str());
    const std::string result = InChild([&]() -> std::string {
      if (!BecomeUser()) return "could not become the user";
      if (!FailSystemCalls(c.faults, EIO)) return "no system call filter";
      return Save(path, newText);
    });
    fs::permissions(fs::path(path).parent_path(), fs::perms::owner_all);
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    if (result == "no system call filter") GTEST_SKIP() << result;
    EXPECT_EQ(result + "|" + Held(path, oldText, newText),
              "partly written: Input/output error|209 bytes: " + std::string(20, 'x'))
        << c.name;
  }
}

// Two saves of one file that both go in place take turns: the file holds one text whole.
TEST_F(WholeFileWriteTest, TwoSavesInPlaceAtOnceTakeTurns) {
  const std::string path = PlaceFile("shared", kUsersFileInReadOnlyFolder, "[old]\r\n");
  const std::string longText = "[]\r\nlong=" + std::string(200000, 'l') + "\r\n\r\n";
  const std::string shortText = "[]\r\nshort=1\r\n\r\n";
  const std::string result = InChild([&]() -> std::string {
    if (!BecomeUser()) return "could not become the user";
    for (int round = 0; round < 200; ++round) {
      int start[2];
      if (pipe(start) != 0) return "no pipe";
      pid_t savers[2];
      for (int i = 0; i < 2; ++i) {
        savers[i] = fork();
        if (savers[i] == 0) {
          close(start[1]);
          char none;
          (void)!read(start[0], &none, 1);  // both go when the pipe closes
          _exit(Save(path, i == 0 ? longText : shortText) == "done" ? 0 : 1);
        }
      }
      close(start[0]);
      close(start[1]);
      for (const pid_t saver : savers) waitpid(saver, nullptr, 0);
      const std::string held = Held(path, longText, shortText);
      if (held != "old text" && held != "new text") {
        return "round " + std::to_string(round) + ": " + held;
      }
    }
    return "one text whole";
  });
  fs::permissions(fs::path(path).parent_path(), fs::perms::owner_all);
  EXPECT_EQ(result, "one text whole");
}

// A save that waits, for a lock that another program holds on the file or for a reader of a
// pipe, has changed nothing yet, and a read that waits for a save in place changes nothing: a
// stop meanwhile ends the process at once instead of waiting for a save that may never end.
TEST_F(WholeFileWriteTest, AStopWhileASaveOrAReadWaitsEndsTheProcessAtOnce) {
  const std::string locked = PlaceFile("locked", kUsersFileInReadOnlyFolder, "[old]\r\n");
  const std::string pipe = Path("pipe.ini");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  fs::permissions(pipe, fs::perms::all);  // the user's to write
  const int lock = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const struct {
    const char* name;
    std::function<void()> wait;
  } waits[] = {
      {"save-of-a-locked-file", [&] { Save(locked); }},
      {"save-to-a-pipe", [&] { Save(pipe); }},
      {"read-of-a-locked-file", [&] { ReadOutcome(locked); }},
  };
  for (const auto& w : waits) {
    const pid_t waiter = fork();
    if (waiter == 0) {
      struct sigaction stop {};
      stop.sa_handler = [](int) { platform::ExitAfterSaves(2); };
      stop.sa_flags = SA_RESTART;  // as the program's own handler
      sigaction(SIGALRM, &stop, nullptr);
      if (!BecomeUser()) _exit(3);
      alarm(1);  // while it waits
      w.wait();
      _exit(4);
    }
    int status = 0;
    pid_t ended = 0;
    for (int tenths = 0; tenths < 100 && ended == 0; ++tenths) {
      ended = waitpid(waiter, &status, WNOHANG);
      if (ended == 0) usleep(100000);
    }
    if (ended == 0) {
      kill(waiter, SIGKILL);
      waitpid(waiter, &status, 0);
      ADD_FAILURE() << w.name << ": the stop waited";
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << w.name << ": " << status;
    }
  }
  close(lock);
  fs::permissions(fs::path(locked).parent_path(), fs::perms::owner_all);
  EXPECT_EQ(Contents(locked), "[old]\r\n");
}

long trappedCallResult = 0;

// Asks a stop, as the program's handler of SIGTERM does, when this thread makes the call that
// the rule names, which then does nothing and returns result (-errno for a failure). False
// where that cannot be had.
bool AskAStopAt(const SystemCallRule& rule, long result) {
#if defined(__x86_64__)
  trappedCallResult = result;
  struct sigaction trap {};
  trap.sa_sigaction = [](int, siginfo_t*, void* context) {
    platform::ExitAfterSaves(2);
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = trappedCallResult;
  };
  trap.sa_flags = SA_SIGINFO;
  return sigaction(SIGSYS, &trap, nullptr) == 0 && InstallFilter({rule}, SECCOMP_RET_TRAP) == 0;
#else
  (void)rule;
  (void)result;
  return false;
#endif
}

// A stop that comes while a save makes or changes a file waits for the save's end, also one
// that comes while a replacement is given up for a write in place: the file then holds the
// new text, nothing is left beside it, and the process ends with the stop's status.
TEST_F(WholeFileWriteTest, AStopDuringASaveWaitsForItsEnd) {
  struct Case {
    const char* name;
    Place place;
    SystemCallRule stopAt;
    long result;  // of the call the stop comes at
    bool needsRoot;
  } cases[] = {
      // The replacement's sync, just before it takes the old file's name.
      {"replaced",
       {fs::perms::all, true, fs::perms::owner_read | fs::perms::owner_write, true},
       {__NR_fsync}, 0, false},
      // Root's settings file open to all in a folder open to all: the user's replacement
      // cannot take root as its owner, and the file is written in place.
      {"given-up-for-in-place", {fs::perms::all, false, kWritableByAll, false}, {__NR_fchown},
       -EPERM, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !RunningAsRoot()) continue;
    const std::string path = PlaceFile(c.name, c.place, "[old]\r\n");
    const std::string folder = fs::path(path).parent_path();
    const ino_t inode = InodeOf(path);
    const pid_t saver = fork();
    if (saver == 0) {
      if (!BecomeUser() || !AskAStopAt(c.stopAt, c.result)) _exit(3);
      Save(path);
      _exit(4);  // the stop did not end the process
    }
    int status = 0;
    waitpid(saver, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no system call trap";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.name << ": " << status;
    EXPECT_EQ(Contents(path), kNewText) << c.name;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
    if (c.stopAt.call == __NR_fchown) {
      EXPECT_EQ(InodeOf(path), inode) << c.name;
    }
  }
}

// Where the file cannot be replaced (a file mounted on its own, as containers do), it is
// written in place, also on a file system that takes no room ahead.
TEST_F(WholeFileWriteTest, AFileMountedOnItsOwnIsWrittenInPlace) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to mount";
  struct Case {
    const char* name;
    const char* fileSystem;  // mounted on the folder; nullptr: the test folder's own
    size_t oldLength;
  } cases[] = {
      {"longer-text", nullptr, 7},
      {"ramfs-longer-text", "ramfs", 7},
      {"ramfs-shorter-text", "ramfs", 500},
  };
  for (const Case& c : cases) {
    const std::string folder = Path(c.name);
    fs::create_directory(folder);
    const std::string path = folder + "/p.ini";
    const std::string result = InChild([&]() -> std::string {
      if (!OwnMounts()) return kNoMounts;
      if (c.fileSystem != nullptr && mount("none", folder.c_str(), c.fileSystem, 0, "") != 0) {
        return kNoMounts;
      }
      Put(path, "[old]\r\n" + std::string(c.oldLength - 7, 'o'));
      if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) return kNoMounts;
      const ino_t inode = InodeOf(path);
      const std::string outcome = Save(path);
      return outcome + "|" + Contents(path) + "|" + std::to_string(EntriesIn(folder)) +
             (InodeOf(path) == inode ? "|same file" : "|another file");
    });
    if (result == kNoMounts) GTEST_SKIP() << result;
    EXPECT_EQ(result, "done|" + kNewText + "|1|same file") << c.name;
  }
}

// Whoever saves, the file keeps its owner and group: a user who cannot give a new file to the
// owner writes the old one in place.
TEST_F(WholeFileWriteTest, ASaveKeepsTheFilesOwnerAndGroup) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give files to other users and groups";
  constexpr gid_t kGroup = 4242;
  constexpr uid_t kMember = 4243;
  const fs::perms groupWrites = fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::group_write;
  struct Case {
    const char* name;
    fs::perms folderMode;
    gid_t folderGroup;
    uid_t owner;
    fs::perms fileMode;
    uid_t saver;
  } cases[] = {
      {"groups-file", fs::perms::all, 0, 0, groupWrites, kUser},
      // root:users 2775 with a member's 0664 project, saved by another member
      {"shared-group-folder", fs::perms::owner_all | fs::perms::group_all |
                                  fs::perms::others_read | fs::perms::others_exec |
                                  fs::perms::set_gid,
       kGroup, kUser, groupWrites | fs::perms::others_read, kMember},
  };
  for (const Case& c : cases) {
    const std::string folder = UserFolder(c.name);
    ASSERT_EQ(chown(folder.c_str(), 0, c.folderGroup), 0);
    fs::permissions(folder, c.folderMode);
    const std::string path = folder + "/p.bsq";
    Put(path, "[old]\r\n");
    ASSERT_EQ(chown(path.c_str(), c.owner, kGroup), 0);
    fs::permissions(path, c.fileMode);
    EXPECT_EQ(SaveAs(path, kNewText, {.user = c.saver, .groups = {kGroup}}), "done") << c.name;
    EXPECT_EQ(Contents(path), kNewText) << c.name;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner) << c.name;
    EXPECT_EQ(info.st_gid, kGroup) << c.name;
    EXPECT_EQ(fs::status(path).permissions(), c.fileMode) << c.name;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
  }
}

// Root may write a file without write bits, as the system lets it; the file stays as its
// owner left it.
TEST_F(WholeFileWriteTest, RootSavingAnotherUsersFileKeepsItsOwnerGroupAndMode) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make a file another user's";
  const std::string path = Path("theirs.bsq");
  Put(path, "[old]\r\n");
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
  fs::permissions(path, readOnly);
  GiveToUser(path);
  EXPECT_EQ(Save(path), "done");
  EXPECT_EQ(Contents(path), kNewText);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kUser);
  EXPECT_EQ(info.st_gid, kUser);
  EXPECT_EQ(fs::status(path).permissions(), readOnly);
}

// A POSIX ACL in the form the system stores it: version 2, then tag, rights and id per entry.
std::string AccessControlList(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::string list;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, rights, id] : entries) {
    put(tag, 2);
    put(rights, 2);
    put(id, 4);
  }
  return list;
}
constexpr uint32_t kUserObj = 1, kNamedUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF, kDaemon = 1;
constexpr uint32_t kRead = 4, kReadWrite = 6, kAll = 7;

// The file keeps its extended attributes, and gains none: an ACL lost would take rights from
// the users it names, and its mask would then read as the group's rights.
TEST_F(WholeFileWriteTest, ASaveKeepsTheExtendedAttributes) {
  const std::string acl = AccessControlList({{kUserObj, kReadWrite, kNoId},
                                             {kNamedUser, kReadWrite, kDaemon},
                                             {kGroupObj, kRead, kNoId},
                                             {kMask, kReadWrite, kNoId},
                                             {kOther, kRead, kNoId}});
  const std::string folderDefault = AccessControlList({{kUserObj, kAll, kNoId},
                                                       {kNamedUser, kAll, kDaemon},
                                                       {kGroupObj, kAll, kNoId},
                                                       {kMask, kAll, kNoId},
                                                       {kOther, kAll, kNoId}});
  struct ExtendedAttribute {
    const char* name;
    std::string value;
    bool onFolder;  // else on the file
  };
  struct Case {
    const char* name;
    std::vector<ExtendedAttribute> attributes;
    bool savedByTheUser;  // else by the test's own user
  } cases[] = {
      {"acl", {{"system.posix_acl_access", acl, false}, {"user.note", "kept", false}}, false},
      // A new file would take an ACL from the folder that the old one does not have.
      {"folder-default-acl", {{"system.posix_acl_default", folderDefault, true}}, false},
      {"acl-and-folder-default-acl",
       {{"system.posix_acl_default", folderDefault, true},
        {"system.posix_acl_access", acl, false}},
       false},
      // Only root may set this one: the user's save writes in place.
      {"attribute-the-user-may-not-set", {{"security.brisquel", "kept", false}}, true},
  };
  for (const Case& c : cases) {
    if (c.savedByTheUser && !RunningAsRoot()) continue;
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write |
                           fs::perms::group_read | fs::perms::others_read;
    const std::string path =
        PlaceFile(c.name, {fs::perms::all, false, mode, c.savedByTheUser}, "[old]\r\n");
    const std::string folder = fs::path(path).parent_path();
    for (const ExtendedAttribute& a : c.attributes) {
      const std::string& on = a.onFolder ? folder : path;
      if (setxattr(on.c_str(), a.name, a.value.data(), a.value.size(), 0) != 0) {
        GTEST_SKIP() << a.name << ": " << std::strerror(errno);
      }
    }
    const fs::perms modeWithAcl = fs::status(path).permissions();
    EXPECT_EQ(c.savedByTheUser ? SaveAs(path) : Save(path), "done") << c.name;
    EXPECT_EQ(Contents(path), kNewText) << c.name;
    std::string accessAcl = "none";
    for (const ExtendedAttribute& a : c.attributes) {
      if (a.onFolder) continue;
      EXPECT_EQ(AttributeOf(path, a.name), a.value) << c.name << " " << a.name;
      if (std::string(a.name) == "system.posix_acl_access") accessAcl = a.value;
    }
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), accessAcl) << c.name;
    EXPECT_EQ(fs::status(path).permissions(), modeWithAcl) << c.name;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
  }
}

// A file the save creates has the rights that creating it with mode 0666 gives: the umask
// applies, or the folder's default ACL, whose mask then lets the group entries write.
TEST_F(WholeFileWriteTest, ANewFileGetsTheRightsOfAFileMadeWithMode0666) {
  constexpr uint32_t kReadExecute = 5;
  const std::string folderDefault = AccessControlList({{kUserObj, kAll, kNoId},
                                                       {kNamedUser, kAll, kDaemon},
                                                       {kGroupObj, kReadExecute, kNoId},
                                                       {kMask, kAll, kNoId},
                                                       {kOther, kReadExecute, kNoId}});
  const std::string fileAcl = AccessControlList({{kUserObj, kReadWrite, kNoId},
                                                 {kNamedUser, kAll, kDaemon},
                                                 {kGroupObj, kReadExecute, kNoId},
                                                 {kMask, kReadWrite, kNoId},
                                                 {kOther, kRead, kNoId}});
  struct Case {
    const char* name;
    mode_t umask;
    bool defaultAcl;
    fs::perms mode;
    const std::string& acl;  // "none" for none
  } cases[] = {
      {"umask-027", 027, false, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read, "none"},
      {"folder-default-acl", 077, true, fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read, fileAcl},
  };
  for (const Case& c : cases) {
    const std::string folder = Path(c.name);
    fs::create_directory(folder);
    if (c.defaultAcl && setxattr(folder.c_str(), "system.posix_acl_default", folderDefault.data(),
                                 folderDefault.size(), 0) != 0) {
      GTEST_SKIP() << "no default ACL: " << std::strerror(errno);
    }
    const std::string path = folder + "/p.ini";
    EXPECT_EQ(InChild([&] {
                umask(c.umask);
                return Save(path);
              }),
              "done")
        << c.name;
    EXPECT_EQ(fs::status(path).permissions(), c.mode) << c.name;
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), c.acl) << c.name;
  }
}

// A name that uses all of the name limit saves: the temporary name beside it is cut to fit.
TEST_F(WholeFileWriteTest, ALongNameSaves) {
  for (size_t length : {248, 249, 255}) {
    const std::string folder = Path("long-" + std::to_string(length));
    fs::create_directory(folder);
    const std::string path = folder + "/" + std::string(length - 4, 'n') + ".bsq";
    EXPECT_EQ(Save(path, "first"), "done") << length;  // a new file
    EXPECT_EQ(Save(path), "done") << length;           // over the old one
    EXPECT_EQ(Contents(path), kNewText) << length;
    EXPECT_EQ(EntriesIn(folder), 1u) << length;
  }
}

struct Link {
  std::string name;
  std::string to;  // relative to the case's folder; absolute when it starts with '/'
};
// link.ini, then links 1 to count - 1, the last naming real.ini.
std::vector<Link> Chain(int count) {
  std::vector<Link> links;
  for (int i = 0; i < count; ++i) {
    links.push_back({i == 0 ? "link.ini" : std::to_string(i),
                     i == count - 1 ? "real.ini" : std::to_string(i + 1)});
  }
  return links;
}

// A link stays a link, also one whose file does not exist yet: the file it names gets the
// text.
TEST_F(WholeFileWriteTest, SavingThroughALinkWritesTheFileItNames) {
  struct Case {
    const char* name;
    std::vector<Link> links;  // the first is saved through
    const char* file;         // the file at the end of the links
    bool fileExists;
  } cases[] = {
      {"to-a-file", {{"link.ini", "real.ini"}}, "real.ini", true},
      {"dangling", {{"link.ini", "real.ini"}}, "real.ini", false},
      {"dangling-absolute", {{"link.ini", "/real.ini"}}, "real.ini", false},
      {"dangling-chain", {{"link.ini", "sub/mid.ini"}, {"sub/mid.ini", "real.ini"}},
       "sub/real.ini", false},
      {"chain-as-long-as-followed", Chain(40), "real.ini", false},
  };
  for (const Case& c : cases) {
    const std::string folder = Path(c.name);
    fs::create_directories(folder + "/sub");
    for (const Link& link : c.links) {
      const std::string to = link.to[0] == '/' ? folder + link.to : link.to;
      fs::create_symlink(to, folder + "/" + link.name);
    }
    const std::string file = folder + "/" + c.file;
    if (c.fileExists) Put(file, "[old]\r\n");
    EXPECT_EQ(Save(folder + "/" + c.links[0].name), "done") << c.name;
    for (const Link& link : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder + "/" + link.name)) << c.name << " " << link.name;
    }
    EXPECT_EQ(Contents(file), kNewText) << c.name;
    // the links, sub/ and the file; the chain into sub/ leaves sub/ with two
    EXPECT_EQ(EntriesIn(fs::path(file).parent_path()), c.file[0] == 's' ? 2u : c.links.size() + 2)
        << c.name;
  }
}

// A chain longer than the system follows is refused as opening it is, and its last link stays.
TEST_F(WholeFileWriteTest, AChainOfLinksTooLongToFollowIsRefused) {
  for (const bool fileExists : {false, true}) {
    const std::string folder = Path(fileExists ? "to-a-file" : "dangling");
    fs::create_directory(folder);
    for (const Link& link : Chain(41)) fs::create_symlink(link.to, folder + "/" + link.name);
    if (fileExists) Put(folder + "/real.ini", "[old]\r\n");
    EXPECT_EQ(Save(folder + "/link.ini"), "create: Too many levels of symbolic links")
        << fileExists;
    EXPECT_TRUE(fs::is_symlink(folder + "/40")) << fileExists;
    EXPECT_EQ(EntriesIn(folder), fileExists ? 42u : 41u) << fileExists;
    if (fileExists) {
      EXPECT_EQ(Contents(folder + "/real.ini"), "[old]\r\n");
    }
  }
}

// A read gives the whole file; a folder or a chain of links too long to follow names
// something that cannot be read, a missing name nothing; a file that gives fewer bytes than
// its size fails and leaves no text.
TEST(WholeFileReadTest, AReadGivesTheWholeFileOrSaysWhyNot) {
  TestFolder folder;
  folder.Write("p.ini", "[S]\r\nk=1\r\n");
  folder.Write("empty.ini", "");
  folder.MakeDir("folder.ini");
  fs::create_symlink("loop-b.ini", folder.Path("loop-a.ini"));
  fs::create_symlink("loop-a.ini", folder.Path("loop-b.ini"));
  // A file whose size says more than a read gives, as the kernel's own files do.
  const bool shortFile = fs::exists("/sys/devices/system/cpu/online");
  if (shortFile) fs::create_symlink("/sys/devices/system/cpu/online", folder.Path("short.ini"));
  const struct {
    const char* name;
    const char* outcome;
  } cases[] = {
      {"p.ini", "text [S]\r\nk=1\r\n"},
      {"empty.ini", "text "},
      {"missing.ini", "nothing: open: No such file or directory (unsized)"},
      {"folder.ini", "open: Is a directory (unsized)"},
      {"loop-a.ini", "open: Too many levels of symbolic links (unsized)"},
      {"short.ini", "read: short (0 bytes)"},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) == "short.ini" && !shortFile) continue;
    EXPECT_EQ(ReadOutcome(folder.Path(c.name)), c.outcome) << c.name;
  }
}

// A pipe has no size: its read holds whatever its writer writes, however long, until it ends.
TEST(WholeFileReadTest, APipeGivesAllItsWriterWrites) {
  TestFolder folder;
  const std::string path = folder.Path("pipe.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string text = "[S]\r\nt=" + std::string(200000, 'x') + "\r\n";
  const pid_t writer = fork();
  if (writer == 0) {
    std::ofstream(path, std::ios::binary) << text;
    _exit(0);
  }
  const std::string outcome = ReadOutcome(path);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(outcome.size(), 5 + text.size());  // a difference in so long a text, in brief
  EXPECT_TRUE(outcome == "text " + text);
}

// Whether the thread is blocked in the call, as the kernel shows it; false where it ends first
// (done) or does not block within ten seconds.
bool BlockedIn(pid_t thread, long call, const std::atomic<bool>& done) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/syscall";
  for (int ms = 0; ms < 10000 && !done; ++ms) {
    std::ifstream shown(path);
    long number = -1;
    if (shown >> number && number == call) return true;
    usleep(1000);
  }
  return false;
}

// A save in place holds the file's lock through its write, in which the file grows by a copy
// of the new text and shrinks again: a read meanwhile waits for its end and gets the text it
// leaves whole.
TEST(WholeFileReadTest, AReadWaitsForASaveInPlaceAndGetsItsText) {
  if (!fs::exists("/proc/self/syscall")) GTEST_SKIP() << "no view of a thread's system call";
  TestFolder folder;
  const std::string path = folder.Path("p.ini");
  folder.Write("p.ini", "[old]\r\nkey=" + std::string(200, 'o') + "\r\n");
  const int save = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(save, LOCK_EX), 0);
  std::atomic<pid_t> reader{0};
  std::atomic<bool> done{false};
  std::string outcome;
  std::thread read([&] {
    reader = static_cast<pid_t>(syscall(SYS_gettid));
    outcome = ReadOutcome(path);
    done = true;
  });
  while (reader == 0) std::this_thread::yield();
  const bool waited = BlockedIn(reader, __NR_flock, done);
  EXPECT_EQ(pwrite(save, kNewText.data(), kNewText.size(), 0),
            static_cast<ssize_t>(kNewText.size()));
  EXPECT_EQ(ftruncate(save, static_cast<off_t>(kNewText.size())), 0);
  flock(save, LOCK_UN);
  read.join();
  close(save);
  EXPECT_EQ(outcome, "text " + kNewText) << (waited ? "" : "the read did not wait for the lock");
}

// Where the file system has no locks, the read goes on without one.
TEST(WholeFileReadTest, AReadWithoutLocksGivesTheWholeFile) {
  TestFolder folder;
  folder.Write("p.ini", kNewText);
  const std::string outcome = InChild([&]() -> std::string {
    if (!FailSystemCalls({{__NR_flock}}, ENOLCK)) return "no system call filter";
    return ReadOutcome(folder.Path("p.ini"));
  });
  if (outcome == "no system call filter") GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, "text " + kNewText);
}

}  // namespace

// The program itself, started as a child process without a display, in a home and a
// configuration folder of its own: its command line, its messages, its exit codes and its
// answer to SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/Display.h"
#include "tests/TestFolder.h"
#include "tests/app/CommandLineUsage.h"
#include "tests/app/PassDescriptor.h"
#include "tests/app/ProjectText.h"

extern char** environ;

namespace {

const char kLogLine[] =
    "192.0.2.7 - - [14/Dec/2026:10:00:00 +0100] \"GET /index.html HTTP/1.1\" 200 512 \"-\" "
    "\"Mozilla/5.0\"\n";

// A script that writes every line into one file.
std::string WriteAllScript(const std::string& output) {
  return "@rule:all\n@field:none\n@condition:always\n@action:write\n@actionval:" + output + "\n";
}

// Lines of kLogLine, each with a url of its own.
std::string NumberedLog(int lines) {
  std::string log;
  for (int i = 0; i < lines; ++i) {
    std::string line(kLogLine);
    line.replace(line.find("index"), 5, std::to_string(100000 + i));
    log += line;
  }
  return log;
}

std::size_t CountLines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A cancelled run stops at a progress point of its log, after a whole number of lines, all of
// them written.
void ExpectStoppedAtAProgressPoint(const std::string& log, const std::string& out) {
  const std::size_t lines = CountLines(out);
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, CountLines(log));
  EXPECT_EQ(0u, lines % 3000);
  EXPECT_EQ(log.substr(0, out.size()), out);
}

// Whether the signal is in a signal set that /proc tells of the process: "ShdPnd:" (sent, still
// waiting to be taken by one of its threads), "SigCgt:" (taken by a handler of its own).
bool SignalIn(pid_t process, const std::string& set, int signal) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(set, 0) == 0) {
      return (std::stoull(line.substr(set.size()), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

// Opens a FIFO for writing, without blocking, once the program has it open for reading; -1 when
// that does not happen in time.
int OpenWhenRead(const std::string& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int writer = -1;
  while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return writer;
}

// Writes all of the text into a FIFO opened without blocking, as fast as its reader takes it;
// false where the reader has gone (or takes nothing for a long while).
bool Feed(int fifo, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fifo, text.data() + done, text.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (errno == EAGAIN) {
      pollfd ready{fifo, POLLOUT, 0};
      if (poll(&ready, 1, 10000) <= 0 || (ready.revents & POLLOUT) == 0) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// What a FIFO opened without blocking holds until its writer closes it (or writes nothing for a
// long while); closes it.
std::string ReadToEnd(int fifo) {
  std::string text;
  char buffer[4096];
  for (pollfd ready{fifo, POLLIN, 0}; poll(&ready, 1, 10000) > 0;) {
    const ssize_t got = read(fifo, buffer, sizeof buffer);
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    if (got == 0 || (got < 0 && errno != EAGAIN)) break;
  }
  close(fifo);
  return text;
}

// The flags (O_WRONLY, O_CLOEXEC, ...) of the open that the program's main thread waits in (of
// a FIFO with no partner yet), -1 when it waits in none, or nothing where this kernel does not
// say what a process waits in.
std::optional<int> OpenWaitedIn(pid_t process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/syscall");
  std::string number;
  std::string directory;
  std::string name;
  std::string flags;
  if (!(file >> number)) return std::nullopt;
  if (number != std::to_string(SYS_openat) || !(file >> directory >> name >> flags)) return -1;
  return static_cast<int>(std::stoul(flags, nullptr, 16));
}

// Waits until the program waits to open a FIFO for reading or for writing (mode); nothing where
// this kernel does not say what a process waits in.
std::optional<int> WaitUntilOpenWaited(pid_t process, int mode) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::optional<int> waits;
  while ((waits = OpenWaitedIn(process)) && (*waits < 0 || (*waits & O_ACCMODE) != mode) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return waits;
}

// Whether the program's main thread waits in the system call (a write to a full pipe, a lock).
bool WaitsIn(pid_t process, long call) {
  std::ifstream file("/proc/" + std::to_string(process) + "/syscall");
  std::string number;
  return file >> number && number == std::to_string(call);
}

// Whether the child is still there after a moment: a hard stop would have ended it by then.
bool StillRunning(pid_t child) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  siginfo_t ended{};
  return waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == 0;
}

// An X server of the test's own on ":N", at the abstract socket that libxcb tries first: it
// takes every connection and either never answers, or answers the connection setup as a
// server of one screen and then says nothing more.
class FakeXServer {
 public:
  enum class Answers { Never, OneScreen };

  explicit FakeXServer(Answers answers) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 900; number < 1000 && display_.empty(); ++number) {
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      if (std::filesystem::exists(name)) continue;  // a real server's
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        display_ = ":" + std::to_string(number);
      }
    }
    listen(listener_, 16);
    if (answers == Answers::OneScreen && pipe2(stop_, O_CLOEXEC) == 0) {
      server_ = std::thread([this] { Serve(); });
    }
  }
  ~FakeXServer() {
    if (server_.joinable()) {
      close(stop_[1]);
      server_.join();
      close(stop_[0]);
    }
    for (int client : clients_) close(client);
    close(listener_);
  }
  FakeXServer(const FakeXServer&) = delete;  // owns its socket and thread
  FakeXServer& operator=(const FakeXServer&) = delete;

  // ":N"; empty when no number was free.
  const std::string& Display() const { return display_; }

 private:
  void Serve() {
    for (;;) {
      pollfd ready[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(ready, 2, -1) < 0 && errno != EINTR) return;
      if (ready[1].revents != 0) return;
      if ((ready[0].revents & POLLIN) == 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      clients_.push_back(client);
      // The client's setup request first: its 12 bytes, then its authority's name and data.
      unsigned char request[12];
      if (recv(client, request, sizeof request, MSG_WAITALL) != sizeof request) continue;
      const auto padded = [](unsigned length) { return (length + 3) / 4 * 4; };
      std::vector<unsigned char> authority(padded(request[6] | request[7] << 8) +
                                           padded(request[8] | request[9] << 8));
      if (!authority.empty()) recv(client, authority.data(), authority.size(), MSG_WAITALL);
      const std::string reply = OneScreenSetup();
      [[maybe_unused]] ssize_t sent = send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  // A successful connection setup, least significant byte first as the client asks on this
  // machine: a vendor "fake", no pixmap formats, one screen of 640 by 480 with no depths.
  static std::string OneScreenSetup() {
    std::string data;
    const auto put = [&data](uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) data += static_cast<char>(value >> (8 * i) & 0xff);
    };
    put(1, 4);                 // release
    put(0x200000, 4);          // resource id base
    put(0x1fffff, 4);          // resource id mask
    put(0, 4);                 // motion buffer size
    put(4, 2);                 // vendor length
    put(65535, 2);             // maximum request length
    put(1, 1);                 // screens
    put(0, 1);                 // pixmap formats
    for (uint32_t byte : {0, 0, 32, 32, 8, 255}) put(byte, 1);  // orders, units, key codes
    put(0, 4);                 // pad
    data += "fake";
    put(0x100, 4);             // root window
    put(0x20, 4);              // default colour map
    put(0xffffff, 4);          // white
    put(0, 4);                 // black
    put(0, 4);                 // current input masks
    for (uint32_t size : {640, 480, 100, 100, 1, 1}) put(size, 2);  // pixels, mm, colour maps
    put(0x21, 4);              // root visual
    for (uint32_t byte : {0, 0, 24, 0}) put(byte, 1);  // backing stores, save unders, depth, depths
    std::string reply;
    reply += '\1';
    reply += '\0';
    reply += std::string("\x0b\0\0\0", 4);  // protocol 11.0
    reply += static_cast<char>(data.size() / 4);
    reply += '\0';
    return reply + data;
  }

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string display_;
  std::thread server_;
  std::vector<int> clients_;
};

// A socket that takes connections at this path and answers nothing, as a compositor would
// listen on its WAYLAND_DISPLAY.
int ListenAt(const std::string& path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
  bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  listen(listener, 16);
  return listener;
}

// One run of the program: its exit code (or -1 when it did not end in time) and what it
// wrote to the standard error stream.
struct Outcome {
  int exitCode = -1;
  int signal = 0;  // the signal that ended it, if one did
  std::string errors;
};

class BrisquelProgramTest : public ::testing::Test {
 protected:
  BrisquelProgramTest() {
    root_.MakeDir("home");
    root_.MakeDir("work");
    root_.MakeDir("run");
    chmod(root_.Path("run").c_str(), 0700);
  }

  // The configuration folder the program chooses in its home: below the documents folder.
  std::string ConfigDir() const { return root_.Dir("home/Documents/Tarnwick/Brisquel"); }

  // Starts the program in the work folder with a clean environment and these variables.
  pid_t Start(const std::vector<std::string>& arguments,
              const std::vector<std::string>& variables = {}) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry(*variable);
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "HOME" ||
          name.rfind("XDG_", 0) == 0 || name == "QT_QPA_PLATFORM") {
        continue;
      }
      environment.push_back(entry);
    }
    environment.push_back("HOME=" + root_.Path("home"));
    environment.push_back("XDG_CONFIG_HOME=" + root_.Path("home/.config"));
    environment.push_back("XDG_RUNTIME_DIR=" + root_.Path("run"));
    environment.insert(environment.end(), variables.begin(), variables.end());

    std::vector<std::string> argv = launcher_;
    argv.push_back(BRISQUEL_PROGRAM);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (std::string& argument : argv) argp.push_back(argument.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto closed = [this](int stream) {
      return std::find(closedStreams_.begin(), closedStreams_.end(), stream) !=
             closedStreams_.end();
    };
    if (closed(0)) {
      posix_spawn_file_actions_addclose(&actions, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    for (const auto& [stream, name, given] :
         {std::tuple{1, "stdout", stdout_}, std::tuple{2, "stderr", stderr_}}) {
      if (closed(stream)) {
        posix_spawn_file_actions_addclose(&actions, stream);
      } else if (given) {
        posix_spawn_file_actions_adddup2(&actions, *given, stream);
      } else {
        posix_spawn_file_actions_addopen(&actions, stream, root_.Path(name).c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
      }
    }
    // The child works in the work folder, where relative log and output names land.
    const std::string work = root_.Path("work");
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    // The program gets the usual action of SIGXFSZ and SIGPIPE, whatever this process does
    // with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // A child inherits the limit; this process writes nothing while it is lowered.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    if (fileSizeLimit_) {
      rlimit lowered = before;
      lowered.rlim_cur = *fileSizeLimit_;
      setrlimit(RLIMIT_FSIZE, &lowered);
    }
    pid_t child = -1;
    const int failed =
        posix_spawn(&child, argp[0], &actions, &attributes, argp.data(), envp.data());
    setrlimit(RLIMIT_FSIZE, &before);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(0, failed) << std::strerror(failed);
    return failed == 0 ? child : -1;
  }

  // Waits for the child; one that has not ended after a while is killed and counts as -1.
  Outcome Wait(pid_t child, std::chrono::seconds limit = std::chrono::seconds(30)) {
    Outcome outcome;
    if (child <= 0) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the program did not end in time";
        outcome.errors = root_.Read("stderr");
        return outcome;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.errors = root_.Read("stderr");
    return outcome;
  }

  Outcome Run(const std::vector<std::string>& arguments) { return Wait(Start(arguments)); }

  // A writer of the FIFO once the child reads it; where it never does, the child is ended and
  // the test fails (-1).
  int WriterOnceRead(pid_t child, const std::string& fifo) {
    const int writer = OpenWhenRead(fifo);
    if (writer < 0) {
      kill(child, SIGKILL);
      Wait(child);
      ADD_FAILURE() << "the program never opened " << fifo;
    }
    return writer;
  }

  // Sends the signal and waits until the child has taken it: two signals sent before the first
  // is taken would arrive as one.
  static void SendAndWaitTaken(pid_t child, int signal) {
    kill(child, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SignalIn(child, "ShdPnd:", signal) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  TestFolder root_;
  // The soft limit on a file's size that the next started programs get, in bytes.
  std::optional<rlim_t> fileSizeLimit_;
  // Descriptors that the next started programs get as their standard output and error streams
  // in place of the files "stdout" and "stderr".
  std::optional<int> stdout_;
  std::optional<int> stderr_;
  // Standard descriptors (0, 1, 2) that the next started programs get closed.
  std::vector<int> closedStreams_;
  // What the next started programs are started through (its path first), which then starts
  // them with their arguments.
  std::vector<std::string> launcher_;
};

// Under root the program runs as a user whom rights bind, through this; elsewhere the user
// running the tests is one already.
std::vector<std::string> AsAnotherUser() {
  if (geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

TEST_F(BrisquelProgramTest, WithoutDisplayOrArgumentsSaysSoAndShowsTheUsage) {
  const Outcome outcome = Run({});
  EXPECT_EQ(0, outcome.exitCode);
  EXPECT_NE(std::string::npos, outcome.errors.find("No display")) << outcome.errors;
  EXPECT_NE(std::string::npos, outcome.errors.find(UsageText())) << outcome.errors;
}

TEST_F(BrisquelProgramTest, UnknownArgumentsShowTheUsageWithoutAnErrorLine) {
  for (const char* argument : {"-x", "-F", "--help"}) {
    SCOPED_TRACE(argument);
    const Outcome outcome = Run({argument});
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_NE(std::string::npos, outcome.errors.find(UsageText())) << outcome.errors;
    EXPECT_EQ(std::string::npos, outcome.errors.find("No display"));
  }
}

TEST_F(BrisquelProgramTest, AMissingFileNameShowsTheUsageWithItsErrorLine) {
  const Outcome outcome = Run({"-nogui", "-f"});
  EXPECT_EQ(0, outcome.exitCode);
  // After -nogui the text goes to the standard error stream exactly as it stands.
  EXPECT_NE(std::string::npos,
            outcome.errors.find(UsageText("ERROR: -f option needs to specify project file name")))
      << outcome.errors;
}

TEST_F(BrisquelProgramTest, TheArgumentAfterDashFIsAFileNameEvenWhenItIsASwitch) {
  root_.Write("work/access.log", kLogLine);
  root_.Write("work/all.bsq", ProjectText("access.log\n", WriteAllScript("out.log")));
  const Outcome outcome = Run({"-p", "./all.bsq", "-f", "-go"});
  EXPECT_EQ(0, outcome.exitCode) << outcome.errors;
  EXPECT_FALSE(root_.Exists("work/out.log"));  // nothing ran
  EXPECT_TRUE(std::filesystem::exists(ConfigDir() + "Brisquel.ini"));
}

TEST_F(BrisquelProgramTest, NoGuiRunsTheExampleProject) {
  std::filesystem::copy(BRISQUEL_EXAMPLES, root_.Path("work"),
                        std::filesystem::copy_options::recursive);
  const Outcome outcome = Run({"-nogui", "-p", "./Example.bsq"});
  EXPECT_EQ(0, outcome.exitCode) << outcome.errors;
  const std::string log = root_.Read("work/access.log");
  const std::string errors = root_.Read("work/out-errors.log");
  EXPECT_GT(CountLines(errors), 0u);
  EXPECT_EQ(std::string::npos, errors.find("\" 200 "));
  EXPECT_EQ(CountLines(log), CountLines(root_.Read("work/out-anonymised.log")) +
                                 CountLines(root_.Read("work/out-crawlers.log")));
  EXPECT_TRUE(root_.Exists("work/out-host-192.0.2.10.log"));
  EXPECT_TRUE(root_.Exists("work/out-14-Dec-2026.log"));
}

TEST_F(BrisquelProgramTest, AScriptErrorUnderNoGuiAndCloseEndsWithStatusOne) {
  root_.Write("work/bad.bsq", ProjectText("access.log\n", "@rule:x\n@field:Host\n"));
  const Outcome outcome = Run({"-nogui", "-close", "-p", "./bad.bsq"});
  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_NE(std::string::npos,
            outcome.errors.find("Tessel Parser Reports:\r\n\r\nScript Error on Line 2: \r\n"
                                "Unknown variable id."))
      << outcome.errors;
}

TEST_F(BrisquelProgramTest, AScriptThatDoesNotOpenIsReportedAndTheRunStillGoes) {
  root_.Write("work/access.log", std::string(kLogLine) + kLogLine);
  root_.Write("work/all.txt", WriteAllScript("out.log"));
  const Outcome outcome =
      Run({"-f", "access.log", "-s", "missing.txt", "-s", "./all.txt", "-nogui"});
  // The finished run does not hide the script that was not read from a batch caller.
  EXPECT_EQ(1, outcome.exitCode);
  EXPECT_NE(std::string::npos, outcome.errors.find("Unable to open missing.txt"))
      << outcome.errors;
  EXPECT_EQ(2u, CountLines(root_.Read("work/out.log")));
}

TEST_F(BrisquelProgramTest, ABareProjectNameIsFoundInTheConfigurationFolderFirst) {
  root_.Write("work/access.log", kLogLine);
  const std::string log = root_.Path("work/access.log") + "\n";
  // Start once so that the configuration folder exists.
  ASSERT_EQ(0, Run({"-nogui"}).exitCode);
  root_.Write(ConfigDir().substr(root_.Dir().size()) + "Named.bsq",
              ProjectText(log, WriteAllScript("from-config.log")));
  root_.Write(ConfigDir().substr(root_.Dir().size()) + "Projects/Named.bsq",
              ProjectText(log, WriteAllScript("from-projects.log")));
  root_.Write("work/Named.bsq", ProjectText(log, WriteAllScript("from-work.log")));
  EXPECT_EQ(0, Run({"-nogui", "-p", "Named.bsq"}).exitCode);
  EXPECT_TRUE(root_.Exists("work/from-config.log"));
  EXPECT_FALSE(root_.Exists("work/from-projects.log"));
  EXPECT_FALSE(root_.Exists("work/from-work.log"));

  std::filesystem::remove(ConfigDir() + "Named.bsq");
  EXPECT_EQ(0, Run({"-nogui", "-p", "Named.bsq"}).exitCode);
  EXPECT_TRUE(root_.Exists("work/from-projects.log"));
}

// A display named but not there (a stale ssh session's, a cron job's) is no display.
TEST_F(BrisquelProgramTest, ADisplayThatDoesNotOpenCountsAsNone) {
  root_.Write("work/access.log", kLogLine);
  root_.Write("work/all.bsq", ProjectText("access.log\n", WriteAllScript("out.log")));
  // A server that never answers holds the start no longer than the check's limit; one of a
  // single screen has no screen 3.
  const FakeXServer silent(FakeXServer::Answers::Never);
  const FakeXServer oneScreen(FakeXServer::Answers::OneScreen);
  ASSERT_FALSE(silent.Display().empty());
  ASSERT_FALSE(oneScreen.Display().empty());
  const std::string thirdScreen = oneScreen.Display() + ".3";
  // A compositor's socket, with no Wayland plugin for Qt to reach it through.
  const int compositor = ListenAt(root_.Path("run/wayland-987"));
  const struct {
    std::vector<std::string> variables;
    std::string named;
  } cases[] = {
      {{"DISPLAY=:987"}, ":987"},
      {{"WAYLAND_DISPLAY=nowhere-987"}, "nowhere-987"},
      {{"DISPLAY=:987", "WAYLAND_DISPLAY=nowhere-987"}, ":987 nor nowhere-987"},
      {{"DISPLAY=" + thirdScreen}, thirdScreen},
      {{"DISPLAY=" + silent.Display()}, silent.Display()},
      {{"WAYLAND_DISPLAY=wayland-987"}, "wayland-987"},
      // A desktop's choice of platform, inherited by a batch job, would make Qt abort.
      {{"DISPLAY=:987", "QT_QPA_PLATFORM=xcb"}, ":987"},
      {{"WAYLAND_DISPLAY=nowhere-987", "QT_QPA_PLATFORM=wayland;xcb:nomitshm"}, "nowhere-987"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    if (c.named == "wayland-987" && QtHasWaylandPlugin()) {
      std::cout << "Qt's Wayland plugin is installed: the listening compositor counts\n";
      continue;
    }
    const std::string said = "Cannot open the display " + c.named + ": running without a window.\n";
    std::filesystem::remove(root_.Path("work/out.log"));
    const Outcome run = Wait(Start({"-nogui", "-p", "./all.bsq"}, c.variables));
    EXPECT_EQ(0, run.exitCode) << run.errors;
    EXPECT_EQ(said, run.errors);
    EXPECT_EQ(kLogLine, root_.Read("work/out.log"));

    // Without arguments the window closes by itself, as without any display.
    const Outcome bare = Wait(Start({}, c.variables));
    EXPECT_EQ(0, bare.exitCode) << bare.errors;
    EXPECT_EQ(0u, bare.errors.find(said)) << bare.errors;
    EXPECT_NE(std::string::npos, bare.errors.find("No display")) << bare.errors;
  }
  close(compositor);
}

// A batch run on a desktop waits for nobody: a project that does not read and settings that do
// not read are reported on stderr, where a box would wait for a click for ever.
TEST_F(BrisquelProgramTest, ABatchRunOnADisplayWaitsForNoClick) {
  const FakeXServer desktop(FakeXServer::Answers::OneScreen);
  ASSERT_FALSE(desktop.Display().empty());
  const std::vector<std::string> display{"DISPLAY=" + desktop.Display(),
                                         "QT_QPA_PLATFORM=offscreen"};
  root_.MakeDir("work/folder.bsq");
  const Outcome project = Wait(Start({"-nogui", "-p", "folder.bsq"}, display));
  EXPECT_EQ(1, project.exitCode) << project.errors;
  EXPECT_NE(std::string::npos, project.errors.find("folder.bsq\". Is a directory")) << project.errors;

  root_.Write("work/access.log", kLogLine);
  root_.Write("work/all.bsq", ProjectText("access.log\n", WriteAllScript("out.log")));
  std::filesystem::remove(ConfigDir() + "Brisquel.ini");
  std::filesystem::create_directory(ConfigDir() + "Brisquel.ini");
  const Outcome settings = Wait(Start({"-p", "./all.bsq", "-nogui"}, display));
  EXPECT_EQ(0, settings.exitCode) << settings.errors;
  EXPECT_NE(std::string::npos, settings.errors.find("The settings file could not be read"))
      << settings.errors;
  EXPECT_EQ(kLogLine, root_.Read("work/out.log"));
}

// A program started with its standard streams closed (by a service manager, a start script)
// runs and ends as with them open: its messages go nowhere, never into a descriptor of its own
// that took a stream's number.
TEST_F(BrisquelProgramTest, ClosedStandardStreamsChangeNeitherTheRunNorTheStatus) {
  const std::string log = NumberedLog(3);
  root_.Write("work/access.log", log);
  root_.Write("work/all.bsq", ProjectText("access.log\n", WriteAllScript("out.log")));
  const struct {
    std::vector<int> closed;
    std::vector<std::string> arguments;
    int status;
    bool runs;
  } cases[] = {
      {{0, 1, 2}, {"-nogui", "-bogus", "-p", "./all.bsq"}, 0, true},
      {{0, 1, 2}, {"-nogui", "-p", "./all.bsq", "-s", "missing.txt"}, 1, true},
      {{0, 1, 2}, {"-help", "-nogui"}, 0, false},
      {{0, 2}, {"-nogui", "-bogus", "-p", "./all.bsq"}, 0, true},
      {{1, 2}, {"-nogui", "-bogus", "-p", "./all.bsq"}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " closed " +
                 testing::PrintToString(c.closed));
    std::filesystem::remove(root_.Path("work/out.log"));
    closedStreams_ = c.closed;
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(c.status, outcome.exitCode) << outcome.errors;
    EXPECT_EQ(c.runs ? log : "", root_.Exists("work/out.log") ? root_.Read("work/out.log") : "");
  }
}

// A stop that comes once the event loop is over, while the program takes its window and Qt
// down, ends it with 2 as any stop after its close does, not by the signal's usual action.
// The program's end is held at its last system call, in the state its teardown left it in,
// while the signal comes.
TEST_F(BrisquelProgramTest, AStopWhileTheProgramIsTakenDownEndsItWithTwo) {
  int channel[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, channel));
  fcntl(channel[0], F_SETFD, FD_CLOEXEC);  // the launcher inherits only its own end
  launcher_ = {BRISQUEL_PAUSE_AT_EXIT, std::to_string(channel[1])};
  const pid_t child = Start({"-nogui"});
  close(channel[1]);
  const int listener = ReceiveDescriptor(channel[0]);
  close(channel[0]);
  if (listener < 0) {
    Wait(child);
    GTEST_SKIP() << "no system call filter";
  }
  pollfd ending{listener, POLLIN, 0};
  ASSERT_EQ(1, poll(&ending, 1, 30000)) << "the program did not end";
  seccomp_notif call{};
  ASSERT_EQ(0, ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call));
  kill(child, SIGTERM);
  // Every end after the signal's goes on.
  std::atomic<bool> ended{false};
  std::thread letGo([&] {
    for (pollfd next{listener, POLLIN, 0}; !ended;) {
      if (poll(&next, 1, 50) != 1 || (next.revents & POLLIN) == 0) continue;
      seccomp_notif again{};
      if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &again) != 0) continue;
      seccomp_notif_resp answer{};
      answer.id = again.id;
      answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
      ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
  });
  const Outcome outcome = Wait(child);
  ended = true;
  letGo.join();
  close(listener);
  EXPECT_EQ(0, outcome.signal);
  EXPECT_EQ(2, outcome.exitCode) << outcome.errors;
}

// A start that waits for another instance's save of the settings has changed nothing: a stop
// meanwhile ends it with 2 at once, as a stop before the command line's run does.
TEST_F(BrisquelProgramTest, AStopWhileTheStartWaitsForASaveOfTheSettingsEndsItWithTwo) {
  if (!std::filesystem::exists("/proc/self/syscall")) {
    GTEST_SKIP() << "this kernel does not say what a process waits in";
  }
  const std::string settings = ConfigDir() + "Brisquel.ini";
  const std::string text =
      "[FilterConfigForm.rsPropSaverMain]\r\nacSplitterPanelMain.SplitterPos=152\r\n\r\n";
  root_.Write(settings.substr(root_.Dir().size()), text);
  // The other instance's save in place, as it holds the file.
  const int save = open(settings.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(0, flock(save, LOCK_EX));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t child = Start({"-nogui"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!WaitsIn(child, SYS_flock) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, signal);
    const Outcome outcome = Wait(child, std::chrono::seconds(10));
    EXPECT_EQ(0, outcome.signal);
    EXPECT_EQ(2, outcome.exitCode) << outcome.errors;
  }
  close(save);
  EXPECT_EQ(text, root_.Read(settings.substr(root_.Dir().size())));
}

// Settings that cannot be read at the start and cannot be moved aside either (a file its user
// may write but not read, in a folder the user may not write) are the user's still: the close
// leaves them as they are and says so, and the next start tries them again.
TEST_F(BrisquelProgramTest, SettingsThatCannotBeReadNorMovedAsideAreKept) {
  const std::string settings = ConfigDir() + "Brisquel.ini";
  const std::string mine = "[FilterConfigForm.rsPropSaverMain]\r\nMine=text:\"precious\"\r\n";
  std::filesystem::create_directories(ConfigDir());
  root_.Write(settings.substr(root_.Dir().size()), mine);
  namespace fs = std::filesystem;
  fs::permissions(root_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  fs::permissions(settings, fs::perms::owner_write | fs::perms::group_write |
                                fs::perms::others_write);
  fs::permissions(ConfigDir(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  // The other user may enter the test's folder and read what it holds, but write in none of it.
  launcher_ = AsAnotherUser();
  for (const char* start : {"first", "next"}) {
    SCOPED_TRACE(start);
    // Without a display the window closes once the command line is done.
    const Outcome outcome = Run({});
    if (outcome.exitCode == 126 || outcome.exitCode == 127) {
      GTEST_SKIP() << "the other user cannot start the program: " << outcome.errors;
    }
    EXPECT_EQ(0, outcome.exitCode) << outcome.errors;
    EXPECT_NE(std::string::npos, outcome.errors.find("The settings file could not be read:\r\n"
                                                     "Cannot open file \"" + settings + "\"."))
        << outcome.errors;
    EXPECT_NE(std::string::npos, outcome.errors.find("It could not be moved aside either"));
    EXPECT_NE(std::string::npos,
              outcome.errors.find("The settings were not saved: " + settings +
                                  " could not be read at the start and is left as it is.\n"))
        << outcome.errors;
  }
  fs::permissions(ConfigDir(), fs::perms::owner_all);
  fs::permissions(settings, fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(mine, root_.Read(settings.substr(root_.Dir().size())));
  EXPECT_FALSE(fs::exists(settings + ".unreadable"));
}

// Past the limit on a file's size a write fails, and the run counts that output as lost; the
// signal that comes with the failed write must not kill the program with every other output.
TEST_F(BrisquelProgramTest, AFileSizeLimitCostsOneOutputAndEndsWithStatusOne) {
  std::string log;
  for (int i = 0; i < 400; ++i) log += kLogLine;  // about 40 KB from 192.0.2.7
  std::vector<std::string> others;
  for (int host = 1; host <= 5; ++host) {
    std::string line(kLogLine);
    line.replace(0, 9, "198.51.100." + std::to_string(host));
    others.push_back(line);
  }
  root_.Write("work/access.log", log + others[0] + others[1] + others[2] + others[3] + others[4]);
  root_.Write("work/hosts.bsq", ProjectText("access.log\n",
                                            "@rule:per host\n@field:host\n@condition:always\n"
                                            "@action:write\n@actionval:out-%host%.log\n"));
  fileSizeLimit_ = 16384;
  const Outcome outcome = Run({"-nogui", "-p", "./hosts.bsq"});
  fileSizeLimit_.reset();
  EXPECT_EQ(1, outcome.exitCode) << "signal " << outcome.signal << ": " << outcome.errors;
  EXPECT_NE(std::string::npos, outcome.errors.find("1 output failed")) << outcome.errors;
  EXPECT_NE(std::string::npos, outcome.errors.find("out-192.0.2.7.log")) << outcome.errors;
  EXPECT_NE(std::string::npos, outcome.errors.find(std::strerror(EFBIG))) << outcome.errors;
  for (int host = 1; host <= 5; ++host) {
    EXPECT_EQ(others[host - 1], root_.Read("work/out-198.51.100." + std::to_string(host) + ".log"));
  }
  EXPECT_EQ(log.substr(0, 16384), root_.Read("work/out-192.0.2.7.log"));
}

// Two instances sharing a configuration folder never run each other's script, and none leaves
// its script behind.
TEST_F(BrisquelProgramTest, EachProcessRunsItsOwnScript) {
  root_.Write("work/access.log", kLogLine);
  const std::vector<std::string> names{"a", "b", "c"};
  for (const std::string& name : names) {
    root_.Write("work/" + name + ".bsq",
                ProjectText("access.log\n", WriteAllScript("out-" + name + ".log")));
  }
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> children;
    for (const std::string& name : names) {
      std::filesystem::remove(root_.Path("work/out-" + name + ".log"));
      children.push_back(Start({"-nogui", "-p", "./" + name + ".bsq"}));
    }
    for (pid_t child : children) EXPECT_EQ(0, Wait(child).exitCode);
    for (const std::string& name : names) {
      EXPECT_EQ(kLogLine, root_.Read("work/out-" + name + ".log")) << name;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(ConfigDir())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("tempscript"))
        << entry.path();
  }
}

// Blocked in the kernel (reading a FIFO whose writer writes nothing), the program cannot take a
// close; the second signal ends it at once with status 2, also in a run that starts after the
// command line has closed the window.
TEST_F(BrisquelProgramTest, ASecondSigtermWhileTheFirstWaitsEndsTheProgramWithTwo) {
  root_.Write("work/fifo.bsq", ProjectText("silent.fifo\n", WriteAllScript("out.log")));
  for (const char* closing : {"", "-x"}) {
    SCOPED_TRACE(closing);
    std::filesystem::remove(root_.Path("work/silent.fifo"));
    ASSERT_EQ(0, mkfifo(root_.Path("work/silent.fifo").c_str(), 0600));
    std::vector<std::string> arguments{"-nogui", "-p", "./fifo.bsq"};
    if (*closing != '\0') arguments.insert(arguments.begin(), closing);
    const pid_t child = Start(arguments);
    ASSERT_GT(child, 0);
    // A FIFO opens for writing without waiting only once a reader has it open: then the run
    // waits in the kernel for its first line, which never comes.
    const int writer = WriterOnceRead(child, root_.Path("work/silent.fifo"));
    if (writer < 0) return;
    SendAndWaitTaken(child, SIGTERM);
    EXPECT_TRUE(StillRunning(child));  // the first only asked
    kill(child, SIGTERM);
    EXPECT_EQ(2, Wait(child, std::chrono::seconds(10)).exitCode);
    close(writer);
  }
}

// A close that the command line asked for before its run (a script that does not open, an
// unknown switch) leaves the run's first signal a cancel: the log comes through a FIFO, 3000
// lines before one SIGTERM and more after it, and the run stops at its next progress point
// with every line it read written whole.
TEST_F(BrisquelProgramTest, OneSigtermCancelsARunAfterTheCommandLineClosedTheWindow) {
  signal(SIGPIPE, SIG_IGN);
  const std::string log = NumberedLog(30000);
  const std::size_t before = log.size() / 10;  // 3000 lines
  root_.Write("work/fifo.bsq", ProjectText("log.fifo\n", WriteAllScript("out.log")));
  const struct {
    std::vector<std::string> closing;
    int status;  // a script or project not read is an error whatever the run did
    std::string said;
  } cases[] = {
      {{"-s", "missing.txt"}, 1, "Unable to open missing.txt"},
      {{"-x"}, 2, UsageText()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closing.front());
    std::filesystem::remove(root_.Path("work/log.fifo"));
    std::filesystem::remove(root_.Path("work/out.log"));
    ASSERT_EQ(0, mkfifo(root_.Path("work/log.fifo").c_str(), 0600));
    std::vector<std::string> arguments{"-nogui"};
    arguments.insert(arguments.end(), c.closing.begin(), c.closing.end());
    arguments.insert(arguments.end(), {"-p", "./fifo.bsq"});
    const pid_t child = Start(arguments);
    ASSERT_GT(child, 0);
    const int writer = WriterOnceRead(child, root_.Path("work/log.fifo"));
    if (writer < 0) return;
    EXPECT_TRUE(Feed(writer, log.substr(0, before)));
    kill(child, SIGTERM);
    // The run stops reading at its next progress point: the rest finds no reader.
    EXPECT_FALSE(Feed(writer, log.substr(before)));
    close(writer);
    const Outcome outcome = Wait(child);
    EXPECT_EQ(c.status, outcome.exitCode) << "signal " << outcome.signal << ": " << outcome.errors;
    EXPECT_NE(std::string::npos, outcome.errors.find(c.said)) << outcome.errors;
    ExpectStoppedAtAProgressPoint(log, root_.Read("work/out.log"));
  }
}

// The run's first signal cancels it also while its script is being written: the temporary
// script is a FIFO here, so that writing it waits until this test reads it, and reading it back
// until this test writes it. The window closed before the run (-x): a hard stop would end the
// program at once and leave the script behind.
TEST_F(BrisquelProgramTest, OneSigtermWhileTheScriptIsWrittenCancelsTheRun) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(0, Run({"-nogui"}).exitCode);  // makes the configuration folder
  root_.Write("work/access.log", kLogLine);
  root_.Write("work/p.bsq", ProjectText("access.log\n", WriteAllScript("out.log")));
  const pid_t child = Start({"-nogui", "-x", "-p", "./p.bsq"});
  ASSERT_GT(child, 0);
  const std::string script = ConfigDir() + "tempscript-" + std::to_string(child) + ".txt";
  ASSERT_EQ(0, mkfifo(script.c_str(), 0600));  // long before the command line is read
  std::optional<int> waits = WaitUntilOpenWaited(child, O_WRONLY);
  if (!waits) {
    kill(child, SIGKILL);
    Wait(child);
    GTEST_SKIP() << "this kernel does not say what a process waits in";
  }
  SendAndWaitTaken(child, SIGTERM);
  ASSERT_TRUE(StillRunning(child)) << Wait(child).errors;
  const std::string text = ReadToEnd(open(script.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  waits = WaitUntilOpenWaited(child, O_RDONLY);
  const int writer = open(script.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_TRUE(writer >= 0 && Feed(writer, text));
  close(writer);
  const Outcome outcome = Wait(child);
  EXPECT_EQ(2, outcome.exitCode) << outcome.errors;
  EXPECT_EQ(kLogLine, root_.Read("work/out.log"));
  EXPECT_FALSE(std::filesystem::exists(script));
}

// A stop while the settings are being saved lets the save end first. The settings file is a
// FIFO, and the settings are longer than a pipe holds: the close's save waits in its write until
// this test reads, and the SIGTERM sent then ends the program with 2 only after the whole text
// has gone out. One sent while the save waits for a reader ends it at once: nothing has been
// written yet, and the reader may never come.
TEST_F(BrisquelProgramTest, ASigtermDuringTheClosingSaveEndsTheProgramWhenTheSaveIsOver) {
  // What the close writes after a start with these settings.
  ASSERT_EQ(0, Run({"-nogui"}).exitCode);
  const std::string settings = ConfigDir() + "Brisquel.ini";
  std::ofstream(settings, std::ios::trunc)
      << "[FilterConfigForm.rsPropSaverMain]\r\nOpenDialogLogFile.InitialDir=/"
      << std::string(200000, 'd') << "\r\n\r\n";
  ASSERT_EQ(0, Run({"-nogui"}).exitCode);
  const std::string text = root_.Read(settings.substr(root_.Dir().size()));
  ASSERT_NE(std::string::npos, text.find(std::string(200000, 'd'))) << text.substr(0, 200);

  for (const bool reader : {true, false}) {
    SCOPED_TRACE(reader ? "a reader" : "no reader");
    std::filesystem::remove(settings);
    ASSERT_EQ(0, mkfifo(settings.c_str(), 0600));
    // An end held for reading as well as writing lets the start's open of the settings go on
    // at once and keeps the text in the pipe until the start reads it; once that end is closed
    // the read ends, and the close then waits to open them for writing.
    const int feeder = open(settings.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(feeder, 0);
    const pid_t child = Start({"-nogui"});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Feed(feeder, text));
    close(feeder);
    const std::optional<int> waits = WaitUntilOpenWaited(child, O_WRONLY);
    if (!waits || (*waits & O_ACCMODE) != O_WRONLY) {
      kill(child, SIGKILL);
      Wait(child);
      if (!waits) GTEST_SKIP() << "this kernel does not say what a process waits in";
      FAIL() << "the close never began to save the settings";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    if (!reader) {
      kill(child, SIGTERM);
      EXPECT_EQ(2, Wait(child, std::chrono::seconds(10)).exitCode);
      continue;
    }
    // Without waiting: a program that has ended has no writer left, and the read ends at once.
    const int readEnd = open(settings.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (!WaitsIn(child, SYS_write) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SendAndWaitTaken(child, SIGTERM);
    EXPECT_TRUE(StillRunning(child));  // the save goes on
    const std::string saved = ReadToEnd(readEnd);
    EXPECT_EQ(2, Wait(child).exitCode);
    EXPECT_EQ(text, saved);
  }
}

// The run writes every line into a file and into a pipe that this test reads, so that the run
// can go no faster than the test lets it; the signal comes once it is well under way. A hang-up
// (a closed terminal, a dropped ssh session) stops it as SIGTERM does.
TEST_F(BrisquelProgramTest, SigtermOrSighupCancelsALongRunWithCompleteOutputLines) {
  signal(SIGPIPE, SIG_IGN);
  const std::string log = NumberedLog(30000);
  root_.Write("work/long.log", log);
  root_.Write("work/long.bsq",
              ProjectText("long.log\n", WriteAllScript("out.log") + WriteAllScript("pace.fifo")));
  for (const int stop : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(stop);
    std::filesystem::remove(root_.Path("work/pace.fifo"));
    ASSERT_EQ(0, mkfifo(root_.Path("work/pace.fifo").c_str(), 0600));
    const int pace = open(root_.Path("work/pace.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pace, 0);

    const pid_t child = Start({"-nogui", "-p", "./long.bsq"});
    std::string paced;
    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      pollfd ready{pace, POLLIN, 0};
      poll(&ready, 1, 100);
      char buffer[4096];
      const ssize_t got = read(pace, buffer, sizeof buffer);
      if (got > 0) paced.append(buffer, static_cast<std::size_t>(got));
      if (got == 0 && !paced.empty()) break;  // the run closed its outputs
      if (!signalled && CountLines(paced) > 4000) {
        kill(child, stop);
        signalled = true;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      // Slow enough that the run is still going when the signal comes.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(pace);
    const Outcome outcome = Wait(child);
    ASSERT_TRUE(signalled);
    EXPECT_EQ(2, outcome.exitCode) << "signal " << outcome.signal << ": " << outcome.errors;

    const std::string out = root_.Read("work/out.log");
    EXPECT_GT(CountLines(out), 4000u);
    ExpectStoppedAtAProgressPoint(log, out);
    EXPECT_EQ(out, paced);
  }
}

// A reader that leaves the pipe an output goes to (a "| head") costs that output alone: its
// write fails and is counted, and every other output keeps every line. A standard error stream
// whose reader has gone does not end the run either.
TEST_F(BrisquelProgramTest, AnOutputPipeWhoseReaderLeftCostsThatOutputAlone) {
  const std::string log = NumberedLog(20000);
  root_.Write("work/access.log", log);
  root_.Write("work/p.bsq", ProjectText("access.log\n", WriteAllScript("/dev/stdout") +
                                                         WriteAllScript("out-all.log")));
  for (const bool errorsGone : {false, true}) {
    SCOPED_TRACE(errorsGone ? "no reader of stderr" : "stderr to a file");
    std::filesystem::remove(root_.Path("work/out-all.log"));
    int out[2];
    int errors[2];
    ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(errors, O_CLOEXEC));
    close(errors[0]);
    stdout_ = out[1];
    if (errorsGone) stderr_ = errors[1];
    const pid_t child = Start({"-nogui", "-p", "./p.bsq"});
    stdout_.reset();
    stderr_.reset();
    close(out[1]);
    close(errors[1]);
    // The first lines come, then this reader goes, as head does.
    pollfd ready{out[0], POLLIN, 0};
    char first[4096];
    EXPECT_TRUE(poll(&ready, 1, 30000) > 0 && read(out[0], first, sizeof first) > 0);
    close(out[0]);
    const Outcome outcome = Wait(child);
    EXPECT_EQ(1, outcome.exitCode) << "signal " << outcome.signal << ": " << outcome.errors;
    EXPECT_EQ(log, root_.Read("work/out-all.log"));
    if (!errorsGone) {
      EXPECT_NE(std::string::npos, outcome.errors.find("1 output failed")) << outcome.errors;
      EXPECT_NE(std::string::npos, outcome.errors.find(std::strerror(EPIPE))) << outcome.errors;
    }
  }
}

// A stop that comes once the program takes signals, but before the command line has been read,
// ends it with 2, and the run the command line asks for never starts: its log is a FIFO that
// the run would open. A try in which the pass began first (a slow start) shows nothing, and the
// next try is made.
TEST_F(BrisquelProgramTest, AStopBeforeTheCommandLineIsReadEndsTheProgramWithTwo) {
  root_.Write("work/fifo.bsq", ProjectText("log.fifo\n", WriteAllScript("out.log")));
  const std::string fifo = root_.Path("work/log.fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  int stoppedBeforeThePass = 0;
  for (int attempt = 0; attempt < 5 && stoppedBeforeThePass < 2; ++attempt) {
    const pid_t child = Start({"-p", "./fifo.bsq", "-nogui"});
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!SignalIn(child, "SigCgt:", SIGTERM) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGTERM);
    int reader = -1;
    siginfo_t ended{};
    while (reader < 0 && std::chrono::steady_clock::now() < deadline &&
           waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0) {
      reader = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (reader >= 0) {  // the run had begun: its log ends here
      close(reader);
      Wait(child);
      continue;
    }
    const Outcome outcome = Wait(child);
    EXPECT_EQ(2, outcome.exitCode) << "signal " << outcome.signal << ": " << outcome.errors;
    ++stoppedBeforeThePass;
  }
  EXPECT_GT(stoppedBeforeThePass, 0) << "every stop came after the command line was read";
}

// A hard stop (a double Ctrl+C) while the run writes its temporary script waits until the
// script is gone again. The script is a FIFO longer than a pipe holds: its write waits until
// this test reads, and its load until this test writes it back.
TEST_F(BrisquelProgramTest, AHardStopWhileTheScriptIsWrittenLeavesNoScript) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(0, Run({"-nogui"}).exitCode);  // makes the configuration folder
  root_.Write("work/access.log", kLogLine);
  std::string script;
  while (script.size() < 200000) script += WriteAllScript("out.log");
  root_.Write("work/p.bsq", ProjectText("access.log\n", script));
  const pid_t child = Start({"-nogui", "-p", "./p.bsq"});
  ASSERT_GT(child, 0);
  const std::string temporary = ConfigDir() + "tempscript-" + std::to_string(child) + ".txt";
  ASSERT_EQ(0, mkfifo(temporary.c_str(), 0600));  // long before the command line is read
  if (!WaitUntilOpenWaited(child, O_WRONLY)) {
    kill(child, SIGKILL);
    Wait(child);
    GTEST_SKIP() << "this kernel does not say what a process waits in";
  }
  const int reader = open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!WaitsIn(child, SYS_write) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SendAndWaitTaken(child, SIGINT);
  SendAndWaitTaken(child, SIGINT);
  if (!StillRunning(child)) {
    close(reader);
    Wait(child);
    EXPECT_FALSE(std::filesystem::exists(temporary)) << "the stop left the script behind";
    FAIL() << "the stop did not wait for the script to go";
  }
  const std::string text = ReadToEnd(reader);
  WaitUntilOpenWaited(child, O_RDONLY);
  const int writer = OpenWhenRead(temporary);
  EXPECT_TRUE(writer >= 0 && Feed(writer, text));
  close(writer);
  const Outcome outcome = Wait(child);
  EXPECT_EQ(2, outcome.exitCode) << outcome.errors;
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_FALSE(root_.Exists("work/out.log"));  // the stop came before the run
}

}  // namespace

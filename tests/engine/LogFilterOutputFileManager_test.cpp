/*
 * Tests how the log filter engine writes lines to output files. A write action's file name is
 * resolved against the folder of the log being read, after any %field% macro in it is expanded
 * from the current line. Files are emptied at the start of each run, and failures are counted once
 * per name. Most tests build a rule script with WriteTo and go through the fixture's Write, Run
 * and Read helpers. The last two drive LogFilterOutputFileManagerT directly: GetOrOpen, then
 * Write, then CloseAll.
 */
#include "engine/LogFilterOutputFileManager.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace {

// A combined-format line ending in "\r\n". Its fields feed the macro cases below, and its bytes
// must come back unchanged in every output.
const std::string kLine =
    "10.0.0.1 - u1 [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 404 2326 "
    "\"s://h/p.html?x=1\" \"A/1\"\r\n";

// The optional condition text is placed between the rule line and its action, so a caller can add
// a filter to the rule.
std::string WriteTo(const std::string& file, const std::string& condition = "") {
  return "@rule: w\n" + condition + "@action: write\n@actionval: " + file + "\n";
}

using OutputFiles = EngineTest;

TEST_F(OutputFiles, RelativeNamesFollowTheInputAbsoluteNamesStay) {
  Write("logs/in.log", kLine);
  // A relative name lands beside the input in logs/, while dir + "abs.txt" is used exactly as
  // given.
  Run(WriteTo("rel.txt") + WriteTo(dir + "abs.txt"), {"logs/in.log"});
  EXPECT_EQ(kLine, Read("logs/rel.txt"));
  EXPECT_EQ(kLine, Read("abs.txt"));
}

TEST_F(OutputFiles, TheMacroIsExpandedBeforeTheFolderIsJoined) {
  Write("x%y/in.log", kLine);
  // The '%' in the folder name is not expanded because only the script's name is expanded, and
  // "c:" is kept as part of a plain file name.
  Run(WriteTo("out_%host%.log") + WriteTo("c:out.log"), {"x%y/in.log"});
  EXPECT_EQ(kLine, Read("x%y/out_10.0.0.1.log"));
  EXPECT_EQ(kLine, Read("x%y/c:out.log"));  // no drive letters here: a relative name
}

// The expected names show that '/' and the "\r\n" ending become '_'. They also show that an
// unknown or differently cased macro expands to nothing, that a lone '%' stays, and that only the
// first macro in a name is expanded.
TEST_F(OutputFiles, MacroTakesTheFieldText) {
  struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"%host%.txt", "10.0.0.1.txt"},
      {"%ident%.txt", "-.txt"},
      {"%frank%.txt", "u1.txt"},
      {"%url%.txt", "_a.gif.txt"},
      {"%protocol%.txt", "HTTP_1.0.txt"},
      {"%date%.txt", "10_Oct_2000:13:55:36 -0700.txt"},
      {"%referer%.txt", "s:__h_p.html?x=1.txt"},
      {"%refererdomain%.txt", "h.txt"},
      {"%referersearch%.txt", "x=1.txt"},
      {"%retcode%.txt", "404.txt"},
      {"%agent%.txt", "A_1.txt"},
      {"%size%.txt", "2326.txt"},
      {"%line%.txt", "10.0.0.1 - u1 [10_Oct_2000:13:55:36 -0700] \"GET _a.gif HTTP_1.0\" 404 "
                     "2326 \"s:__h_p.html?x=1\" \"A_1\"__.txt"},
      {"a%none%b.txt", "ab.txt"},
      {"a%Host%b.txt", "ab.txt"},
      {"a%nofield%b.txt", "ab.txt"},
      {"one%.txt", "one%.txt"},
      {"%host%-%retcode%-.txt", "10.0.0.1-%retcode%-.txt"},
      {"%host%%retcode%%.txt", "10.0.0.1%retcode%%.txt"},
  };
  Write("in.log", kLine);
  for (const auto& c : cases) {
    // Each case is a separate run, so files from earlier cases never hold this case's line.
    Run(WriteTo(c.name), {"in.log"});
    EXPECT_EQ(kLine, Read(c.file)) << c.name;
  }
}

// Many names, short and long, each met again later, in two folders.
TEST_F(OutputFiles, AMacroFileFollowsTheFieldOfEachLineAndTheFolderOfEachLog) {
  std::vector<std::string> hosts;
  // There are 150 hosts: even i gives a long name, odd i gives "h" plus the number.
  for (int i = 0; i < 150; ++i) {
    std::string host = i % 2 ? "h" : "a-host-name-longer-than-a-cache-entry-";
    hosts.push_back(host.append(std::to_string(i)));
  }
  std::string log;
  // Two rounds over all hosts, so every name is written again only after all 149 others.
  for (const char* round : {"0", "1"})
    for (const std::string& host : hosts) log += host + " - - [d] \"GET /" + round + "\"\n";
  Write("one/in.log", log);
  Write("two/in.log", log);
  // The same log in two folders must give two separate sets of files, even though the names match.
  Run(WriteTo("%host%.txt"), {"one/in.log", "two/in.log"});
  for (const std::string& host : hosts) {
    const std::string lines = host + " - - [d] \"GET /0\"\n" + host + " - - [d] \"GET /1\"\n";
    EXPECT_EQ(lines, Read("one/" + host + ".txt")) << host;
    EXPECT_EQ(lines, Read("two/" + host + ".txt")) << host;
  }
}

TEST_F(OutputFiles, MacroValuesCannotLeaveTheFolder) {
  // The hosts are "../x", "..", ".", a backslash and a control character with a tab. None of them
  // may produce a path outside logs/.
  Write("logs/in.log", "../x - - [d] \"GET / P\" 200 1\n"
                       ".. - - [d] \"GET / P\" 200 1\n"
                       ". - - [d] \"GET / P\" 200 1\n"
                       "a\\b - - [d] \"GET / P\" 200 1\n"
                       "\x01\t - - [d] \"GET / P\" 200 1\n");
  Run(WriteTo("host-%host%"), {"logs/in.log"});
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "logs"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // ".." and "." both become "_", so those two lines share host-_. The backslash and control
  // characters each become '_', and "../x" keeps only its dots.
  EXPECT_EQ((std::vector<std::string>{"host-.._x", "host-_", "host-__", "host-a_b", "in.log"}),
            names);
  EXPECT_EQ(".. - - [d] \"GET / P\" 200 1\n. - - [d] \"GET / P\" 200 1\n",
            Read("logs/host-_"));
}

// Whether a name is absolute is the script's choice, never the field's.
TEST_F(OutputFiles, ANameThatStartsWithAMacroStaysInTheFolder) {
  // The host is "..", the url starts with '/', and the referer "-" gives an empty domain.
  const std::string line = ".. - - [d] \"GET /a.gif P\" 200 1 \"-\" \"A\"\n";
  Write("logs/in.log", line);
  struct {
    std::string script;  // the name as the script gives it
    std::string file;    // where the line must go
  } cases[] = {
      {"%refererdomain%/hits.log", "logs/hits.log"},  // an empty field
      {"%url%.log", "logs/_a.gif.log"},               // a field that starts with '/'
      {"%host%.log", "logs/_.log"},                   // ".."
      {dir + "%refererdomain%abs.log", "abs.log"},    // the script's '/' still counts
  };
  for (const auto& c : cases) {
    Run(WriteTo(c.script), {"logs/in.log"});
    EXPECT_EQ(line, Read(c.file)) << c.script;
    // No case may count as a failure; each is just a file inside logs/.
    EXPECT_EQ(0, engine.GetOutputFailureCount()) << c.script;
  }
}

TEST_F(OutputFiles, RulesIntoOneFileWriteInOrder) {
  Write("in.log", "a\nb\n");
  // The second rule reaches the same file through an empty macro. Every line passes through both
  // rules in turn, so the copies interleave as a a b b.
  Run(WriteTo("out.txt") + "@rule: x\n@action: write\n@actionval: %none%out.txt\n", {"in.log"});
  EXPECT_EQ("a\na\nb\nb\n", Read("out.txt"));
}

TEST_F(OutputFiles, WithoutAMacroARuleKeepsItsFirstFile) {
  Write("one/in.log", "1.1.1.1 first\n");
  Write("two/in.log", "2.2.2.2 second\n");
  // all.txt stays open in one/ for the second log too, while the macro name is resolved again in
  // each log's folder.
  Run(WriteTo("all.txt") + WriteTo("per-%host%.txt"), {"one/in.log", "two/in.log"});
  EXPECT_EQ("1.1.1.1 first\n2.2.2.2 second\n", Read("one/all.txt"));
  EXPECT_EQ("<missing>", Read("two/all.txt"));
  EXPECT_EQ("1.1.1.1 first\n", Read("one/per-1.1.1.1.txt"));
  EXPECT_EQ("2.2.2.2 second\n", Read("two/per-2.2.2.2.txt"));
}

TEST_F(OutputFiles, EveryRunEmptiesItsFilesAgain) {
  // The last line has no line end.
  Write("in.log", "a\r\nb");
  Run(WriteTo("out.txt"), {"in.log"});
  EXPECT_EQ("a\r\nb", Read("out.txt"));  // the bytes as read, no line end added
  Write("in.log", "c\n");
  Run(WriteTo("out.txt"), {"in.log"});
  EXPECT_EQ("c\n", Read("out.txt"));
}

TEST_F(OutputFiles, AFileThatCannotBeCreatedIsCountedAndTheRunGoesOn) {
  Write("in.log", "a\nb\n");
  // The nofolder/ and x/ folders do not exist, so those opens fail while out.txt still gets every
  // line.
  Run(WriteTo("nofolder/out.txt") + WriteTo("out.txt") + WriteTo("x/%host%.txt"), {"in.log"});
  EXPECT_EQ("a\nb\n", Read("out.txt"));
  // One per name, not per line: nofolder/out.txt, x/a_.txt and x/b_.txt.
  EXPECT_EQ(3, engine.GetOutputFailureCount());
  // The failure text is the full path, ": ", and strerror of the open's errno.
  EXPECT_EQ(dir + "nofolder/out.txt: " + strerror(ENOENT), engine.GetFirstFailureText());

  Run(WriteTo("out.txt"), {"in.log"});
  EXPECT_EQ(0, engine.GetOutputFailureCount());  // counted afresh for every run
  EXPECT_EQ("", engine.GetFirstFailureText());
}

// An output is counted once, however many of its writes fail, and also when the only
// failure is the flush of its buffer at the close.
TEST_F(OutputFiles, FailedWritesAreCountedOncePerFile) {
  // Every write to /dev/full fails with ENOSPC.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::string manyLines;
  for (int i = 0; i < 20000; ++i) manyLines += "10.0.0.1 GET /" + std::to_string(i) + "\n";
  struct {
    const char* what;
    std::string log;
    std::string script;
    int failures;
  } cases[] = {
      {"a line longer than its buffer", std::string(100000, 'x') + "\n", WriteTo("/dev/full"), 1},
      {"many buffers", manyLines, WriteTo("/dev/full"), 1},
      {"two names of one file", manyLines, WriteTo("/dev/full") + WriteTo("/dev/../dev/full"), 2},
      {"only the close", "a\n", WriteTo("/dev/full"), 1},
  };
  for (const auto& c : cases) {
    Write("in.log", c.log);
    Run(c.script, {"in.log"});
    EXPECT_EQ(c.failures, engine.GetOutputFailureCount()) << c.what;
    EXPECT_EQ(std::string("/dev/full: ") + strerror(ENOSPC), engine.GetFirstFailureText())
        << c.what;
  }
}

TEST_F(OutputFiles, TheLogBeingReadIsNeverAnOutput) {
  const std::string log = "10.0.0.1 a\n10.0.0.2 b\n";
  Write("logs/in.log", log);
  // The symlink names the input by a second path.
  std::filesystem::create_symlink(dir + "logs/in.log", dir + "logs/link.log");
  struct {
    std::string script;  // the name as the script gives it
    std::string file;    // as the run opens it
  } cases[] = {
      {"in.log", "logs/in.log"},
      {"%none%in.log", "logs/in.log"},
      {"link.log", "logs/link.log"},
      {"../logs/in.log", "logs/../logs/in.log"},
      {dir + "logs/in.log", "logs/in.log"},
  };
  for (const auto& c : cases) {
    Run(WriteTo(c.script) + WriteTo("copy.txt"), {"logs/in.log"});
    EXPECT_EQ(log, Read("logs/in.log")) << c.script;
    EXPECT_EQ(log, Read("logs/copy.txt")) << c.script;
    EXPECT_EQ(1, engine.GetOutputFailureCount()) << c.script;
    EXPECT_EQ(dir + c.file + ": is the log being read", engine.GetFirstFailureText());
  }
}

TEST_F(OutputFiles, AnOutputOfTheRunIsNotReadAsALog) {
  Write("a.log", "a1\n");
  Write("b.log", "b1\n");
  // b.log is created as an output while a.log is read, so reading it as a log is refused. It then
  // holds only a's line.
  Run(WriteTo("b.log"), {"a.log", "b.log"});
  EXPECT_EQ("a1\n", Read("b.log"));
  // The refusal counts as an input failure, not an output failure.
  EXPECT_EQ(1, engine.GetInputFailureCount());
  EXPECT_EQ(dir + "b.log: is an output file of this run", engine.GetFirstFailureText());
}

// More output files than the process may open: the files written least recently are
// closed and reopened for appending, so each holds exactly its lines.
TEST_F(OutputFiles, MoreFilesThanDescriptors) {
  std::string first, second;
  // There are 40 hosts and 5 rounds: rounds 0 to 2 go into the first log and rounds 3 to 4 into
  // the second.
  for (int round = 0; round < 5; ++round) {
    for (int host = 0; host < 40; ++host) {
      std::string line = "10.0.0." + std::to_string(host) + " round" + std::to_string(round) + "\n";
      (round < 3 ? first : second) += line;
    }
  }
  Write("in.log", first);
  Write("in2.log", second);
  // In a child process of its own, so that the lowered limit ends with it.
  auto runUnderALowLimit = [&] {
    // Counts the descriptors already open, so the limit can be set just above them.
    rlim_t used = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      (void)entry;
      ++used;
    }
    // This leaves room for the log being read and three outputs, far fewer than the 41 files the
    // run writes.
    const rlimit limit = {used + 4, used + 4};  // the log and three outputs
    setrlimit(RLIMIT_NOFILE, &limit);
    Run(WriteTo("%host%.log") + WriteTo("all.log"), {"in.log", "in2.log"});
    // The exit code carries both failure counts, so zero means no output or input failed.
    _exit(engine.GetOutputFailureCount() + 10 * engine.GetInputFailureCount());
  };
  // The death test runs the lambda in a child, so the files it wrote are checked here in the
  // parent.
  EXPECT_EXIT(runUnderALowLimit(),
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(first + second, Read("all.log"));
  for (int host = 0; host < 40; ++host) {
    std::string expected;
    for (int round = 0; round < 5; ++round)
      expected += "10.0.0." + std::to_string(host) + " round" + std::to_string(round) + "\n";
    EXPECT_EQ(expected, Read("10.0.0." + std::to_string(host) + ".log")) << host;
  }
}

// glibc ignores a buffer size without a buffer and writes every 4 KiB.
TEST_F(OutputFiles, EachFileWritesThroughABufferOfItsOwn) {
  // The manager is used directly, without a script.
  LogFilterOutputFileManagerT files;
  const std::string name = dir + "o.txt";
  LogFilterOutputFileT* out = files.GetOrOpen(name);
  ASSERT_NE(nullptr, out);
  const std::string line(999, 'x');
  // Twelve lines of 1000 bytes give 12000 bytes. The zero size below shows the buffer holds at
  // least that much, more than glibc's 4 KiB default.
  for (int i = 0; i < 12; ++i) files.Write(out, (line + "\n").c_str());
  EXPECT_EQ(0u, std::filesystem::file_size(name));  // all of it still in the buffer
  files.CloseAll();
  // CloseAll flushes the buffer, so all 12000 bytes arrive.
  EXPECT_EQ(12000u, std::filesystem::file_size(name));
}

TEST_F(OutputFiles, ManagerOpensEachNameOnce) {
  LogFilterOutputFileManagerT files;
  std::string name = dir + "o.txt";
  LogFilterOutputFileT* first = files.GetOrOpen(name);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, files.GetOrOpen(name));
  // A missing folder gives nullptr. The second attempt also gives nullptr yet leaves the count at
  // 1, so a failed name is remembered and not counted again.
  EXPECT_EQ(nullptr, files.GetOrOpen(dir + "missing/o.txt"));
  EXPECT_EQ(nullptr, files.GetOrOpen(dir + "missing/o.txt"));
  EXPECT_EQ(1, files.FailureCount());
  files.Write(first, "abc");
  // Writing to nullptr, as returned for a failed open, has no effect.
  files.Write(nullptr, "lost");
  files.CloseAll();
  // CloseAll also empties the map of open files.
  EXPECT_TRUE(files.files.empty());
  EXPECT_EQ("abc", Read(name));
}

}  // namespace

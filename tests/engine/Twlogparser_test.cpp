/*
 * Checks the engine's filter-script loader and its input-log reader through the EngineTest
 * fixture, whose Load, Write, Run and Read helpers put text in the test folder and hand it to
 * engine. Script tests either expect Load to fail and compare GetErrorLine and GetErrorText with
 * the exact messages below, or read the committed rules from the presplit, postsplit and
 * postdatabase lists of Filters(). Reading tests open a log with OpenInputFile and call ReadLine
 * until it returns false, checking each piece, the file position and the per-mille progress.
 * Failure counts are reset by PrepareFilters, so tests that check them call it before opening.
 */
#include "engine/Twlogparser.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tests/engine/EngineFixture.h"

namespace {

// These are the expected messages, compared whole with GetErrorText; any change of wording in the
// engine has to be copied here or these tests fail.
const char kFieldError[] =
    "Unknown variable id.  Should be from "
    "(line,host,ident,frank,url,protocol,date,referer,refererdomain,referersearch,retcode,agent,"
    "size).";
const char kConditionError[] =
    "Unknown condition id.  Should be from "
    "(always,never,equal,notequal,contains,containedin,regex,<,>,<=,>=,=,-,!=).";
const char kActionError[] =
    "Unknown action id.  Should be from "
    "(nothing,discard,keep,write,replace,regexreplace,scramble,goto).";
const char kSectionError[] =
    "Unknown section id.  Should be from (presplit,postsplit,postdatabase).";
const char kDirectiveError[] =
    "Unknown directive.  Should be from "
    "(rule,comment,field,op,val,val1,val2,options,action,actionval).";
// Given for a line that, once trimmed, is neither blank nor a // comment and does not start with
// @.
const char kFormError[] = "All non-comment lines must be in the form @VARIABLE[:VALUE]";

// ---------------------------------------------------------------------------
// Loading a script

using ScriptLoader = EngineTest;

TEST_F(ScriptLoader, ErrorsStopTheLoadAtTheirLine) {
  struct {
    const char* script;
    int line;
    const char* text;
  } cases[] = {
      {"@rule: a\nfield: host\n@field: url\n", 2, kFormError},
      {"\n// c\n@section: PostSplit\n", 3, kSectionError},
      {"@rule: a\n@field: Host\n", 2, kFieldError},
      {"@rule: a\n@field\n", 2, kFieldError},
      {"@rule: a\n@field:\n", 2, kFieldError},
      {"@rule: a\n@condition: CONTAINS\n", 2, kConditionError},
      {"@rule: a\n@condition\n", 2, kConditionError},
      {"@rule: a\n@action: drop\n@action: bad\n", 2, kActionError},
      {"@rule: a\n@action:\n", 2, kActionError},
      {"@rule: a\n@op: x\n", 2, kDirectiveError},
      {"@rule: a\n@\n", 2, kDirectiveError},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Load(c.script)) << c.script;
    EXPECT_EQ(c.line, engine.GetErrorLine()) << c.script;
    EXPECT_EQ(c.text, engine.GetErrorText()) << c.script;
  }
}

// Directive names fold case and may have spaces before the colon. Lines are trimmed of spaces,
// tabs and the CR of CRLF endings, and so is each value. A repeated @field replaces the earlier
// one, so host becomes url, and @val fills val1. A second @rule commits the first rule and opens
// one whose name stays empty. The // comment and its spaces are cut from the comment value.
TEST_F(ScriptLoader, DirectiveNamesInAnyCaseValuesAsWritten) {
  ASSERT_TRUE(Load(
      "  @RULE: First  \r\n\t@Field : host\n@fIeLd:url\n@CONDITION:contains\n@val:  Bot  \n"
      "@rule:\n@comment: c  // trailing comment\n"));
  // With no @section line, rules go to the postsplit list.
  auto& rules = engine.Filters().postsplitRules;
  ASSERT_EQ(2u, rules.size());
  EXPECT_STREQ("First", rules[0].name);
  EXPECT_EQ(kFieldUrl, rules[0].field);
  EXPECT_EQ(kCondContains, rules[0].condition);
  EXPECT_STREQ("Bot", rules[0].val1);
  EXPECT_STREQ("", rules[1].name);
  EXPECT_STREQ("c", rules[1].comment);
}

// The window's toolkit takes the user's locale at start; in a Turkish one the C
// library lowers 'I' to a dotless i, which no keyword holds.
TEST_F(ScriptLoader, KeywordsAndMonthsFoldCaseAlikeInEveryLocale) {
  // Builds a Turkish ISO-8859-9 locale into the test folder; the test is skipped where localedef
  // or its tr_TR sources are missing.
  const std::string command = "localedef -i tr_TR -f ISO-8859-9 '" + dir + "tr' 2>/dev/null";
  if (system(command.c_str()) != 0) GTEST_SKIP() << "no localedef with tr_TR definitions";
  // LOCPATH makes setlocale look for the locale 'tr' in the test folder.
  ScopedEnv localePath("LOCPATH", dir.c_str());
  ASSERT_NE(nullptr, setlocale(LC_CTYPE, "tr"));
  volatile int upper = 'I';  // a constant would be folded by the compiler, as in "C"
  // Proves the locale is in force; without the dotless-i folding the test would pass for any
  // loader.
  ASSERT_EQ(0xFD, tolower(upper));
  // Upper-case directive names and the month OCT must still be recognised under this locale. The
  // @SECTION line comes after the rule's lines, so the rule stays in postsplit.
  const bool loaded = Load("@RULE: a\n@FIELD: date\n@VAL1: 10/OCT/2000\n@SECTION: presplit\n");
  // The C locale is restored before any assertion can return early, so later tests do not run
  // under the Turkish one.
  setlocale(LC_CTYPE, "C");
  ASSERT_TRUE(loaded) << engine.GetErrorLine() << ": " << engine.GetErrorText();
  EXPECT_EQ(kFieldDate, engine.Filters().postsplitRules.at(0).field);
  // 36809 is the engine's value for 10 Oct 2000 with no time, the same as in the ordering test
  // below.
  EXPECT_EQ(36809.0L, engine.Filters().postsplitRules.at(0).val1Date);
}

TEST_F(ScriptLoader, CommentCutsAValue) {
  ASSERT_TRUE(Load("@rule: a\n@val: s://h/x\n"));
  EXPECT_STREQ("s:", engine.Filters().postsplitRules[0].val1);
}

// A value is read by the field in force when its @val line comes. In 'before' the field is not yet
// date, so the value is taken as the number 10 and val1Date stays 0. Likewise @actionval before
// @action: write only sets actionVal, while after it the value becomes outputFile and its %host%
// macro is noted. In 'after', 12:00 on the next day gives 36810.5, one and a half above val1Date,
// so date values count days with the time as the fraction.
TEST_F(ScriptLoader, DatesAndOutputFilesDependOnTheOrderOfDirectives) {
  ASSERT_TRUE(Load(
      "@rule: before\n@val: 10/Oct/2000\n@field: date\n@actionval: out.txt\n@action: write\n"
      "@rule: after\n@field: date\n@val1: 10/Oct/2000\n@val2: 11/oct/2000:12:00:00\n"
      "@action: write\n@actionval: %host%.txt\n"));
  auto& rules = engine.Filters().postsplitRules;
  ASSERT_EQ(2u, rules.size());
  EXPECT_EQ(0.0L, rules[0].val1Date);
  EXPECT_EQ(10, rules[0].val1Int);
  EXPECT_STREQ("out.txt", rules[0].actionVal);
  EXPECT_STREQ("", rules[0].outputFile);
  EXPECT_EQ(36809.0L, rules[1].val1Date);
  EXPECT_NEAR(36810.5, static_cast<double>(rules[1].val2Date), 1e-9);
  EXPECT_STREQ("11/oct/2000:12:00:00", rules[1].val2);
  EXPECT_STREQ("%host%.txt", rules[1].outputFile);
  EXPECT_TRUE(rules[1].fileNameHasMacros);
  EXPECT_TRUE(engine.UsesDateField());
}

// Options are found as lower-case substrings anywhere in the text. 'nothing' holds 'not' and so
// inverts the rule, 'nonstop' holds 'stop', and 'STOP' matches nothing. 'disabled' and
// 'caseinsensitive' clear enabled and caseSensitive. With no matching word a rule is enabled, not
// inverted, case-sensitive and does not stop.
TEST_F(ScriptLoader, OptionWordsCountInsideLongerWords) {
  struct {
    const char* options;
    bool enabled, notInverted, caseSensitive, stop;
  } cases[] = {
      {"stop,not", true, false, true, true},
      {"STOP", true, true, true, false},
      {"nothing", true, false, true, false},
      {"disabled caseinsensitive", false, true, false, false},
      {"nonstop", true, true, true, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(std::string("@rule: a\n@options: ") + c.options + "\n"));
    const LogFilterRuleT& rule = engine.Filters().postsplitRules.at(0);
    EXPECT_EQ(c.enabled, rule.enabled) << c.options;
    EXPECT_EQ(c.notInverted, rule.notInverted) << c.options;
    EXPECT_EQ(c.caseSensitive, rule.caseSensitive) << c.options;
    EXPECT_EQ(c.stop, rule.stopOnMatch) << c.options;
  }
}

// discard sets stopOnMatch along with the action; a later @action replaces the action but does not
// clear the stop.
TEST_F(ScriptLoader, DiscardStopsAndALaterActionKeepsTheStop) {
  ASSERT_TRUE(Load("@rule: a\n@action: discard\n@action: keep\n"));
  const LogFilterRuleT& rule = engine.Filters().postsplitRules.at(0);
  EXPECT_EQ(kActionKeep, rule.action);
  EXPECT_TRUE(rule.stopOnMatch);
}

// Directives before the first @rule apply to that rule. A rule goes to the section in force at its
// @rule line, even though it is committed only when the next @rule is read. So 'first' lands in
// postsplit although @section: presplit comes before its commit. A final @section with no rule
// after it adds nothing.
TEST_F(ScriptLoader, RulesGoToTheSectionInForceAtTheirRuleLine) {
  ASSERT_TRUE(Load(
      "@field: host\n@condition: contains\n"  // before any rule: applies to the first
      "@rule: first\n"
      "@section: presplit\n@rule: p\n"
      "@section: postdatabase\n@rule: d1\n@rule: d2\n@section: presplit\n"));
  LogFilterManagerT& f = engine.Filters();
  ASSERT_EQ(1u, f.postsplitRules.size());
  EXPECT_EQ(kFieldHost, f.postsplitRules[0].field);
  EXPECT_EQ(kCondContains, f.postsplitRules[0].condition);
  ASSERT_EQ(1u, f.presplitRules.size());
  EXPECT_STREQ("p", f.presplitRules[0].name);
  EXPECT_EQ(kFieldNone, f.presplitRules[0].field);  // reset after the commit
  ASSERT_EQ(2u, f.postdatabaseRules.size());
  EXPECT_STREQ("d2", f.postdatabaseRules[1].name);
}

// Blank lines, whitespace-only lines and indented comments with CRLF endings load as an empty
// script with no date field in use.
TEST_F(ScriptLoader, BlankAndCommentLinesOnly) {
  EXPECT_TRUE(Load("\n   \n// nothing here\n\t// at all\r\n"));
  EXPECT_TRUE(engine.Filters().postsplitRules.empty());
  EXPECT_FALSE(engine.UsesDateField());
}

TEST_F(ScriptLoader, LongLinesAreReadInPieces) {
  // 2500 bytes: the first 1999 are one line, the rest is the next line.
  std::string script = "@rule: a\n@comment: " + std::string(2500 - 11, 'c') + "\n";
  EXPECT_FALSE(Load(script));
  EXPECT_EQ(3, engine.GetErrorLine());
  EXPECT_EQ(kFormError, engine.GetErrorText());
}

// Each field keeps what fits: the 400-character name is cut to 254 characters, and the
// 1500-character value and output file name to 1023. Every line stays under the 1999-byte piece,
// so only the fields cut them.
TEST_F(ScriptLoader, OverlongValuesAreCut) {
  ASSERT_TRUE(Load("@rule: " + std::string(400, 'n') + "\n@val: " + std::string(1500, 'v') +
                   "\n@action: write\n@actionval: " + std::string(1500, 'o') + "\n"));
  const LogFilterRuleT& rule = engine.Filters().postsplitRules.at(0);
  EXPECT_EQ(254u, strlen(rule.name));
  EXPECT_EQ(1023u, strlen(rule.val1));
  EXPECT_EQ(1023u, strlen(rule.outputFile));
}

// A successful Load does not clear the error line of the earlier failure. A script that does not
// open reports no new line and an empty text, and leaves no rules from the previous load.
TEST_F(ScriptLoader, AFileThatDoesNotOpenKeepsTheEarlierErrorLine) {
  EXPECT_FALSE(Load("@rule: a\n\n@bad\n"));
  EXPECT_EQ(3, engine.GetErrorLine());
  ASSERT_TRUE(Load("@rule: a\n"));
  EXPECT_EQ(1u, engine.Filters().postsplitRules.size());
  EXPECT_FALSE(engine.LoadScript(dir + "missing.txt"));
  EXPECT_EQ(3, engine.GetErrorLine());
  EXPECT_EQ("", engine.GetErrorText());
  EXPECT_TRUE(engine.Filters().postsplitRules.empty());
}

// ---------------------------------------------------------------------------
// Reading input logs

class InputReading : public EngineTest {
 protected:
  // Opens a log that does not open and checks what the run counts: nothing, or one lost
  // input named with the failure. A file's rights bind no root (as in CI), so the open
  // runs in a child process, as the user 65534 under root, who may enter the test folder.
  void ExpectOpenFailure(const std::string& name, const std::string& failure) {
    // 0711 lets the other user pass through the test folder to the names given, without listing
    // it.
    chmod(folder.Path().c_str(), 0711);
    // The child prints 'opened count first-failure'; a log that counts nothing gives '0 0 ' with
    // an empty text.
    const std::string expected = failure.empty() ? "0 0 " : "0 1 " + name + ": " + failure;
    const auto open = [&] {
      constexpr uid_t kUser = 65534;
      // Groups and group id are dropped before the user id, since once the user id is no longer
      // root they can no longer be changed. Exit code 2 marks a child that could not switch.
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
                             setresuid(kUser, kUser, kUser) != 0)) {
        _exit(2);
      }
      // Resets the failure count and text so only this open is counted.
      engine.PrepareFilters();
      const bool opened = engine.OpenInputFile(name);
      const std::string outcome = std::to_string(opened) + " " +
                                  std::to_string(engine.GetInputFailureCount()) + " " +
                                  engine.GetFirstFailureText();
      fprintf(stderr, "%s\n", outcome.c_str());
      // _exit ends the child without running exit handlers, so the parent's test state is left
      // alone.
      _exit(outcome == expected ? 0 : 1);
    };
    EXPECT_EXIT(open(), testing::ExitedWithCode(0), "") << "expected: " << expected;
  }
};

// A 2500-byte line comes back as 1999 bytes, then the remaining 501 with its newline. A line of
// exactly 1999 bytes plus newline fills the first piece, so its newline comes back alone. The last
// line has no newline and is returned as it stands.
TEST_F(InputReading, PiecesAsAnFgetsOf2000Bytes) {
  std::string longLine = std::string(2500, 'x') + "\n";
  std::string exact = std::string(1999, 'y') + "\n";
  std::string path = Write("in.log", longLine + exact + "last");
  ASSERT_TRUE(engine.OpenInputFile(path));
  std::vector<std::string> pieces;
  while (engine.ReadLine()) pieces.push_back(engine.Line());
  ASSERT_EQ(5u, pieces.size());
  EXPECT_EQ(std::string(1999, 'x'), pieces[0]);
  EXPECT_EQ(std::string(501, 'x') + "\n", pieces[1]);
  EXPECT_EQ(std::string(1999, 'y'), pieces[2]);
  EXPECT_EQ("\n", pieces[3]);
  EXPECT_EQ("last", pieces[4]);
  // The position is one more than the bytes read: 2501 + 2000 + 4 + 1 = 4506, and with all bytes
  // read progress is the full 1000.
  EXPECT_EQ(longLine.size() + exact.size() + 4 + 1, engine.GetFilePosition());
  EXPECT_EQ(1000.0L, engine.GetProgressPerMille());
  EXPECT_FALSE(engine.ReadLine());
  EXPECT_STREQ("last", engine.Line());  // the last line stays
}

// An empty file starts at position 1 and progress 1000, since progress is position per mille of
// size plus one: 1 * 1000 / 1.
TEST_F(InputReading, EmptyFile) {
  ASSERT_TRUE(engine.OpenInputFile(Write("empty.log", "")));
  EXPECT_EQ(1u, engine.GetFilePosition());
  EXPECT_EQ(1000.0L, engine.GetProgressPerMille());
  EXPECT_FALSE(engine.ReadLine());
}

// For 6 bytes the divisor is 7. After the open the position is 1, giving 1000/7; after the 4-byte
// 'abc\n' it is 5, giving 5000/7.
TEST_F(InputReading, ProgressGrowsWithThePosition) {
  ASSERT_TRUE(engine.OpenInputFile(Write("in.log", "abc\nd\n")));  // 6 bytes
  EXPECT_NEAR(1000.0 / 7, static_cast<double>(engine.GetProgressPerMille()), 1e-9);
  ASSERT_TRUE(engine.ReadLine());
  EXPECT_EQ(5u, engine.GetFilePosition());
  EXPECT_NEAR(5000.0 / 7, static_cast<double>(engine.GetProgressPerMille()), 1e-9);
}

// 'ab\0cd\n' is 6 bytes and the position after it is 7, so the whole piece is consumed though Line
// stops at the zero byte.
TEST_F(InputReading, ZeroByteEndsTheTextButCountsAsRead) {
  ASSERT_TRUE(engine.OpenInputFile(Write("in.log", std::string("ab\0cd\nef\n", 9))));
  ASSERT_TRUE(engine.ReadLine());
  EXPECT_STREQ("ab", engine.Line());
  EXPECT_EQ(7u, engine.GetFilePosition());
  ASSERT_TRUE(engine.ReadLine());
  EXPECT_STREQ("ef\n", engine.Line());
}

// Opening b.log closes a.log, so reading goes on in b from its start, and after 'b1\n' the
// position is 4. A failed open leaves the position as it was, and closing twice succeeds both
// times.
TEST_F(InputReading, ReopeningClosesTheFirstAndAMissingFileChangesNothing) {
  ASSERT_TRUE(engine.OpenInputFile(Write("a.log", "a1\na2\n")));
  ASSERT_TRUE(engine.ReadLine());
  ASSERT_TRUE(engine.OpenInputFile(Write("b.log", "b1\n")));
  ASSERT_TRUE(engine.ReadLine());
  EXPECT_STREQ("b1\n", engine.Line());
  EXPECT_FALSE(engine.ReadLine());
  EXPECT_EQ(4u, engine.GetFilePosition());

  EXPECT_FALSE(engine.OpenInputFile(dir + "missing.log"));
  EXPECT_EQ(4u, engine.GetFilePosition());
  EXPECT_FALSE(engine.ReadLine());
  EXPECT_TRUE(engine.CloseInputFile());
  EXPECT_TRUE(engine.CloseInputFile());
}

// A folder and a character device are refused; a FIFO is read.
TEST_F(InputReading, OnlyFilesAndPipesAreLogs) {
  EXPECT_FALSE(engine.OpenInputFile(dir));
  EXPECT_FALSE(engine.OpenInputFile("/dev/null"));

  const std::string fifo = dir + "pipe";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Opening a FIFO blocks until both ends are open, so the writer runs in another thread while the
  // engine opens the reading end.
  std::thread writer([&] { std::ofstream(fifo) << "a\nb\n"; });
  ASSERT_TRUE(engine.OpenInputFile(fifo));
  std::string lines;
  while (engine.ReadLine()) {
    lines += engine.Line();
    EXPECT_EQ(1000.0L, engine.GetProgressPerMille());  // a pipe has no size
  }
  writer.join();
  EXPECT_EQ("a\nb\n", lines);
}

// A listed log that is there but cannot be read is lost input, named with the system's
// reason; a name that leads to nothing is skipped without a word, as before.
TEST_F(InputReading, ALogThatIsThereButDoesNotOpenIsLostInput) {
  // Each case runs in its own child through ExpectOpenFailure. Names that lead nowhere count
  // nothing: missing, empty, a path through a file, a dangling link. An existing name that fails
  // to open counts one failure with strerror's text, and /dev/null with the engine's own text.
  Write("in.log", "a\n");
  Write("locked.log", "a\n");
  Write("logs/a.log", "a\n");
  // Mode 0 makes the file unreadable for the switched user, giving EACCES.
  ASSERT_EQ(0, chmod((dir + "locked.log").c_str(), 0));
  ASSERT_EQ(0, symlink("nowhere.log", (dir + "dangling.log").c_str()));
  // A link to itself makes the open fail with ELOOP.
  ASSERT_EQ(0, symlink("loop.log", (dir + "loop.log").c_str()));
  const struct {
    std::string name;
    std::string failure;  // "" when nothing is counted
  } cases[] = {
      {dir + "missing.log", ""},
      {"", ""},  // an empty line of the list
      {dir + "in.log/x.log", ""},
      {dir + "dangling.log", ""},
      {dir + "locked.log", strerror(EACCES)},
      {dir + "loop.log", strerror(ELOOP)},
      {dir + "logs", strerror(EISDIR)},
      {"/dev/null", "is neither a regular file nor a pipe"},
  };
  for (const auto& c : cases) ExpectOpenFailure(c.name, c.failure);
}

// /proc/self/mem opens, but reading from offset 0 fails with EIO. The failure is counted once
// although ReadLine is called twice, and the next PrepareFilters clears both count and text.
TEST_F(InputReading, AReadErrorIsCountedNotTakenForTheEnd) {
  engine.PrepareFilters();
  ASSERT_TRUE(engine.OpenInputFile("/proc/self/mem"));  // reading address 0 fails
  EXPECT_FALSE(engine.ReadLine());
  EXPECT_FALSE(engine.ReadLine());
  EXPECT_EQ(1, engine.GetInputFailureCount());
  EXPECT_EQ(std::string("/proc/self/mem: ") + strerror(EIO), engine.GetFirstFailureText());
  engine.PrepareFilters();
  EXPECT_EQ(0, engine.GetInputFailureCount());
  EXPECT_EQ("", engine.GetFirstFailureText());
}

// The log grows after it is opened. While the added line is read, progress must stay at or below
// 1000, and it must end at exactly 1000.
TEST_F(InputReading, ProgressStaysWithinAThousandForAGrowingLog) {
  const std::string path = Write("in.log", "a\n");
  ASSERT_TRUE(engine.OpenInputFile(path));
  std::ofstream(path, std::ios::app) << "grown after the open\n";
  while (engine.ReadLine()) EXPECT_GE(1000.0L, engine.GetProgressPerMille()) << engine.Line();
  EXPECT_EQ(1000.0L, engine.GetProgressPerMille());
}

// Since 131 is odd, (i * 131 + 7) modulo 256 runs through all 256 byte values 16 times each, zero
// bytes and newlines included. The lines after it test lengths around and above the 1999-byte
// piece.
TEST_F(InputReading, BadBytesSplitWithoutHarm) {
  std::string content;
  for (int i = 0; i < 4096; ++i) content += static_cast<char>((i * 131 + 7) % 256);
  content += "\n\n \n" + std::string(1999, ' ') + "\n" + std::string(3000, '"') + "\n" +
             std::string(2100, '[') + "\n" + std::string(1998, ']') + "\n";
  Write("in.log", content);
  // The rule writes every piece to out.txt, so the output shows exactly what ReadLine returned.
  Run("@rule: all\n@field: host\n@condition: always\n@action: write\n@actionval: out.txt\n",
      {"in.log"});
  // Every piece as a 2000-byte fgets returns it, its text ending at a zero byte.
  std::string expected;
  // Rebuilds the expected output: each piece runs to and including the next newline but is at most
  // 1999 bytes, and keeps only its text before a zero byte. For the 3000 quotes plus newline that
  // gives pieces of 1999 and 1002 bytes.
  for (size_t at = 0; at < content.size();) {
    size_t feed = content.find('\n', at);
    size_t length = std::min<size_t>(feed == std::string::npos ? content.size() - at
                                                               : feed - at + 1, 1999);
    std::string piece = content.substr(at, length);
    expected += piece.substr(0, piece.find('\0'));
    at += length;
  }
  EXPECT_EQ(expected, Read("out.txt"));
  EXPECT_EQ(0, engine.GetOutputFailureCount());
}

}  // namespace

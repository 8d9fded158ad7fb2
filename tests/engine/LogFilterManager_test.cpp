/*
 * Tests the rule engine through the fixture, where each script of @rule, @field, @condition,
 * @action and @options directives is loaded, prepared and run over one or a few lines. Rules that
 * write the line to out.txt show whether a rule held and what it did to the line. Applies and
 * Output write the input, remove the old out.txt and run; SplitAndRunPostsplit drives the steps by
 * hand to compare the record before and after the postsplit rules. The tests cover conditions,
 * stops and jumps, the loop bound, presplit and the split, the slots a script uses, and the
 * replace, regexreplace and scramble actions with their cuts.
 */
#include "engine/LogFilterManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace {

// A 404 line whose agent names a crawler; Applies compares the whole output with the line, so its
// CR LF must come through unchanged.
const std::string kLine =
    "10.0.0.1 - u1 [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 404 2326 "
    "\"s://h/p.html?x=1\" \"Mozilla/5.0 (compatible; Googlebot/2.1)\"\r\n";

class RuleEngine : public EngineTest {
 protected:
  // Whether a rule of the given directives applies to the one line.
  bool Applies(const std::string& directives, const std::string& line = kLine) {
    // out.txt is removed before each run, so a rule that does not hold leaves no file and the
    // previous case's output cannot match.
    Write("in.log", line);
    std::filesystem::remove(dir + "out.txt");
    Run(Rule(directives + "\n@action: write\n@actionval: out.txt\n"), {"in.log"});
    return Read("out.txt") == line;
  }

  // Splits the one line and runs "postsplit" over it; gives the fields before the rules.
  LogLineFieldsT SplitAndRunPostsplit(const std::string& script) {
    // The steps run in the engine's own order: load, prepare, open, read, split, then postsplit,
    // with the record copied between the split and the rules.
    EXPECT_TRUE(Load(script));
    engine.PrepareFilters();
    EXPECT_TRUE(engine.OpenInputFile(Write("in.log", kLine)));
    engine.SetOutputDir(dir.c_str());
    EXPECT_TRUE(engine.ReadLine());
    engine.SplitLine();
    LogLineFieldsT before = engine.Record();
    engine.Filters().RunPostsplit();
    return before;
  }

  // The lines a script writes to out.txt for the one input line.
  std::string Output(const std::string& script, const std::string& line = kLine) {
    Write("in.log", line);
    std::filesystem::remove(dir + "out.txt");
    Run(script, {"in.log"});
    return Read("out.txt");
  }
};

// ---------------------------------------------------------------------------
// Conditions

struct ConditionCase {
  const char* directives;
  bool applies;
};

// Each row is one rule run over kLine, and applies tells whether it wrote the line.
TEST_F(RuleEngine, Conditions) {
  // Some rows show rules that "not" cannot turn around: the field none with equal, a numeric
  // compare on the non-numeric host, and a daterange on the retcode never hold either way. An
  // unclosed regex fails, and under "not" it holds. With caseinsensitive, contains and containedin
  // match only a lower-case value, while equal and regex match either case. A date with "=" needs
  // the time as well, but a range given by days matches.
  const ConditionCase cases[] = {
      {"@condition: always", true},
      {"@condition: always\n@options: not", false},
      {"@condition: never", false},
      {"@condition: never\n@options: not", true},
      {"@field: host\n@condition: equal\n@val: 10.0.0.1", true},
      {"@field: host\n@condition: equal\n@val: 10.0.0.", false},
      {"@field: host\n@condition: equal\n@val: 10.0.0.1\n@options: not", false},
      {"@field: host\n@condition: notequal\n@val: 10.0.0.2", true},
      {"@field: protocol\n@condition: equal\n@val: http/1.0\n@options: caseinsensitive", true},
      {"@field: protocol\n@condition: equal\n@val: HTTP/1.0\n@options: caseinsensitive", true},
      {"@field: none\n@condition: equal\n@val:", false},
      {"@field: none\n@condition: equal\n@val:\n@options: not", false},
      {"@field: agent\n@condition: contains\n@val: Googlebot", true},
      {"@field: agent\n@condition: contains\n@val: googlebot", false},
      {"@field: agent\n@condition: contains\n@val: googlebot\n@options: caseinsensitive", true},
      {"@field: agent\n@condition: contains\n@val: Googlebot\n@options: caseinsensitive", false},
      {"@field: agent\n@condition: contains\n@val: mozilla/5.0 (compatible; googlebot/2.1)\n"
       "@options: caseinsensitive",
       true},
      {"@field: referer\n@condition: contains\n@val: p.html", true},
      {"@field: host\n@condition: containedin\n@val: 10.0.0.2,10.0.0.1", true},
      {"@field: protocol\n@condition: containedin\n@val: (http/1.0)\n@options: caseinsensitive",
       true},
      {"@field: protocol\n@condition: containedin\n@val: HTTP/1.0\n@options: caseinsensitive",
       false},
      {"@field: url\n@condition: regex\n@val: ^/a\\.gif$", true},
      {"@field: agent\n@condition: regex\n@val: GOOGLEBOT\n@options: caseinsensitive", true},
      {"@field: agent\n@condition: regex\n@val: GOOGLEBOT", false},
      {"@field: url\n@condition: regex\n@val: (unclosed", false},
      {"@field: url\n@condition: regex\n@val: (unclosed\n@options: not", true},
      {"@field: none\n@condition: regex\n@val: .*", false},
      {"@field: date\n@condition: daterange\n@val1: 10/Oct/2000:13:55:36\n"
       "@val2: 10/Oct/2000:13:55:36",
       true},
      {"@field: date\n@condition: daterange\n@val1: 10/Oct/2000:13:55:37\n"
       "@val2: 11/Oct/2000",
       false},
      {"@field: date\n@condition: daterange\n@val1: 10/Oct/2000\n@val2: 10/Oct/2000:13:55:35",
       false},
      {"@field: retcode\n@condition: daterange\n@val1: 1\n@val2: 999", false},
      {"@field: retcode\n@condition: <\n@val: 500", true},
      {"@field: retcode\n@condition: <\n@val: 404", false},
      {"@field: retcode\n@condition: >\n@val: 403", true},
      {"@field: retcode\n@condition: <=\n@val: 404", true},
      {"@field: retcode\n@condition: >=\n@val: 405", false},
      {"@field: retcode\n@condition: =\n@val: 404", true},
      {"@field: retcode\n@condition: !=\n@val: 404", false},
      {"@field: retcode\n@condition: -\n@val1: 404\n@val2: 404", true},
      {"@field: retcode\n@condition: -\n@val1: 400\n@val2: 403", false},
      {"@field: size\n@condition: =\n@val: 2326", true},
      {"@field: size\n@condition: >\n@val: 2326", false},
      {"@field: date\n@condition: =\n@val: 10/Oct/2000:13:55:36", true},
      {"@field: date\n@condition: =\n@val: 10/Oct/2000", false},
      {"@field: date\n@condition: -\n@val1: 10/Oct/2000\n@val2: 11/Oct/2000", true},
      {"@field: host\n@condition: <\n@val: 5", false},
      {"@field: host\n@condition: <\n@val: 5\n@options: not", false},
  };
  // Applies reloads the script on the same engine for each row.
  for (const ConditionCase& c : cases) EXPECT_EQ(c.applies, Applies(c.directives)) << c.directives;
}

TEST_F(RuleEngine, APatternThatExhaustsTheJitStackStillMatches) {
  std::string line;
  while (line.size() < 1998) line += "ab";
  EXPECT_TRUE(Applies("@field: line\n@condition: regex\n@val: ^(a|b)*$", line + "\n"));
}

TEST_F(RuleEngine, ContainsFindsACrawlerLateInALongAgent) {
  std::string agent = "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) "
                      "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.71 Mobile "
                      "Safari/537.36 (compatible; Googlebot/2.1; +s://www.google.com/bot.html)";
  agent.resize(200, 'x');
  // The crawler's name lies past the first 130 bytes of a 200-byte agent, so contains must search
  // the whole field.
  ASSERT_GT(agent.find("Googlebot"), 130u);
  const std::string line = "h - - [d] \"GET / P\" 200 1 \"-\" \"" + agent + "\"\n";
  EXPECT_TRUE(Applies("@field: agent\n@condition: contains\n@val: Googlebot", line));
  EXPECT_TRUE(Applies("@field: agent\n@condition: contains\n@val: googlebot\n"
                      "@options: caseinsensitive", line));
}

TEST_F(RuleEngine, EqualOnTheLineSeesItsLineEnd) {
  std::string last = "a b c";
  // The line field includes its line feed, so equal holds only for a line without one.
  EXPECT_TRUE(Applies("@field: line\n@condition: equal\n@val: a b c", last));
  EXPECT_FALSE(Applies("@field: line\n@condition: equal\n@val: a b c", last + "\n"));
}

TEST_F(RuleEngine, ConditionOutsideTheTableNeverHolds) {
  Write("in.log", kLine);
  ASSERT_TRUE(Load(Rule("@options: not\n@action: write\n@actionval: out.txt\n")));
  // A condition number outside the table never holds, even with "not" set.
  engine.Filters().postsplitRules[0].condition = 99;
  RunLoaded({"in.log"});
  EXPECT_EQ("<missing>", Read("out.txt"));
}

// ---------------------------------------------------------------------------
// Sections, stops and jumps

std::string Writes(const std::string& name, const std::string& file) {
  // A rule of the default condition that writes the line to the given file.
  return "@rule: " + name + "\n@action: write\n@actionval: " + file + "\n";
}

TEST_F(RuleEngine, StopAndDiscardEndTheLine) {
  // A stop in postsplit ends the line before the postdatabase writer, and a discard ends it before
  // the next rule.
  EXPECT_EQ("<missing>", Output("@rule: s\n@options: stop\n@section: postdatabase\n" +
                                Writes("w", "out.txt")));
  EXPECT_EQ("<missing>", Output("@rule: d\n@action: discard\n" + Writes("w", "out.txt")));
  // A stop rule whose condition does not hold stops nothing.
  EXPECT_EQ(kLine, Output("@rule: s\n@condition: never\n@options: stop\n" +
                          Writes("w", "out.txt")));
  // A write with the option stop writes, then stops.
  EXPECT_EQ(kLine, Output("@rule: w\n@action: write\n@actionval: out.txt\n@options: stop\n" +
                          Writes("w2", "out.txt")));
}

// Each case writes out.txt once. A missing, disabled or other section's target lets the rules run
// on after the goto, and a skipped discard or a jump past one shows where the goto went. With two
// rules of one name, the jump reaches the first. An empty target reaches the first rule without a
// name. A goto with stop set does not stop.
TEST_F(RuleEngine, Jumps) {
  struct {
    const char* what;
    std::string script;
    std::string expected;
  } cases[] = {
      {"forward over a rule", "@rule: j\n@action: goto\n@actionval: w\n@rule: skipped\n"
       "@action: discard\n" + Writes("w", "out.txt"), kLine},
      {"to a missing target", "@rule: j\n@action: goto\n@actionval: nowhere\n" +
       Writes("w", "out.txt"), kLine},
      {"to another section's rule", "@section: presplit\n@rule: p0\n@rule: p1\n" +
       Writes("w", "out.txt") + "@section: postsplit\n@rule: j\n@action: goto\n@actionval: w\n"
       "@rule: d\n@action: discard\n" + Writes("e", "out.txt"), kLine},
      {"to a disabled rule", "@rule: j\n@action: goto\n@actionval: off\n@rule: off\n"
       "@action: discard\n@options: disabled\n" + Writes("w", "out.txt"), kLine},
      {"to the first of two equal names", "@rule: j\n@action: goto\n@actionval: t\n"
       "@rule: d\n@action: discard\n" + Writes("t", "out.txt") + "@rule: t\n@action: discard\n" +
       Writes("after", "out.txt"), kLine},
      {"empty target: the first unnamed rule", "@rule: j\n@action: goto\n@rule: named\n"
       "@action: discard\n@rule:\n@action: write\n@actionval: out.txt\n", kLine},
      {"a goto never stops", "@rule: j\n@action: goto\n@actionval: nowhere\n@options: stop\n" +
       Writes("w", "out.txt"), kLine},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Output(c.script)) << c.what;
}

TEST_F(RuleEngine, BackwardJumpRepeatsAReplacement) {
  // The goto runs the replacement again while an "a" remains, so "xaaa" becomes "xbaa", "xbba" and
  // then "xbbb" before the writer runs.
  EXPECT_EQ("xbbb\n", Output("@rule: rep\n@field: line\n@condition: regex\n"
                             "@val: a\n@action: regexreplace\n@actionval: b\n"
                             "@rule: again\n@field: line\n@condition: contains\n@val: a\n"
                             "@action: goto\n@actionval: rep\n" +
                                 Writes("w", "out.txt"),
                             "xaaa\n"));
}

TEST_F(RuleEngine, EndlessJumpsEndTheSectionOnly) {
  // The goto to itself only ends postsplit when the loop bound hits, and postdatabase still writes
  // each line; the count of 2 is one per line.
  std::string script = "@rule: loop\n@action: goto\n@actionval: loop\n"
                       "@section: postdatabase\n" + Writes("w", "out.txt");
  EXPECT_EQ(kLine + kLine, Output(script, kLine + kLine));
  EXPECT_EQ(2, engine.GetLoopLimitCount());
  Output(Writes("w", "out.txt"));
  EXPECT_EQ(0, engine.GetLoopLimitCount());  // counted afresh for every run
}

TEST_F(RuleEngine, TheLoopBoundCountsRuleEvaluationsAndEachLineOnce) {
  // Every pass appends an x and evaluates 201 rules; 100000 evaluations give 498 passes.
  std::string script = "@rule: grow\n@field: line\n@condition: regex\n@val: $\n"
                       "@action: regexreplace\n@actionval: x\n";
  // 199 idle rules make each pass 201 evaluations with grow and back; 497 whole passes use 99897,
  // so the 498th grow still runs before the bound at 100000.
  for (int i = 0; i < 199; ++i) script += "@rule: idle" + std::to_string(i) + "\n";
  script += "@rule: back\n@action: goto\n@actionval: grow\n"
            "@section: postdatabase\n" + Writes("w", "out.txt") +
            "@rule: spin\n@action: goto\n@actionval: spin\n";
  const std::string passes(498, 'x');
  EXPECT_EQ("a" + passes + "\nb" + passes + "\n", Output(script, "a\nb\n"));
  // Both lines hit the bound in postsplit and again in postdatabase's spin, yet the count is 2, so
  // each line counts once.
  EXPECT_EQ(2, engine.GetLoopLimitCount());  // two sections looped on each line
}

TEST_F(RuleEngine, PresplitStopAndTheSplit) {
  const std::string first = "1.1.1.1 - - [d] \"GET /one P\" 200 1\n";
  const std::string second = "2.2.2.2 - - [d] \"GET /two P\" 200 1 stop\n";
  ASSERT_TRUE(Load("@section: presplit\n@rule: s\n@field: line\n@condition: contains\n"
                   "@val: stop\n@options: stop\n@section: postsplit\n" + Writes("w", "out.txt") +
                   "@field: host\n@condition: notequal\n"));  // a rule that reads the split
  engine.PrepareFilters();
  ASSERT_TRUE(engine.OpenInputFile(Write("in.log", first + second)));
  engine.SetOutputDir(dir.c_str());
  engine.SetRunPostDatabase(true);

  ASSERT_TRUE(engine.ReadLine());
  // ProcessLine gives false for a line that ran through and true for the line that presplit
  // stopped.
  EXPECT_FALSE(engine.ProcessLine());
  ASSERT_TRUE(engine.ReadLine());
  EXPECT_TRUE(engine.ProcessLine());
  // The stopped line was not split, so the record still holds the first line's host.
  EXPECT_STREQ("1.1.1.1", engine.Record().host);  // not split

  ASSERT_TRUE(engine.OpenInputFile(dir + "in.log"));
  engine.SetSplitAfterPresplitStop(true);
  ASSERT_TRUE(engine.ReadLine());
  engine.ProcessLine();
  ASSERT_TRUE(engine.ReadLine());
  EXPECT_TRUE(engine.ProcessLine());
  // With SplitAfterPresplitStop set, the stopped line is split, but no postsplit rule wrote it;
  // out.txt holds only the first line, once from each pass.
  EXPECT_STREQ("2.2.2.2", engine.Record().host);  // split, but no later section ran
  engine.CloseOutputFiles();
  EXPECT_EQ(first + first, Read("out.txt"));
}

// One engine runs script after script, as the window's does. Until a run splits its first
// line, "presplit" reads the record of the last line split before, with every field that
// the new run reads, also those that the earlier run did not split.
TEST_F(RuleEngine, PresplitSeesTheLineSplitLastByAnEarlierRun) {
  const std::string first = "1.2.3.4 - - [d] \"GET / P\" 200 1\n";
  const std::string readsRetcode = Rule("@field: retcode\n@condition: =\n@val: 200\n");
  const std::string readsHost = Rule("@field: host\n@condition: equal\n@val: x\n");
  const std::string stopsInPresplit =
      "@section: presplit\n@rule: s\n@field: line\n@condition: contains\n@val: stop\n"
      "@options: stop\n@section: postsplit\n";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> earlierRuns;  // script and log of each
    std::string file;  // where the next run's first line goes
  } cases[] = {
      {"split for another field", {{readsRetcode, first}}, "pre_1.2.3.4.log"},
      {"then a run of no lines", {{readsRetcode, first}, {readsRetcode, ""}}, "pre_1.2.3.4.log"},
      // Where the line as split is gone, the field is empty rather than an older line's.
      {"then a last line not split",
       {{readsHost, "5.5.5.5 - - [d]\n"}, {stopsInPresplit + readsRetcode, first + "stop\n"}},
       "pre_.log"},
      {"changed after its split",
       {{readsHost, "5.5.5.5 - - [d]\n"},
        {readsRetcode + Rule("@field: line\n@action: replace\n@actionval: 9.9.9.9 x\n"), first}},
       "pre_.log"},
      {"changed by a regexreplace after its split",
       {{readsHost, "5.5.5.5 - - [d]\n"},
        {readsRetcode + Rule("@field: line\n@condition: regex\n@val: ^1\n"
                             "@action: regexreplace\n@actionval: 9\n"),
         first}},
       "pre_.log"},
      {"changed by a scramble after its split",
       {{readsHost, "5.5.5.5 - - [d]\n"},
        {readsRetcode + Rule("@field: url\n@action: scramble\n"), first}},
       "pre_.log"},
  };
  // The presplit writer names its file after %host%, so the file shows which host the record held
  // before the new run split anything.
  const std::string next = "7.7.7.7 - - [d] \"GET /next P\" 200 1\n";
  for (const auto& c : cases) {
    for (const auto& [script, log] : c.earlierRuns) {
      Write("in.log", log);
      Run(script, {"in.log"});
    }
    Write("in.log", next);
    std::filesystem::remove(dir + c.file);  // an earlier case may have written it
    Run("@section: presplit\n" + Writes("p", "pre_%host%.log"), {"in.log"});
    EXPECT_EQ(next, Read(c.file)) << c.what;
  }
}

// A run that reads a field after the request completes the record of the line that an
// earlier run split for the url: the url keeps its own place, within the request.
TEST_F(RuleEngine, ACompletedRecordKeepsThePlaceOfTheUrl) {
  // Each turn first splits the line for the url alone, then replaces the url in presplit while
  // postsplit reads a later field, so the record must be completed with the url kept at its own
  // place.
  const std::string line = "1.2.3.4 - - [d] \"GET /a.gif HTTP/1.0\" 200 1 \"r\" \"A\"\n";
  Write("in.log", line);
  for (const char* later : {"retcode", "size", "referer", "agent"}) {
    Run(Rule("@field: url\n@condition: contains\n@val: x\n"), {"in.log"});
    Run("@section: presplit\n@rule: z\n@field: url\n@action: replace\n@actionval: Z\n" +
            Writes("w", "out.txt") + "@section: postsplit\n" +
            Rule("@field: " + std::string(later) + "\n@condition: contains\n@val: x\n"),
        {"in.log"});
    EXPECT_EQ("1.2.3.4 - - [d] \"GET Z HTTP/1.0\" 200 1 \"r\" \"A\"\n", Read("out.txt"))
        << later;
  }
}

// SlotsInUse, after PrepareFilters, gives the set of slots the loaded script's rules and write
// macros read.
TEST_F(RuleEngine, TheSplitFillsWhatTheRulesUse) {
  const struct {
    std::string script;
    SlotSet slots;
  } cases[] = {
      {Rule("@field: agent\n@condition: contains\n@val: bot\n"), SlotBit(kSlotAgent)},
      {Rule("@field: retcode\n@condition: =\n@val: 404\n"), SlotBit(kSlotRetcode)},
      {Rule("@field: host\n@action: scramble\n"), SlotBit(kSlotHost)},
      {Rule("@field: date\n@action: replace\n@actionval: d\n"), SlotBit(kSlotDate)},
      {Rule("@field: url\n@condition: regex\n@val: x\n@action: regexreplace\n"),
       SlotBit(kSlotUrl)},
      {Rule("@action: write\n@actionval: %refererdomain%.log\n"),
       SlotBit(kSlotRefererDomain)},
      {"@section: presplit\n" + Rule("@field: size\n@condition: >\n@val: 1\n") +
           "@section: postdatabase\n" + Rule("@field: frank\n@condition: equal\n"),
       SlotBit(kSlotSize) | SlotBit(kSlotFrank)},
      // Nothing of the record: the line itself, no field, a field that is only named, a
      // rule that never runs, macros that quote no field of the record.
      {Rule("@field: line\n@condition: contains\n@val: x\n@action: replace\n"), 0},
      {Rule("@field: none\n@condition: equal\n@action: write\n@actionval: out.txt\n"), 0},
      {Rule("@field: host\n@condition: always\n@action: write\n@actionval: out.txt\n"), 0},
      {Rule("@field: host\n@condition: equal\n@options: disabled\n"), 0},
      {Rule("@action: write\n@actionval: %line%%host%.log\n"), 0},
      {Rule("@action: write\n@actionval: %Host%.log\n"), 0},
      {Rule("@action: write\n@actionval: 50%.log\n"), 0},
  };
  // Each case loads a new script on the same engine, so the set must be worked out afresh for each
  // one.
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(c.script)) << c.script;
    engine.PrepareFilters();
    EXPECT_EQ(c.slots, engine.Filters().SlotsInUse()) << c.script;
  }
}

TEST_F(RuleEngine, PostdatabaseRunsOnlyWhenSwitchedOn) {
  ASSERT_TRUE(Load("@section: postdatabase\n" + Writes("w", "out.txt")));
  engine.PrepareFilters();
  ASSERT_TRUE(engine.OpenInputFile(Write("in.log", "a\nb\n")));
  engine.SetOutputDir(dir.c_str());
  ASSERT_TRUE(engine.ReadLine());
  // Postdatabase is off for the first line, so only "b\n" reaches out.txt; ProcessLine gives false
  // for both lines.
  EXPECT_FALSE(engine.ProcessLine());  // switched off from the start
  engine.SetRunPostDatabase(true);
  ASSERT_TRUE(engine.ReadLine());
  EXPECT_FALSE(engine.ProcessLine());
  engine.CloseOutputFiles();
  EXPECT_EQ("b\n", Read("out.txt"));
}

// ---------------------------------------------------------------------------
// Actions

std::string Change(const std::string& field, const std::string& action,
                   const std::string& value, const std::string& condition = "always") {
  // A rule that changes a field under the given condition, followed by a rule that writes the line
  // to out.txt.
  return "@rule: change\n@field: " + field + "\n@condition: " + condition + "\n@action: " +
         action + "\n@actionval: " + value + "\n" + Writes("w", "out.txt");
}

// Replacing a field puts the new text at the field's place in the line, and longer text moves the
// rest; replacing the line writes "whole" without its line feed, and none leaves the line
// unchanged.
TEST_F(RuleEngine, ReplaceSplicesTheFieldIntoTheLine) {
  struct {
    const char* field;
    const char* value;
    std::string expected;
  } cases[] = {
      {"host", "x", "x - u1 [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 404 2326 "
                    "\"s://h/p.html?x=1\" \"Mozilla/5.0 (compatible; Googlebot/2.1)\"\r\n"},
      {"date", "D", "10.0.0.1 - u1 [D] \"GET /a.gif HTTP/1.0\" 404 2326 "
                    "\"s://h/p.html?x=1\" \"Mozilla/5.0 (compatible; Googlebot/2.1)\"\r\n"},
      {"url", "/b", "10.0.0.1 - u1 [10/Oct/2000:13:55:36 -0700] \"GET /b HTTP/1.0\" 404 2326 "
                    "\"s://h/p.html?x=1\" \"Mozilla/5.0 (compatible; Googlebot/2.1)\"\r\n"},
      {"refererdomain", "longer.example",
       "10.0.0.1 - u1 [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 404 2326 "
       "\"s://longer.example/p.html?x=1\" \"Mozilla/5.0 (compatible; Googlebot/2.1)\"\r\n"},
      {"retcode", "500", "10.0.0.1 - u1 [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" "
                         "500 2326 \"s://h/p.html?x=1\" \"Mozilla/5.0 (compatible; "
                         "Googlebot/2.1)\"\r\n"},
      {"agent", "A", "10.0.0.1 - u1 [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 404 "
                     "2326 \"s://h/p.html?x=1\" \"A\"\r\n"},
      {"line", "whole", "whole"},
      {"none", "x", kLine},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Output(Change(c.field, "replace", c.value))) << c.field;
}

// A field that the line lacks is left out when replacing, so each line comes out exactly as it
// went in.
TEST_F(RuleEngine, AFieldTheLineDoesNotHaveIsNotSpliced) {
  const std::string noProtocol = "h - - [d] \"GET /index.html\" 200 5\n";
  const std::string openQuote = "h - - [d] \"GET /x HTTP/1.0 200 5\n";
  struct {
    const char* field;
    std::string line;
  } cases[] = {
      {"protocol", noProtocol}, {"agent", noProtocol}, {"referersearch", noProtocol},
      {"retcode", openQuote},   {"size", openQuote},   {"ident", "h\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.line, Output(Change(c.field, "replace", "NEW"), c.line)) << c.field;
}

TEST_F(RuleEngine, ReplaceMovesTheLaterSlots) {
  LogLineFieldsT before = SplitAndRunPostsplit(Change("host", "replace", "x"));
  const LogLineFieldsT& after = engine.Record();
  EXPECT_EQ(1, after.fieldLength[kSlotHost]);
  for (int slot = kSlotIdent; slot <= kSlotAgent; ++slot)
    EXPECT_EQ(before.fieldStart[slot] - 7, after.fieldStart[slot]) << slot;
}

TEST_F(RuleEngine, ChangesOfAPartOfTheRefererLeaveItsLength) {
  SplitAndRunPostsplit(Change("refererdomain", "replace", "longer.example"));
  EXPECT_EQ(16, engine.Record().fieldLength[kSlotReferer]);
  EXPECT_EQ(14, engine.Record().fieldLength[kSlotRefererDomain]);
}

TEST_F(RuleEngine, ReplacedDateKeepsItsValue) {
  // After the date's text becomes "D", the "=" condition still holds on the original time, so the
  // parsed date value outlives the text.
  Output(Change("date", "replace", "D") +
         "@rule: still\n@field: date\n@condition: =\n@val: 10/Oct/2000:13:55:36\n"
         "@action: write\n@actionval: kept.txt\n");
  EXPECT_EQ("10.0.0.1 - u1 [D] \"GET /a.gif HTTP/1.0\" 404 2326 \"s://h/p.html?x=1\" "
            "\"Mozilla/5.0 (compatible; Googlebot/2.1)\"\r\n",
            Read("kept.txt"));
}

TEST_F(RuleEngine, RegexReplace) {
  struct {
    const char* pattern;
    const char* replacement;
    const char* condition;
    std::string expected;
  } cases[] = {
      {"(a+)(b)", "\\2\\1", "regex", "xbaa"},
      {"(a+)(b)", "[\\0]", "regex", "x[aab]"},
      {"(a+)(b)", "\\9", "regex", "xaab"},   // no such group
      {"(a+)(b)", "\\q", "regex", "xaab"},   // backslash before a letter
      {"(a+)(b)", "q\\", "regex", "xaab"},   // backslash at the end
      {"(a+)(b)", "\\\\", "regex", "x\\"},   // two backslashes give one
      {"a", "", "regex", "xab"},             // the first match only
      {"(z)?(a)", "<\\1\\2>", "regex", "x<a>ab"},  // a group that took no part
      {"(z)?a", "<\\1>", "regex", "xaab"},        // ... and is not counted at the end
      {"a", "b", "contains", "xaab"},        // not a regex rule: no change
      // Eleven groups are more than the ten pairs of room: the match yields 0, so no
      // group may be named, but a plain replacement still takes the whole match.
      {"(a)(a)(b)()()()()()()()()", "\\1", "regex", "xaab"},
      {"(a)(a)(b)()()()()()()()()", "Z", "regex", "xZ"},
      {"(a)(a)(b)()()()()()()", "\\3\\9", "regex", "xb"},  // nine groups: all there
  };
  for (const auto& c : cases) {
    std::string script = "@rule: r\n@field: line\n@condition: " + std::string(c.condition) +
                         "\n@val: " + c.pattern + "\n@action: regexreplace\n@actionval: " +
                         c.replacement + "\n" + Writes("w", "out.txt");
    // The input has no line feed, so the output is exactly the changed text.
    EXPECT_EQ(c.expected, Output(script, "xaab")) << c.pattern << " " << c.replacement;
  }
  // Under "not" the rule applies when the pattern did not match: nothing to replace.
  EXPECT_EQ("xaab", Output("@rule: r\n@field: line\n@condition: regex\n@val: q\n@options: not\n"
                           "@action: regexreplace\n@actionval: z\n" + Writes("w", "out.txt"),
                           "xaab"));
}

TEST_F(RuleEngine, ScrambleIsStableWithinAProcess) {
  // A salt that no draw gives (they lie below 32768), so that a new draw would show.
  const int32_t drawn = scrambleSalt;
  scrambleSalt = 0x12345678;
  const std::string lines = "1.2.3.4 - - [d] \"GET /x P\" 200 1\n"
                            "1.2.3.4 - - [d] \"GET /y P\" 200 1\n"
                            "- - - [d] \"GET /z P\" 200 1\n";
  const std::string script = "@rule: s\n@field: host\n@action: scramble\n" + Writes("w", "out.txt");
  std::string out = Output(script, lines);
  std::string quad = out.substr(0, out.find(' '));
  unsigned a, b, c, d;
  char end;
  EXPECT_EQ(4, sscanf(quad.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end)) << quad;
  EXPECT_TRUE(a < 256 && b < 256 && c < 256 && d < 256) << quad;
  EXPECT_EQ(out.find(quad + " - - [d] \"GET /y"), out.find('\n') + 1);

  TesselParser other;  // another engine of the same process draws no new salt
  (void)other;
  EXPECT_EQ(0x12345678, scrambleSalt);
  EXPECT_EQ(out, Output(script, lines));

  // An empty field: the checksum of the salt's four bytes alone, least significant first.
  CAdler32 adler;
  // The four bytes of 0x12345678, least significant first.
  const unsigned char saltBytes[4] = {0x78, 0x56, 0x34, 0x12};
  char hex[9];
  LogFilterManagerT::FormatHex(hex, adler.Update(saltBytes, 4, false));
  // The url between the two blanks is empty, so its scramble is the checksum of the salt's bytes
  // alone, in hex.
  EXPECT_EQ(std::string("1.2.3.4 - - [d] \"GET ") + hex + " P\" 200 1\n",
            Output("@rule: s\n@field: url\n@action: scramble\n" + Writes("w", "out.txt"),
                   "1.2.3.4 - - [d] \"GET  P\" 200 1\n"));
  scrambleSalt = drawn;
}

TEST_F(RuleEngine, ScrambleOfAUrlIsEightHexDigits) {
  std::string out = Output("@rule: s\n@field: url\n@action: scramble\n" +
                               Writes("w", "out.txt"), kLine);
  std::string url = out.substr(out.find("GET ") + 4, 8);
  // The scrambled url is exactly eight upper-case hex digits, and the protocol follows right after
  // them.
  EXPECT_EQ(std::string::npos, url.find_first_not_of("0123456789ABCDEF")) << url;
  EXPECT_EQ(" HTTP/1.0\"", out.substr(out.find("GET ") + 12, 10));
}

TEST_F(RuleEngine, FormatsOfTheScrambledValue) {
  char text[32];
  LogFilterManagerT::FormatHex(text, 0x0A0B0C0D);
  // Both formats take the value's bytes least significant first: 0x0A0B0C0D gives "0D0C0B0A" and
  // 13.12.11.10.
  EXPECT_STREQ("0D0C0B0A", text);
  LogFilterManagerT::FormatDottedQuad(text, 0x0A0B0C0D);
  EXPECT_STREQ("13.12.11.10", text);
  CAdler32 adler;
  EXPECT_EQ(0x11E60398u, adler.Update("Wikipedia", 9, false));
  // An Update with false starts afresh, so the empty input gives 1 even after "Wikipedia".
  EXPECT_EQ(1u, adler.Update("", 0, false));
  std::string big(100000, '\xFF');
  uint32_t whole = adler.Update(big.data(), big.size(), false);
  adler.Update(big.data(), 60000, false);
  // An Update with true goes on from the last state, so 60000 bytes and then 40000 give the
  // checksum of all 100000.
  EXPECT_EQ(whole, adler.Update(big.data() + 60000, 40000, true));
}

TEST_F(RuleEngine, OverlongChangesAreCut) {
  std::string longValue(1500, 'v');
  std::string out = Output(Change("host", "replace", longValue));
  // The host is cut to 127 bytes; 134 is those 127 plus the 7 bytes of " - u1 [".
  EXPECT_EQ(std::string(127, 'v') + " - u1 [", out.substr(0, 134));
  // A line that would grow past 1999 bytes is cut there.
  std::string longLine = "h - - [d] \"GET /u P\" 200 1 \"-\" \"" + std::string(1950, 'a') + "\"\n";
  out = Output(Change("url", "replace", longValue), longLine);
  EXPECT_EQ(1999u, out.size());
  // The url is cut to 1023 bytes and the grown line to 1999. The 15 bytes before the url are "h -
  // - [d] \"GET ", and the 18 after it run up to the agent's first "aaa".
  EXPECT_EQ("h - - [d] \"GET " + std::string(1023, 'v') + " P\" 200 1 \"-\" \"aaa",
            out.substr(0, 15 + 1023 + 18));
}

TEST_F(RuleEngine, ChangeAfterTheLineWasReplacedStaysInsideTheLine) {
  std::string out = Output(Change("line", "replace", "short") + Change("agent", "replace", "A"));
  // out.txt gets two lines: "short" from the first writer, then "shortA", where the agent's old
  // place lies past the shorter line and the A lands at its end.
  EXPECT_EQ("short" "shortA", out);
}

}  // namespace

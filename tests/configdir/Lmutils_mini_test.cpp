/*
 * Tests the small string and path helpers. SplitFirstToken cuts off the text before the first
 * separator outside double quotes, trims both pieces, and leaves the remainder in the text.
 * TrimWhitespace trims a fixed set of characters, ReplaceAll counts its replacements, and
 * FileExistsOrUnc and IsUncPath test paths.
 */
#include "configdir/Lmutils_mini.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/TestFolder.h"

// Quotes protect a separator and stay in the head, and an unclosed quote runs to the end of the
// text. A text made only of blanks still returns true, with both pieces empty.
TEST(SplitFirstTokenTest, SplitsAtTheFirstSeparatorOutsideQuotes) {
  struct Case {
    std::string text;
    std::string head;
    std::string rest;
  } cases[] = {
      {" \tKEY \t= \tvalue \r\n", "KEY", "value"},
      {"=value", "", "value"},
      {"key=", "key", ""},
      {"a=b=c", "a", "b=c"},
      {"\"a=b\"=c", "\"a=b\"", "c"},
      {"k=\"x=y\"", "k", "\"x=y\""},
      {"\"open=quote", "\"open=quote", ""},
      {"no separator ", "no separator", ""},
      {"   ", "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string head = "stale";
    EXPECT_TRUE(SplitFirstToken(text, head, '=')) << c.text;
    EXPECT_EQ(c.head, head) << c.text;
    EXPECT_EQ(c.rest, text) << c.text;
  }
}

// Only empty text gives false, and the head is cleared even then.
TEST(SplitFirstTokenTest, EmptyTextGivesFalseAndAnEmptyHead) {
  std::string text;
  std::string head = "stale";
  EXPECT_FALSE(SplitFirstToken(text, head, '='));
  EXPECT_EQ("", head);
  EXPECT_EQ("", text);
}

TEST(SplitFirstTokenTest, RepeatedCallsTakeOneFieldAfterAnother) {
  std::string text = "a/b//c";
  std::string head;
  std::string fields;
  while (SplitFirstToken(text, head, '/')) fields += "[" + head + "]";
  EXPECT_EQ("[a][b][][c]", fields);
}

// Only space, tab, CR and LF are trimmed. Vertical tab, form feed, high bytes and NUL bytes stay.
TEST(TrimWhitespaceTest, RemovesOnlyBlanksTabsCrAndLf) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {" \t\r\nin  ner\n\r\t ", "in  ner"},
      {" \t\r\n", ""},
      {"", ""},
      {"\vx\v", "\vx\v"},
      {"\fx\f", "\fx\f"},
      {"\xe9x\xa0", "\xe9x\xa0"},
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    TrimWhitespace(text);
    EXPECT_EQ(c.expected, text) << c.text;
  }
}

// Inserted text is not searched again: replacing "a" with "aa" in "aaa" gives six a's and a count
// of 3. An empty pattern replaces nothing. With skipEscaped, "\\n" preceded by a backslash is left
// alone, giving a count of 1; without it, that second backslash and the "n" are replaced.
TEST(ReplaceAllTest, ReplacesLeftToRightWithoutRescanning) {
  struct Case {
    std::string text, search, replacement;
    bool skipEscaped;
    std::string expected;
    int count;
  } cases[] = {
      {"aaa", "a", "aa", false, "aaaaaa", 3},
      {"%X%/%X%", "%X%", "", false, "/", 2},
      {"abc", "d", "x", false, "abc", 0},
      {"abc", "", "x", false, "abc", 0},
      {"", "a", "x", false, "", 0},
      {"%A%%A%", "%A%", "%A%%A%", false, "%A%%A%%A%%A%", 2},
      // With skipEscaped a backslash before a backslash pattern protects it.
      {"a\\n b\\\\n", "\\n", "N", true, "aN b\\\\n", 1},
      {"\\n", "\\n", "N", true, "N", 1},
      {"a\\n b\\\\n", "\\n", "N", false, "aN b\\N", 2},
      {"x\\yy", "y", "Z", true, "x\\ZZ", 2},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(c.count, ReplaceAll(text, c.search, c.replacement, c.skipEscaped)) << c.text;
    EXPECT_EQ(c.expected, text) << c.text;
  }
}

// A local path counts only as an existing regular file, not a folder. A path starting with two
// backslashes is accepted without any check, while a single backslash or "//" does not count as
// such a path.
TEST(FileExistsOrUncTest, OpensLocalFilesAndTrustsNetworkPaths) {
  TestFolder root;
  root.Write("file", "");
  EXPECT_TRUE(FileExistsOrUnc(root.Path("file").c_str()));
  EXPECT_FALSE(FileExistsOrUnc(root.Path("missing").c_str()));
  EXPECT_FALSE(FileExistsOrUnc(root.Path().c_str()));
  EXPECT_TRUE(FileExistsOrUnc("\\\\server\\share\\missing.ini"));
  EXPECT_FALSE(FileExistsOrUnc(""));
  EXPECT_TRUE(IsUncPath("\\\\x"));
  EXPECT_FALSE(IsUncPath("\\x"));
  EXPECT_FALSE(IsUncPath("//x"));
  EXPECT_FALSE(IsUncPath(""));
}

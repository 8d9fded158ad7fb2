/*
 * Checks GetEnvironmentValue, which copies a variable's value into a sized buffer, and
 * ExpandEnvironment, which replaces each %NAME% of a set variable. ScopedEnv sets or unsets a
 * variable for one test.
 */
#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/TestFolder.h"

TEST(GetEnvironmentValueTest, CopiesASetValue) {
  ScopedEnv variable("BRISQUEL_TEST_VAR", "value");
  char buffer[32];
  ASSERT_TRUE(platform::GetEnvironmentValue("BRISQUEL_TEST_VAR", buffer, sizeof buffer));
  EXPECT_STREQ("value", buffer);
}

// A failed lookup leaves the buffer as it was. Names match in their case, and a name holding '='
// never matches: the entry BRISQUEL_A=B=C starts with BRISQUEL_A=B= yet must not give C.
TEST(GetEnvironmentValueTest, LeavesTheBufferAloneForAnUnsetOrImpossibleName) {
  ScopedEnv variable("BRISQUEL_TEST_VAR", nullptr);
  ScopedEnv withEquals("BRISQUEL_A", "B=C");
  char buffer[8] = "keep";
  EXPECT_FALSE(platform::GetEnvironmentValue("BRISQUEL_TEST_VAR", buffer, sizeof buffer));
  EXPECT_FALSE(platform::GetEnvironmentValue("brisquel_test_var", buffer, sizeof buffer));
  EXPECT_FALSE(platform::GetEnvironmentValue("BRISQUEL_A=B", buffer, sizeof buffer));
  EXPECT_FALSE(platform::GetEnvironmentValue("", buffer, sizeof buffer));
  EXPECT_STREQ("keep", buffer);
}

TEST(GetEnvironmentValueTest, CutsALongValue) {
  ScopedEnv variable("BRISQUEL_TEST_VAR", "0123456789");
  char buffer[8];
  // A size of 5 keeps 4 characters and the terminator, and the call still succeeds.
  ASSERT_TRUE(platform::GetEnvironmentValue("BRISQUEL_TEST_VAR", buffer, 5));
  EXPECT_STREQ("0123", buffer);
}

// Unset and mis-cased names stay as written. Percent signs that start no set name are kept, and
// scanning goes on after them, so '%%BRISQUEL_SET%' gives '%/v'.
TEST(ExpandEnvironmentTest, ReplacesSetNamesAndLeavesOtherPercentText) {
  ScopedEnv set("BRISQUEL_SET", "/v");
  ScopedEnv unset("BRISQUEL_UNSET", nullptr);
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"plain/text", "plain/text"},
      {"%BRISQUEL_SET%", "/v"},
      {"a%BRISQUEL_SET%b%BRISQUEL_SET%", "a/vb/v"},
      {"%BRISQUEL_UNSET%/x", "%BRISQUEL_UNSET%/x"},
      {"%brisquel_set%", "%brisquel_set%"},  // names are case-sensitive here
      {"%%BRISQUEL_SET%", "%/v"},
      {"100%", "100%"},
      {"%APPDIR%%BRISQUEL_SET%", "%APPDIR%/v"},
      // A stray percent sign does not hide the name after it.
      {"50%BRISQUEL_SET%", "50/v"},
      {"5%/%BRISQUEL_SET%", "5%//v"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_TRUE(platform::ExpandEnvironment(c.source, buffer, sizeof buffer)) << c.source;
    EXPECT_STREQ(c.expected, buffer) << c.source;
  }
}

TEST(ExpandEnvironmentTest, CutsAnOverlongResult) {
  ScopedEnv set("BRISQUEL_SET", std::string(100, 'v').c_str());
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  // Size 10 holds 'a', eight v and the terminator. The result is false, and nothing at index 10 or
  // after is written.
  EXPECT_FALSE(platform::ExpandEnvironment("a%BRISQUEL_SET%", buffer, 10));
  EXPECT_STREQ("avvvvvvvv", buffer);
  EXPECT_EQ('x', buffer[10]);
}

#include "platform/Program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

// ProgramFileName must give the target of /proc/self/exe and return its length.
TEST(ProgramFileNameTest, NamesTheRunningProgram) {
  char name[platform::kMaxPath];
  std::size_t length = platform::ProgramFileName(name, sizeof name);
  std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(expected, name);
  EXPECT_EQ(expected.size(), length);
}

// A size of 8 keeps 7 characters and the terminator, and the call returns the kept length 7. Bytes
// from index 8 on stay untouched.
TEST(ProgramFileNameTest, CutsToASmallBufferWithoutWritingPastIt) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  std::size_t length = platform::ProgramFileName(buffer, 8);
  EXPECT_EQ(7u, length);
  EXPECT_EQ(7u, std::strlen(buffer));
  for (std::size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ('x', buffer[i]) << i;
}

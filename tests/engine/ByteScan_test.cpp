/*
 * Tests LineScanner, which marks three sets of bytes across 64-byte blocks of a line: blanks,
 * quotes or escapes, and closing brackets or escapes, each set also holding the zero. Next gives
 * the first position of a set at or after an offset. Each block builder this processor offers is
 * compared with a byte-by-byte reference on random blocks. Next is checked beside the edges of
 * loads and masks and at the line's end.
 */
#include "engine/ByteScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// A line of filler in a buffer padded for the scans.
struct PaddedLine {
  // Only the byte at length is zero; the padding after it holds filler, so the scanner must stop
  // at the zero and not at the buffer's end.
  explicit PaddedLine(int length) {
    memset(bytes, 'x', sizeof bytes);
    bytes[length] = '\0';
  }
  char bytes[512 + kByteScanPadding];
};

// Offsets at and beside the edges of the 16-byte loads and the 64-byte masks.
const int kEdges[] = {0, 1, 14, 15, 16, 17, 31, 32, 33, 47, 48, 62, 63, 64, 65, 127, 128, 129, 255, 256};

// Every builder this processor runs gives the masks that a byte-by-byte look gives.
TEST(LineScanner, EveryBlockBuilderMarksTheDelimitersAndTheZero) {
  const char alphabet[] = {' ', '"', ']', '\\', '\0', 'a', '[', '\n', '\x80', '\xff', '!'};
  // A fixed seed, so a failing round repeats on every run.
  std::mt19937 random(7);
  using Width = LineScanner::Width;
  for (Width width : {Width::kPortable, Width::kAvx2, Width::kAvx512}) {
    LineScanner::BlockBuilder build = LineScanner::BuilderFor(width);
    // A null builder means this processor cannot run that width, so the width is skipped.
    if (build == nullptr) continue;
    for (int round = 0; round < 2000; ++round) {
      char block[64];
      for (char& c : block) c = alphabet[random() % sizeof alphabet];
      uint64_t expected[LineScanner::kSets] = {};
      for (int i = 0; i < 64; ++i) {
        const char c = block[i];
        const uint64_t bit = uint64_t{1} << i;
        if (c == ' ' || c == '\0') expected[LineScanner::kBlank] |= bit;
        if (c == '"' || c == '\\' || c == '\0') expected[LineScanner::kQuoteOrEscape] |= bit;
        if (c == ']' || c == '\\' || c == '\0') expected[LineScanner::kCloseOrEscape] |= bit;
      }
      uint64_t masks[LineScanner::kSets];
      build(block, masks);
      for (int set = 0; set < LineScanner::kSets; ++set)
        ASSERT_EQ(expected[set], masks[set]) << "width " << int(width) << ", set " << set;
    }
  }
}

TEST(LineScanner, FindsEachSetAcrossItsBlocks) {
  for (int at : kEdges) {
    PaddedLine line(300);
    line.bytes[at] = ' ';
    line.bytes[at + 2] = '"';
    line.bytes[at + 4] = ']';
    LineScanner scan;
    scan.Start(line.bytes);
    // Next includes its start: from at itself it gives at, and from at + 1 it gives 300, the place
    // of the terminating zero.
    EXPECT_EQ(at, scan.Next(LineScanner::kBlank, 0)) << at;
    EXPECT_EQ(at, scan.Next(LineScanner::kBlank, at)) << at;
    EXPECT_EQ(300, scan.Next(LineScanner::kBlank, at + 1)) << at;
    EXPECT_EQ(at + 2, scan.Next(LineScanner::kQuoteOrEscape, 0)) << at;
    EXPECT_EQ(at + 4, scan.Next(LineScanner::kCloseOrEscape, at + 3)) << at;
  }
}

TEST(LineScanner, TheEndAtTheEdgeOfABlock) {
  for (int length : {0, 1, 63, 64, 65, 127, 128, 129, 511}) {
    PaddedLine line(length);
    line.bytes[length + 1] = ' ';  // after the zero: never seen
    LineScanner scan;
    scan.Start(line.bytes);
    EXPECT_EQ(length, scan.Next(LineScanner::kBlank, 0)) << length;
    EXPECT_EQ(length, scan.Next(LineScanner::kQuoteOrEscape, length)) << length;
    if (length == 0) continue;
    line.bytes[length - 1] = '\\';  // the last byte, in the quote and the bracket sets
    scan.Start(line.bytes);
    EXPECT_EQ(length - 1, scan.Next(LineScanner::kCloseOrEscape, 0)) << length;
    EXPECT_EQ(length - 1, scan.Next(LineScanner::kQuoteOrEscape, length / 2)) << length;
  }
}

}  // namespace

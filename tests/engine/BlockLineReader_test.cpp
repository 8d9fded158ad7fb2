#include "engine/BlockLineReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/TestFolder.h"

namespace {

constexpr size_t kBlock = 1 << 20;  // the reader's block

// The pieces of the content as fgets with a buffer of 2000 bytes returns them.
std::vector<std::string> FgetsPieces(const std::string& content) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < content.size();) {
    const size_t feed = content.find('\n', at);
    size_t length = feed == std::string::npos ? content.size() - at : feed - at + 1;
    if (length > 1999) length = 1999;
    pieces.push_back(content.substr(at, length));
    at += length;
  }
  return pieces;
}

class BlockLineReaderTest : public ::testing::Test {
 protected:
  std::vector<std::string> ReadAll(const std::string& content) {
    const std::string path = folder.Path("in.log");
    std::ofstream(path, std::ios::binary) << content;
    BlockLineReader reader;
    EXPECT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(content.size(), reader.Size());
    std::vector<std::string> pieces;
    char buffer[2000];
    while (size_t length = reader.ReadPiece(buffer, sizeof buffer)) pieces.emplace_back(buffer, length);
    EXPECT_EQ(content.size(), reader.Position());
    EXPECT_EQ(0, reader.TakeReadError());
    return pieces;
  }

  TestFolder folder;
};

// Lines that end, or pieces that are cut, at every place around the end of the first
// block: what the block held carries over into the next one unchanged.
TEST_F(BlockLineReaderTest, PiecesCarryOverTheBlockEdge) {
  for (long edge : {-2000L, -1999L, -1000L, -2L, -1L, 0L, 1L, 2L, 1998L}) {
    std::string content;
    while (content.size() + 1000 < kBlock + edge) content += std::string(999, 'a') + "\n";
    const size_t last = kBlock + edge - content.size();  // the line that ends at the edge
    content += std::string(last - 1, 'b') + "\n";
    content += std::string(2500, 'c') + "\n" + "d\n" + std::string(1999, 'e') + "f";
    EXPECT_EQ(FgetsPieces(content), ReadAll(content)) << edge;
  }
}

TEST_F(BlockLineReaderTest, AFileOfExactlyOneBlockWithoutAFinalLineFeed) {
  const std::string content(kBlock, 'z');
  const std::vector<std::string> pieces = ReadAll(content);
  EXPECT_EQ(FgetsPieces(content), pieces);
  EXPECT_EQ(std::string(kBlock % 1999, 'z'), pieces.back());
}

}  // namespace

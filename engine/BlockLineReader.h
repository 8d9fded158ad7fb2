// Reads a file in large blocks and hands it out in the pieces that fgets with a
// buffer of the given capacity would return: at most capacity - 1 bytes, up to and
// including the next line feed. Keeps the byte position without asking the system.
#ifndef BRISQUEL_ENGINE_BLOCKLINEREADER_H_
#define BRISQUEL_ENGINE_BLOCKLINEREADER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class BlockLineReader {
 public:
  BlockLineReader();
  ~BlockLineReader();
  // Owns an open file.
  BlockLineReader(const BlockLineReader&) = delete;
  BlockLineReader& operator=(const BlockLineReader&) = delete;

  // Opens the file for reading as bytes; false when it does not open. An open file
  // is closed first.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return file != nullptr; }

  // The size of the open file in bytes.
  uint64_t Size() const { return size; }
  // Bytes handed out since Open.
  uint64_t Position() const { return position; }

  // Copies the next piece into the buffer and terminates it; returns its length, or 0
  // at the end of the file or on a read error. The piece may hold zero bytes.
  size_t ReadPiece(char* buffer, size_t capacity);

 private:
  bool Refill();

  FILE* file = nullptr;
  std::unique_ptr<char[]> block;
  size_t begin = 0;  // next byte to hand out
  size_t end = 0;    // end of the bytes read into the block
  bool atEnd = false;
  uint64_t size = 0;
  uint64_t position = 0;
};

#endif  // BRISQUEL_ENGINE_BLOCKLINEREADER_H_

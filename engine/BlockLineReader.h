// Reads a file in large blocks and hands it out in the pieces that fgets with a
// buffer of the given capacity would return: at most capacity - 1 bytes, up to and
// including the next line feed. Keeps the byte position without asking the system.
#ifndef BRISQUEL_ENGINE_BLOCKLINEREADER_H_
#define BRISQUEL_ENGINE_BLOCKLINEREADER_H_

#include <sys/types.h>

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

  // Opens the file for reading as bytes; false when it does not open or is neither a
  // regular file nor a pipe (a folder opens for reading here, but is no log), with errno
  // telling why: EISDIR for a folder, EINVAL for anything else that is no file or pipe.
  // An open file is closed first.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return file != nullptr; }

  // The size of the open file in bytes; 0 for a pipe.
  uint64_t Size() const { return size; }
  // The device and inode of the open file, to tell whether another name leads to it.
  dev_t Device() const { return device; }
  ino_t Inode() const { return inode; }
  // Bytes handed out since Open.
  uint64_t Position() const { return position; }

  // Copies the next piece into the buffer and terminates it; returns its length, or 0
  // at the end of the file or on a read error. The piece may hold zero bytes.
  size_t ReadPiece(char* buffer, size_t capacity);
  // The error number of a read that failed since Open, once: 0 when none failed or it
  // was taken already.
  int TakeReadError();

 private:
  bool Refill();

  FILE* file = nullptr;
  std::unique_ptr<char[]> block;
  size_t begin = 0;  // next byte to hand out
  size_t end = 0;    // end of the bytes read into the block
  bool atEnd = false;
  uint64_t size = 0;
  uint64_t position = 0;
  dev_t device = 0;
  ino_t inode = 0;
  int readError = 0;
};

#endif  // BRISQUEL_ENGINE_BLOCKLINEREADER_H_

/*
 * Serves a log, whether a regular file or a pipe, in fgets-sized pieces from one 1 MiB block.
 * ReadPiece searches the unread window between begin and end, and calls Refill only when that
 * window holds neither a line feed nor a whole piece. Open resets the window, the end flag, the
 * position and the error for each file.
 */
#include "engine/BlockLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 1 << 20;

}  // namespace

BlockLineReader::BlockLineReader() : block(new char[kBlockSize]) {}

BlockLineReader::~BlockLineReader() { Close(); }

bool BlockLineReader::Open(const char* path) {
  Close();
  file = fopen(path, "rb");
  if (file == nullptr) return false;
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    Close();
    // Set after Close, since fclose may change errno.
    errno = error;
    return false;
  }
  device = status.st_dev;
  inode = status.st_ino;
  // The block is this reader's buffer; stdio's own would only add a copy.
  setvbuf(file, nullptr, _IONBF, 0);
  posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
  size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  begin = end = 0;
  atEnd = false;
  position = 0;
  readError = 0;
  return true;
}

void BlockLineReader::Close() {
  if (file != nullptr) fclose(file);
  file = nullptr;
  begin = end = 0;
}

bool BlockLineReader::Refill() {
  // Moving the unread bytes to the front lets a piece that straddles two reads come out of one
  // contiguous span: begin 1048000 and end 1048576 move 576 bytes, then up to 1048000 more are
  // read behind them.
  memmove(block.get(), block.get() + begin, end - begin);
  end -= begin;
  begin = 0;
  size_t got = fread(block.get() + end, 1, kBlockSize - end, file);
  end += got;
  if (got == 0) {
    atEnd = true;
    if (ferror(file)) readError = errno != 0 ? errno : EIO;
  }
  return got > 0;
}

int BlockLineReader::TakeReadError() {
  const int error = readError;
  readError = 0;
  return error;
}

size_t BlockLineReader::ReadPiece(char* buffer, size_t capacity) {
  if (file == nullptr || capacity < 2) return 0;
  const size_t most = capacity - 1;
  size_t length;
  for (;;) {
    const size_t available = end - begin;
    const char* start = block.get() + begin;
    // Searching at most capacity - 1 bytes cuts a long line: with capacity 2000, a 3000-byte line
    // comes out as 1999 bytes, then 1001.
    const void* feed = memchr(start, '\n', available < most ? available : most);
    if (feed != nullptr) {
      length = static_cast<const char*>(feed) - start + 1;
      break;
    }
    if (available >= most) {
      length = most;
      break;
    }
    if (atEnd || !Refill()) {
      length = end - begin;  // the last piece, without a line feed
      break;
    }
  }
  if (length == 0) return 0;  // the buffer keeps the last piece
  memcpy(buffer, block.get() + begin, length);
  buffer[length] = '\0';
  begin += length;
  position += length;
  return length;
}

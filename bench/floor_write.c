/* A writing floor for the per-host split: reads a log in 1 MiB blocks and appends
 * each line to one file per first word (DIR/WORD.log), through stdio streams with
 * buffers of the engine's size (16 KiB, given to setvbuf: glibc ignores a size without a
 * buffer), about the least work that any per-host split has to do.
 * The names are found in an open-addressing table; nothing is made safe or checked
 * beyond what the generated logs need.
 *
 *   floor_write LOG DIR    prints the lines, the bytes and the files written
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kBlock = 1 << 20, kOutputBuffer = 16 * 1024, kTableSize = 1 << 16, kMaxWord = 255 };

struct Entry {
  char* word; /* null: the slot is free */
  size_t length;
  FILE* file;
};

static struct Entry table[kTableSize];
static const char* folder;
static uint64_t files;

static uint64_t Hash(const char* text, size_t length) {
  uint64_t h = 1469598103934665603ull; /* FNV-1a */
  for (size_t i = 0; i < length; ++i) h = (h ^ (unsigned char)text[i]) * 1099511628211ull;
  return h;
}

static FILE* FileFor(const char* word, size_t length) {
  if (length > kMaxWord) length = kMaxWord;
  size_t slot = Hash(word, length) & (kTableSize - 1);
  while (table[slot].word != NULL) {
    if (table[slot].length == length && memcmp(table[slot].word, word, length) == 0)
      return table[slot].file;
    slot = (slot + 1) & (kTableSize - 1);
  }
  char name[4096];
  snprintf(name, sizeof name, "%s/%.*s.log", folder, (int)length, word);
  FILE* file = fopen(name, "wb");
  if (file == NULL) {
    perror(name);
    exit(1);
  }
  setvbuf(file, malloc(kOutputBuffer), _IOFBF, kOutputBuffer);
  table[slot].word = malloc(length);
  memcpy(table[slot].word, word, length);
  table[slot].length = length;
  table[slot].file = file;
  ++files;
  return file;
}

static void WriteLine(const char* line, size_t length) {
  const char* blank = memchr(line, ' ', length);
  size_t word = blank == NULL ? length : (size_t)(blank - line);
  fwrite_unlocked(line, 1, length, FileFor(line, word));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_write LOG DIR\n");
    return 2;
  }
  folder = argv[2];
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) {
    perror(argv[1]);
    return 1;
  }
  setvbuf(in, NULL, _IONBF, 0);
  char* block = malloc(kBlock);
  size_t kept = 0, got;
  uint64_t lines = 0, bytes = 0;
  while ((got = fread(block + kept, 1, kBlock - kept, in)) > 0) {
    bytes += got;
    const char* at = block;
    const char* end = block + kept + got;
    const char* feed;
    while ((feed = memchr(at, '\n', (size_t)(end - at))) != NULL) {
      WriteLine(at, (size_t)(feed + 1 - at));
      ++lines;
      at = feed + 1;
    }
    kept = (size_t)(end - at);
    memmove(block, at, kept);
  }
  if (kept > 0) {
    WriteLine(block, kept);
    ++lines;
  }
  fclose(in);
  for (size_t i = 0; i < kTableSize; ++i)
    if (table[i].file != NULL && fclose(table[i].file) != 0) perror("fclose");
  printf("%" PRIu64 " lines %" PRIu64 " bytes %" PRIu64 " files\n", lines, bytes, files);
  return 0;
}

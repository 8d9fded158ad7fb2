// A reading floor: counts the lines of a file with fgets and a 2000-byte buffer, the
// way the engine's line reading is specified.
//
//   floor_fgets LOG     prints the pieces read and the bytes
#include <cinttypes>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor_fgets LOG\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == nullptr) {
    perror(argv[1]);
    return 1;
  }
  char line[2000];
  uint64_t lines = 0;
  uint64_t bytes = 0;
  while (fgets(line, sizeof line, file) != nullptr) {
    ++lines;
    bytes += strlen(line);
  }
  fclose(file);
  printf("%" PRIu64 " lines %" PRIu64 " bytes\n", lines, bytes);
  return 0;
}

// A reading floor: counts the line feeds of a file read in 1 MiB blocks with fread
// and memchr, about the least work that any line-by-line filter has to do.
//
//   floor_memchr LOG    prints the line feeds and the bytes
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor_memchr LOG\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == nullptr) {
    perror(argv[1]);
    return 1;
  }
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new char[kBlock]);
  setvbuf(file, nullptr, _IONBF, 0);
  uint64_t lines = 0;
  uint64_t bytes = 0;
  size_t got;
  while ((got = fread(block.get(), 1, kBlock, file)) > 0) {
    bytes += got;
    const char* at = block.get();
    const char* end = at + got;
    while ((at = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at))))) {
      ++lines;
      ++at;
    }
  }
  fclose(file);
  printf("%" PRIu64 " lines %" PRIu64 " bytes\n", lines, bytes);
  return 0;
}

#include "engine/Adler32.h"

namespace {

constexpr uint32_t kModulus = 65521;
// The largest run of bytes after which B cannot yet have overflowed 32 bits.
constexpr size_t kRun = 5552;

}  // namespace

uint32_t CAdler32::Update(const void* bytes, size_t count, bool continuing) {
  if (!continuing) state = 1;
  uint32_t a = state & 0xFFFF, b = state >> 16;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    size_t run = count < kRun ? count : kRun;
    count -= run;
    while (run-- > 0) {
      a += *p++;
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  state = (b << 16) | a;
  return state;
}

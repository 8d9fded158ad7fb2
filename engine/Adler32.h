// The running Adler-32 checksum (RFC 1950) behind the scramble action.
#ifndef BRISQUEL_ENGINE_ADLER32_H_
#define BRISQUEL_ENGINE_ADLER32_H_

#include <cstddef>
#include <cstdint>

class CAdler32 {
 public:
  CAdler32() = default;
  virtual ~CAdler32() = default;

  // Adler-32 over the bytes, from the initial value 1, or from the value of the
  // previous call when continuing. Stores and returns the new value.
  uint32_t Update(const void* bytes, size_t count, bool continuing);

  uint32_t state = 1;  // sum A in the low 16 bits, sum B in the high 16 bits
};

#endif  // BRISQUEL_ENGINE_ADLER32_H_

// Finding the next of two bytes in a zero-terminated text sixteen bytes at a time.
//
// The text must lie in a buffer that can be read up to 15 bytes past its terminating
// zero: a scan reads whole blocks of 16 and may look beyond the zero it stops at.
#ifndef BRISQUEL_ENGINE_BYTESCAN_H_
#define BRISQUEL_ENGINE_BYTESCAN_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Padding that a scanned buffer needs after its terminating zero.
constexpr int kByteScanPadding = 16;

// The first byte at or after p that is a, b or the terminating zero.
inline const char* FindEitherOrEnd(const char* p, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), zero = _mm_setzero_si128();
  for (;; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va),
                                                  _mm_cmpeq_epi8(block, vb)),
                                     _mm_cmpeq_epi8(block, zero));
    if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(mask);
  }
#else
  while (*p != a && *p != b && *p != '\0') ++p;
  return p;
#endif
}

#endif  // BRISQUEL_ENGINE_BYTESCAN_H_

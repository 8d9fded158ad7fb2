/*
 * Builds the three delimiter masks of a 64-byte block, where bit i stands for byte i and the
 * terminating zero is set in every mask. One builder uses SSE2 or a plain byte loop, and the
 * others use AVX2 or AVX-512BW. BuilderFor gates the wide builders on a run-time processor check,
 * and buildBlock takes the widest one that passes, once, during static initialization.
 */
#include "engine/ByteScan.h"

#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void BuildBlockPortable(const char* p, uint64_t masks[LineScanner::kSets]) {
  uint64_t blank = 0, quote = 0, close = 0;
#if defined(__SSE2__)
  const __m128i vBlank = _mm_set1_epi8(' '), vQuote = _mm_set1_epi8('"');
  const __m128i vClose = _mm_set1_epi8(']'), vEscape = _mm_set1_epi8('\\');
  const __m128i vZero = _mm_setzero_si128();
  // movemask sets only the low 16 bits; each result is shifted into its 16-byte quarter of the
  // 64-bit mask.
  auto bits = [](__m128i hits) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hits))}; };
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i end = _mm_cmpeq_epi8(bytes, vZero);
    // The zero is folded into the escape hits, so the quote and close masks stop at the end just
    // as the blank mask does.
    const __m128i escapeOrEnd = _mm_or_si128(_mm_cmpeq_epi8(bytes, vEscape), end);
    blank |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, vBlank), end)) << (16 * i);
    quote |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, vQuote), escapeOrEnd)) << (16 * i);
    close |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, vClose), escapeOrEnd)) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const char c = p[i];
    const uint64_t bit = uint64_t{1} << i;
    if (c == ' ' || c == '\0') blank |= bit;
    if (c == '"' || c == '\\' || c == '\0') quote |= bit;
    if (c == ']' || c == '\\' || c == '\0') close |= bit;
  }
#endif
  masks[LineScanner::kBlank] = blank;
  masks[LineScanner::kQuoteOrEscape] = quote;
  masks[LineScanner::kCloseOrEscape] = close;
}

#if defined(__x86_64__)

// The target attribute lets this one function use AVX2 while the rest of the file is built without
// it; it is reached only through BuilderFor's processor check.
__attribute__((target("avx2"))) void BuildBlockAvx2(const char* p,
                                                     uint64_t masks[LineScanner::kSets]) {
  uint64_t blank = 0, quote = 0, close = 0;
  const __m256i vBlank = _mm256_set1_epi8(' '), vQuote = _mm256_set1_epi8('"');
  const __m256i vClose = _mm256_set1_epi8(']'), vEscape = _mm256_set1_epi8('\\');
  const __m256i vZero = _mm256_setzero_si256();
  // The cast to uint32_t keeps a negative movemask result from sign-extending into the upper 32
  // bits, where the second 32 bytes go.
  auto bits = [](__m256i hits) __attribute__((target("avx2"))) {
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hits))};
  };
  for (int i = 0; i < 2; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const __m256i end = _mm256_cmpeq_epi8(bytes, vZero);
    const __m256i escapeOrEnd = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, vEscape), end);
    blank |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, vBlank), end)) << (32 * i);
    quote |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, vQuote), escapeOrEnd)) << (32 * i);
    close |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, vClose), escapeOrEnd)) << (32 * i);
  }
  masks[LineScanner::kBlank] = blank;
  masks[LineScanner::kQuoteOrEscape] = quote;
  masks[LineScanner::kCloseOrEscape] = close;
}

__attribute__((target("avx512bw"))) void BuildBlockAvx512(const char* p,
                                                          uint64_t masks[LineScanner::kSets]) {
  const __m512i bytes = _mm512_loadu_si512(p);
  // Testing the bytes against themselves sets a bit exactly where a byte is zero.
  const __mmask64 end = _mm512_testn_epi8_mask(bytes, bytes);
  const __mmask64 escapeOrEnd = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\\')) | end;
  masks[LineScanner::kBlank] = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')) | end;
  masks[LineScanner::kQuoteOrEscape] =
      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')) | escapeOrEnd;
  masks[LineScanner::kCloseOrEscape] =
      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(']')) | escapeOrEnd;
}

#endif

}  // namespace

LineScanner::BlockBuilder LineScanner::BuilderFor(Width width) {
#if defined(__x86_64__)
  // __builtin_cpu_init must run before __builtin_cpu_supports when this is called during static
  // initialization, as buildBlock's initializer does.
  __builtin_cpu_init();
  if (width == Width::kAvx512)
    return __builtin_cpu_supports("avx512bw") ? BuildBlockAvx512 : nullptr;
  if (width == Width::kAvx2) return __builtin_cpu_supports("avx2") ? BuildBlockAvx2 : nullptr;
#else
  if (width != Width::kPortable) return nullptr;
#endif
  return BuildBlockPortable;
}

// Tries AVX-512 first, then AVX2; the portable builder is never null, so buildBlock always holds a
// function.
const LineScanner::BlockBuilder LineScanner::buildBlock = [] {
  for (Width width : {Width::kAvx512, Width::kAvx2})
    if (BlockBuilder builder = BuilderFor(width)) return builder;
  return BuilderFor(Width::kPortable);
}();

// Finding the bytes that delimit the fields of a line many bytes at a time.
//
// The text must lie in a buffer that can be read up to kByteScanPadding - 1 bytes past
// its terminating zero: a scan reads whole blocks and may look beyond the zero it stops at.
#ifndef BRISQUEL_ENGINE_BYTESCAN_H_
#define BRISQUEL_ENGINE_BYTESCAN_H_

#include <cstdint>

// Padding that a scanned buffer needs after its terminating zero.
constexpr int kByteScanPadding = 64;

// The delimiters of the Apache line format as bit masks, one bit a byte, made for 64
// bytes at a time as far as a parse asks and kept, so that finding the end of a field
// costs a few instructions however long the field is. Every mask also marks the
// terminating zero, so that a search ends there.
//
//   LineScanner scan;
//   scan.Start(line);
//   int blank = scan.Next(LineScanner::kBlank, 0);   // offset of the first blank or the end
class LineScanner {
 public:
  enum Set {
    kBlank,          // ' '
    kQuoteOrEscape,  // '"' and '\\'
    kCloseOrEscape,  // ']' and '\\'
    kSets,
  };

  // Makes the masks of the 64 bytes at p.
  using BlockBuilder = void (*)(const char* p, uint64_t masks[kSets]);
  enum class Width { kPortable, kAvx2, kAvx512 };
  // The builder of that vector width, or null when this processor lacks it.
  static BlockBuilder BuilderFor(Width width);

  // The line: zero-terminated, at most kMaxLength bytes, padded as above.
  static constexpr int kMaxLength = 2047;

  void Start(const char* text) {
    line = text;
    built = 0;
    sawEnd = false;
  }

  // The offset of the first byte at or after offset pos that is in the set or is the
  // terminating zero; pos must not lie past the zero.
  int Next(Set set, int pos) {
    int block = pos >> 6;
    uint64_t hits = Mask(set, block) & (~uint64_t{0} << (pos & 63));
    while (hits == 0) hits = Mask(set, ++block);
    return block * 64 + __builtin_ctzll(hits);
  }

 private:
  static constexpr int kBlocks = (kMaxLength + 1) / 64;

  uint64_t Mask(Set set, int block) {
    while (built <= block && !sawEnd && built < kBlocks) BuildBlock();
    // Past the terminating zero every byte counts as the end; never read there.
    return block < built ? masks[block][set] : ~uint64_t{0};
  }

  void BuildBlock() {
    uint64_t* block = masks[built];
    buildBlock(line + built * 64, block);
    ++built;
    // No byte is a blank, a quote and a bracket at once: only the zero is in all three.
    if ((block[kBlank] & block[kQuoteOrEscape] & block[kCloseOrEscape]) != 0) sawEnd = true;
  }

  // The widest that the processor has, chosen once per process.
  static const BlockBuilder buildBlock;

  const char* line = nullptr;
  int built = 0;  // blocks whose masks are made
  bool sawEnd = false;
  uint64_t masks[kBlocks][kSets];
};

#endif  // BRISQUEL_ENGINE_BYTESCAN_H_

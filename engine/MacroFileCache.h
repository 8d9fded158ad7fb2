// The output files of "write" rules whose name quotes a field, by rule and by the
// field's text, so that a run with one file per host finds a line's file with one hash
// of the host and one look at a cache line, instead of building, hashing and looking up
// the whole path.
//
//   MacroFileCache cache;
//   LogFilterOutputFileT** file = cache.Find(&rule, text);    // null: not yet known
//   if (file == nullptr) cache.Add(&rule, text, outputs.GetOrOpen(path));
//
// It holds for the names of one output folder in one run: Clear when either changes.
#ifndef BRISQUEL_ENGINE_MACROFILECACHE_H_
#define BRISQUEL_ENGINE_MACROFILECACHE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct LogFilterOutputFileT;

class MacroFileCache {
 public:
  // The file known for the rule and text, or null when there is none yet. The result
  // stays valid until the next Add or Clear.
  LogFilterOutputFileT** Find(const void* rule, std::string_view text);
  void Add(const void* rule, std::string_view text, LogFilterOutputFileT* file);
  void Clear();

 private:
  // One cache line: texts as long as a host name stay in the entry itself.
  struct Entry {
    uint64_t hash = 0;  // 0: the entry is free
    const void* rule = nullptr;
    LogFilterOutputFileT* file = nullptr;
    const char* text = nullptr;  // inlineText, or a text of longTexts
    uint32_t length = 0;
    char inlineText[28];
  };
  static_assert(sizeof(Entry) <= 64);

  static uint64_t Hash(const void* rule, std::string_view text);
  Entry* Slot(uint64_t hash, const void* rule, std::string_view text);
  void Grow();

  std::vector<Entry> entries;  // a power of two, at most half full
  size_t used = 0;
  std::vector<std::unique_ptr<char[]>> longTexts;
};

#endif  // BRISQUEL_ENGINE_MACROFILECACHE_H_

/*
 * Maps a rule pointer and a text to an output-file pointer in an open-addressed table with linear
 * probing. Add grows the table before it passes half full, so Slot always reaches a free entry,
 * and starts over once kMaxEntries are held. Texts too long for an entry live in longTexts, which
 * Clear frees together with the table.
 */
#include "engine/MacroFileCache.h"

#include <cstring>
#include <functional>

namespace {

// A macro of the whole line would make an entry of every line: start afresh now and then
// rather than grow with the log.
constexpr size_t kMaxEntries = size_t{1} << 16;

}  // namespace

uint64_t MacroFileCache::Hash(const void* rule, std::string_view text) {
  // The rule's address takes part, so the same text under two rules lands apart.
  const uint64_t hash = std::hash<std::string_view>()(text) ^
                        (reinterpret_cast<uintptr_t>(rule) * 0x9E3779B97F4A7C15ull);
  return hash | 1;  // never 0, which marks a free entry
}

MacroFileCache::Entry* MacroFileCache::Slot(uint64_t hash, const void* rule,
                                            std::string_view text) {
  const size_t mask = entries.size() - 1;
  // Probing stops at the first free entry or the entry with the same key; the hash is compared
  // first, so memcmp runs only on likely matches.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Entry& entry = entries[i];
    if (entry.hash == 0) return &entry;
    if (entry.hash == hash && entry.rule == rule && entry.length == text.size() &&
        memcmp(entry.text, text.data(), text.size()) == 0) {
      return &entry;
    }
  }
}

LogFilterOutputFileT** MacroFileCache::Find(const void* rule, std::string_view text) {
  if (entries.empty()) return nullptr;
  Entry* entry = Slot(Hash(rule, text), rule, text);
  return entry->hash == 0 ? nullptr : &entry->file;
}

void MacroFileCache::Add(const void* rule, std::string_view text, LogFilterOutputFileT* file) {
  if (used >= kMaxEntries) Clear();
  // The first Add grows an empty table to 64 entries; with 64 entries and 32 used, 2*33 > 64 grows
  // it to 128.
  if (2 * (used + 1) > entries.size()) Grow();
  const uint64_t hash = Hash(rule, text);
  Entry* entry = Slot(hash, rule, text);
  // The key is already present: only its file is replaced, and used stays as it is.
  if (entry->hash != 0) {
    entry->file = file;
    return;
  }
  char* stored = entry->inlineText;
  if (text.size() > sizeof entry->inlineText) {
    longTexts.emplace_back(new char[text.size()]);
    stored = longTexts.back().get();
  }
  memcpy(stored, text.data(), text.size());
  entry->hash = hash;
  entry->rule = rule;
  entry->file = file;
  entry->text = stored;
  // The entry keeps only a length, so an inline text of exactly 28 bytes needs no terminator.
  entry->length = static_cast<uint32_t>(text.size());
  ++used;
}

void MacroFileCache::Clear() {
  // An empty table makes Find return null and the next Add grow to 64 afresh.
  entries.clear();
  longTexts.clear();
  used = 0;
}

void MacroFileCache::Grow() {
  std::vector<Entry> old(entries.empty() ? 64 : 2 * entries.size());
  old.swap(entries);
  const size_t mask = entries.size() - 1;
  for (const Entry& entry : old) {
    if (entry.hash == 0) continue;
    // Keys in the old table are already distinct, so each entry only needs the first free place in
    // the new one.
    size_t i = entry.hash & mask;
    while (entries[i].hash != 0) i = (i + 1) & mask;
    entries[i] = entry;
    // An inline text moves with its entry.
    if (entry.text == entry.inlineText) entries[i].text = entries[i].inlineText;
  }
}

/*
 * Implements small string and file helpers: a quote-aware split of the first token, blank
 * trimming, a file-presence test and counted text replacement. SplitFirstToken trims both of its
 * parts with TrimWhitespace, so callers get clean pieces. The helpers share only the blank set
 * kBlanks.
 */
#include "configdir/Lmutils_mini.h"

#include <cstdio>

#include "platform/Files.h"

namespace {

constexpr const char* kBlanks = " \t\r\n";

}  // namespace

bool SplitFirstToken(std::string& text, std::string& head, char separator) {
  head.clear();
  if (text.empty()) return false;

  bool insideQuotes = false;
  std::size_t position = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      // A separator inside a quoted run is skipped, so an unmatched quote hides every later
      // separator and the whole text becomes head.
      insideQuotes = !insideQuotes;
    } else if (text[i] == separator && !insideQuotes) {
      position = i;
      break;
    }
  }

  if (position == std::string::npos) {
    head = text;
    text.clear();
  } else {
    head = text.substr(0, position);
    // Erasing one byte past position drops the separator too; e.g. text "a=b=c" split on '=' gives
    // head "a" and text "b=c".
    text.erase(0, position + 1);
  }
  TrimWhitespace(head);
  TrimWhitespace(text);
  return true;
}

void TrimWhitespace(std::string& text) {
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // Trailing blanks are cut first, so first still indexes the unchanged start of the text.
  text.erase(text.find_last_not_of(kBlanks) + 1);
  text.erase(0, first);
}

bool FileExistsOrUnc(const char* path) {
  // A network path is taken on trust: probing it can stall for a long time.
  if (IsUncPath(path)) return true;
  // A folder opens for reading here too, but it is no file.
  if (platform::StatPath(path) == platform::PathKind::Directory) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Short-circuit evaluation reads path[1] only when path[0] is a backslash, so an empty text is
// never read past its terminator.
bool IsUncPath(const char* path) { return path[0] == '\\' && path[1] == '\\'; }

int ReplaceAll(std::string& text, std::string search, std::string replacement, bool skipEscaped) {
  if (search.empty()) return 0;
  int count = 0;
  std::size_t position = 0;
  while ((position = text.find(search, position)) != std::string::npos) {
    if (skipEscaped && position > 0 && search[0] == '\\' && text[position - 1] == '\\') {
      // Stepping one byte on leaves the escaped match in place and lets the search go on from
      // there.
      ++position;
      continue;
    }
    text.replace(position, search.size(), replacement);
    position += replacement.size();
    ++count;
  }
  return count;
}

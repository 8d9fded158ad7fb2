// Copying text into a fixed buffer without ever writing past it.
//
//   char name[260];
//   platform::CopyCut(name, sizeof name, text);   // at most 259 characters, always terminated
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {

// Copies text into buffer, cut to size-1 characters, and terminates it. Returns true when the
// whole text fit. A buffer of size 0 is left alone.
inline bool CopyCut(char* buffer, std::size_t size, std::string_view text) {
  if (size == 0) return text.empty();
  std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length == text.size();
}

// Appends text to the terminated text already in buffer, with the same cut. Returns true when the
// whole text fit.
inline bool AppendCut(char* buffer, std::size_t size, std::string_view text) {
  if (size == 0) return text.empty();
  std::size_t used = strnlen(buffer, size - 1);
  return CopyCut(buffer + used, size - used, text);
}

}  // namespace platform

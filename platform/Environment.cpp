/*
 * Reads environment variables through getenv, rejecting names that are empty or hold '=', and
 * expands %NAME% references into a bounded buffer.
 */
#include "platform/Environment.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/BoundedText.h"

namespace platform {

namespace {

const char* Lookup(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return nullptr;
  // getenv needs a terminated name, so the view is copied into a string.
  return std::getenv(std::string(name).c_str());
}

}  // namespace

bool GetEnvironmentValue(const char* name, char* buffer, std::size_t size) {
  const char* value = Lookup(name);
  if (value == nullptr) return false;
  CopyCut(buffer, size, value);
  return true;
}

std::string EnvironmentText(const char* name) {
  const char* value = Lookup(name);
  return value != nullptr ? value : "";
}

bool ExpandEnvironment(const char* source, char* buffer, std::size_t size) {
  std::string result;
  std::string_view rest(source);
  while (!rest.empty()) {
    std::size_t open = rest.find('%');
    if (open == std::string_view::npos) {
      result += rest;
      break;
    }
    result += rest.substr(0, open);
    rest.remove_prefix(open);
    std::size_t close = rest.find('%', 1);
    // A percent sign with no closing one is kept as text, together with all that follows it.
    if (close == std::string_view::npos) {
      result += rest;
      break;
    }
    if (const char* value = Lookup(rest.substr(1, close - 1))) {
      result += value;
      rest.remove_prefix(close + 1);
    } else {
      // The closing percent sign may open the next name, so only the text before it is done.
      result += rest.substr(0, close);
      // For "%X%Y%" with X unset, "%X" is emitted and the scan resumes at "%Y%".
      rest.remove_prefix(close);
    }
  }
  // The result is cut only once, at the end, into the caller's buffer.
  return CopyCut(buffer, size, result);
}

}  // namespace platform

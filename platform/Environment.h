// The process environment, read afresh at every call (names are case-sensitive here).
//
//   char value[2023];
//   if (platform::GetEnvironmentValue("HOME", value, sizeof value)) ...
//   char path[4096];
//   platform::ExpandEnvironment("%HOME%/x", path, sizeof path);
//
// Filled buffers hold at most size-1 characters and are always terminated; a longer text is cut.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Copies the value of a set variable into buffer and returns true. An unset variable (or a name
// that cannot be one, such as one holding '=') returns false and leaves the buffer untouched.
bool GetEnvironmentValue(const char* name, char* buffer, std::size_t size);

// The value of a set, non-empty variable; the empty text otherwise.
std::string EnvironmentText(const char* name);

// Copies source into buffer with each "%NAME%" of a set variable replaced by its value; any other
// percent text stays as it is. Returns true when the whole result fit.
bool ExpandEnvironment(const char* source, char* buffer, std::size_t size);

}  // namespace platform

// Small string and file helpers without any folder logic.
//
//   std::string line = " KEY = value ", key;
//   SplitFirstToken(line, key, '=');          // key "KEY", line "value"
//   ReplaceAll(text, "%X%", "/opt", false);   // every occurrence, inserted text never rescanned
//
// Blanks are exactly ' ', '\t', '\r' and '\n'. Nothing here reports or throws: results say it all.
#pragma once

#include <string>

// Takes the text up to the first separator outside double quotes into head and leaves the rest in
// text, both trimmed; quotes stay. Without such a separator the whole text becomes head and text
// becomes empty. False only when text was empty (head is then empty).
bool SplitFirstToken(std::string& text, std::string& head, char separator);

// Removes blanks at both ends.
void TrimWhitespace(std::string& text);

// True for a network path; else true when the file (not a folder) opens for reading.
bool FileExistsOrUnc(const char* path);

// True when the path starts with two backslashes.
bool IsUncPath(const char* path);

// Replaces every occurrence of search, left to right, and returns how many. With skipEscaped, a
// search text beginning with a backslash is not replaced where another backslash stands before it.
// An empty search text replaces nothing.
int ReplaceAll(std::string& text, std::string search, std::string replacement, bool skipEscaped);

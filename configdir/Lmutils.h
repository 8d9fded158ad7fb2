// General file helpers.
//
//   RemoveFile("/home/u/old.ini");   // true when the file is gone
#pragma once

// Removes a file; true when it was removed.
bool RemoveFile(const char* path);

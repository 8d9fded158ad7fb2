/*
 * Forwards file removal to the platform layer's delete and returns its result.
 */
#include "configdir/Lmutils.h"

#include "platform/Files.h"

bool RemoveFile(const char* path) { return platform::DeleteFile(path); }

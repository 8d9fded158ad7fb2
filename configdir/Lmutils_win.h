// The configuration folder: file and folder routines, folder placeholders, the choice of the
// folder at start-up and the install of the default settings file into it.
//
// At start-up the main window does, once:
//
//   std::string configDir;
//   bool portable = false;
//   FindConfigDir("", configDir, true, "Brisquel", "Tarnwick/Brisquel", portable);
//   InstallFileInConfigDir("", "Brisquel.ini", configDir, true);
//   // configDir ends with '/': configDir + "Projects/", configDir + "Rules/"
//
// An empty base or source folder means the program's own folder. Paths use '/'. Nothing here
// prints, asks or throws: a failure is a false result, an empty text or a fall-back folder.
#pragma once

#include <string>

// ---- Files and folders ----

// True when the path names an existing folder.
bool DirectoryExists(const char* path);

// Copies source over target; true when the copy succeeded.
bool FileCopy(std::string source, std::string target);

// Deletes a file; true when it was deleted.
bool FileDelete(std::string path);

// Creates every missing folder of path from the top down and stops at the first one it cannot
// create (the ones made before stay). True when every folder exists at the end. Empty parts
// (doubled separators) are skipped; parts are trimmed of blanks.
bool CreateDirectoryTree(std::string path);

// ---- Folder placeholders ----
//
// Tokens, matched with their exact letter case: "%SystemRoot%", "%WinDir%" (environment),
// "%SystemDirectory%", "%MyDocuments%", "%MyPictures%", "%ProgramFiles%", "%ProgramFilesX86%",
// "%StartMenu%", "%Favorites%", "%MYDOCUMENTS%", "%MYPICTURES%", "%APPDATA%", "%PROFILE%",
// "%COMMONAPPDATA%", "%Drives%" (special folders, without a trailing '/'; empty when this system
// has no such folder), then "%APPDIR%" (the program's folder without its '/') and "%APPDRIVE%".

// Expands environment variables of source, then every token above.
std::string ExpandPath(const char* source);

// Replaces the tokens above in text; a text without '%' is left alone.
void ExpandSpecialFolders(std::string& text);

// Replaces "%APPDIR%" and "%APPDRIVE%", one per pass from the start of the text and at most 26;
// the first percent pair that is neither ends the expansion.
void ExpandAppDirTokens(std::string& text);

// Replaces every occurrence of token ("%NAME%") by the environment variable NAME, or by nothing
// when it is not set. Tokens of fewer than 3 or more than 2023 characters are left.
void ReplaceEnvToken(std::string& text, const char* token);

// Replaces every occurrence of token by the special folder csidl (platform/KnownFolders.h), or
// by fallbackCsidl's when that one has no path (-1: no fallback), or by nothing.
void ReplaceSpecialFolderToken(std::string& text, const char* token, int csidl, int fallbackCsidl);

// The special folder's path followed by suffix; suffix alone when the folder has none.
std::string GetSpecialFolderPath(int csidl, std::string suffix);

// ---- The configuration folder ----

// Decides the configuration folder from "ConfigDir.ini" (or "ConfigDir_Default.ini") in baseDir
// (empty: the program's folder), with its keys PORTABLE and CONFIGDIR, else the documents folder
// followed by makerAppSubdir; creates it when createIfMissing and proves it writable, falling back
// to the documents folder. outDir always ends with '/'. True when outDir passed the write test.
bool FindConfigDir(std::string baseDir, std::string& outDir, bool createIfMissing,
                   std::string appName, std::string makerAppSubdir, bool& outPortable);

// Reads the value of the first "key=value" line for key (exact case) from a redirect file. value
// is emptied first; true when the key was found.
bool ReadConfigDirSetting(std::string path, std::string key, std::string& value);

// True when a test file could be created (and is then deleted) in folder.
bool IsDirWritable(std::string folder);

// True on a system that keeps per-user configuration folders (always, here).
bool IsVistaOrLater();

// ---- The default settings file ----

// Copies srcDir (empty: the program's folder) + fileName into targetDir unless it is there already
// or both folders are the same; creates targetDir first when createIfMissing. False only when the
// folder is missing and cannot be created, or the copy fails. An existing file is never replaced.
bool InstallFileInConfigDir(std::string srcDir, std::string fileName, std::string targetDir,
                            bool createIfMissing);

// Deletes the per-user shadow copy that some systems keep of a file below the program files
// folder. This system keeps none and has no program files folder, so it returns false.
bool CleanVirtualStore(std::string path);

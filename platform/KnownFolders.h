// The user's special folders by their numbers, answered from the XDG rules and read from the
// environment at every call, so that HOME, XDG_CONFIG_HOME and the user-dirs file can be changed
// at any time.
//
//   char path[platform::kMaxPath];
//   if (platform::SpecialFolderPath(platform::csidl::kPersonal, path, sizeof path)) ...
//
// A folder comes without a trailing '/' (the root "/" aside). Folders this system does not have
// (program files, favourites, drives, the system folder) have no path: the call returns false.
#pragma once

#include <cstddef>

namespace platform {

namespace csidl {
inline constexpr int kPersonal = 0x05;         // documents: XDG_DOCUMENTS_DIR, else $HOME/Documents
inline constexpr int kFavorites = 0x06;        // none
inline constexpr int kStartMenu = 0x0B;        // $XDG_DATA_HOME/applications
inline constexpr int kDrives = 0x11;           // none: not a folder of the file system
inline constexpr int kAppData = 0x1A;          // $XDG_CONFIG_HOME, else $HOME/.config
inline constexpr int kCommonAppData = 0x23;    // first of $XDG_CONFIG_DIRS, else /etc/xdg
inline constexpr int kSystem = 0x25;           // none
inline constexpr int kProgramFiles = 0x26;     // none
inline constexpr int kMyPictures = 0x27;       // XDG_PICTURES_DIR, else $HOME/Pictures
inline constexpr int kProfile = 0x28;          // $HOME
inline constexpr int kProgramFilesX86 = 0x2A;  // none
}  // namespace csidl

// Copies the folder's path into buffer (cut to size-1 characters) and returns true; returns false
// with the empty text in buffer when the folder has no path here or its variables are not set.
bool SpecialFolderPath(int csidl, char* buffer, std::size_t size);

}  // namespace platform

// Where saving the store differs by the machine the game runs on. The build
// picks one file: store_native.cpp (a desktop or phone file system) or
// store_web.cpp (the browser's, kept in the page's IndexedDB).
#pragma once

#include <filesystem>

namespace knack {

/// Renames `from` to `to` unless `to` exists. Returns 0 or an errno value
/// (EEXIST when `to` is taken).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

/// Called once the save folder's entries are on disk.
void SaveFolderSynced();

/// True when a save is kept once its folder is on disk; false where it is
/// kept only when a copy made after it ends (Store::NoteBrowserCopy).
bool SaveKeptWhenSynced();

}  // namespace knack

// Saving the store in a browser: the save folder lives in memory until the
// page copies it to IndexedDB, and a save is kept once that copy is made.
#include "engine/store_platform.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "engine/browser.h"

namespace knack {

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The browser's file system has no no-replace rename and no hard links;
    // one page owns the folder, so nothing can take the name between the
    // look and the rename.
    if (::access(to.c_str(), F_OK) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void SaveFolderSynced() { PersistSaveFolder(); }

bool SaveKeptWhenSynced() { return false; }

}  // namespace knack

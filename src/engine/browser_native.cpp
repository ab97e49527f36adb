// Outside a browser there is no page: nothing to tell it, no motion from it.
#include "engine/browser.h"

namespace knack {

bool InBrowser() { return false; }
void PersistSaveFolder() {}
void NoteBrowserPresent(const std::string&) {}
void ShowBrowserKeyboard(bool) {}
BrowserTyping TakeBrowserTyping() { return {}; }
BrowserMotion TakeBrowserMotion() { return {}; }
bool TakeBrowserResumed() { return false; }

}  // namespace knack


#pragma once
// What the media bin asks of the folders above it (the file browser window, the workspace
// inspector's Files tab): each is set by the shell once the callee exists; unset, the call does
// nothing.
//
// Threads: set at launch; called on main.
#include "media/library/PLFile.h"

#include "platform/foundation/PLSeam.h"

namespace BrowserSeams {
// Toggles the file browser window: closes it when it is visible, else makes it on first use and
// shows it.
inline const PLSeam<void()> openFileBrowser{"MediaBrowser.openFileBrowser"};
// Shows the pages on the Files tab of the workspace inspector (the window brought to the front,
// the tab selected, other inspections ended).
inline const PLSeam<void(const PLFileArray& pages)> inspectPages{"MediaBrowser.inspectPages"};
} // namespace BrowserSeams

#pragma once
// Reveal in the desktop's file manager, for the media bin and the file browser: the freedesktop
// file-manager D-Bus interface selects the items, else their folders are opened. Never a shell.
// Any thread: the call itself is made on main.
#include <QList>
#include <QUrl>

namespace BrowserReveal {
// Non-local or empty lists do nothing.
void revealURLsInFileManager(const QList<QUrl>& urls);
} // namespace BrowserReveal

#pragma once
// Reveal in the desktop's file manager, for every "Show in File Manager": the freedesktop
// file-manager D-Bus interface selects the items, else their folders are opened. Never a shell.
// Any thread: the call itself is made on main.
#include <QList>
#include <QUrl>

namespace PLFileReveal {
// Non-local or empty lists do nothing.
void revealURLsInFileManager(const QList<QUrl>& urls);
} // namespace PLFileReveal

/*
 * Works in two steps: the calling thread turns the local URLs into encoded URIs and a set of
 * parent folders, then the main thread either sends one ShowItems call over D-Bus or opens those
 * folders. Both collections are copied into the lambda, so the caller's list may be gone by the
 * time it runs.
 */
#include "platform/files/PLFileReveal.h"

#include "platform/foundation/MainThread.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace PLFileReveal {

void revealURLsInFileManager(const QList<QUrl>& urls)
{
    QStringList uris;
    QSet<QString> folders;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) {
            uris.append(url.toString(QUrl::FullyEncoded));
            // Two files in /a/b add the same folder, so the set keeps the fallback from opening it
            // twice.
            folders.insert(QFileInfo(url.toLocalFile()).absolutePath());
        }
    if (uris.isEmpty())
        return;
    runOnMain([uris, folders] {
        // The desktop's file manager selects the items itself; without one on the session bus
        // the folders are opened.
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                               service, QStringLiteral("ShowItems"));
            call << uris << QString();
            bus.asyncCall(call);
            return;
        }
        for (const QString& folder : folders)
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }, true);
}

} // namespace PLFileReveal

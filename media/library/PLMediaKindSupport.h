#pragma once
// Small pieces the disk-file kinds (movie, image, text, GIF, PDF, composition) share: the
// finished-loading notification, the extension and content-type tests of their kind
// descriptions, and the icon step that looks in the thumbnail cache first. Any thread.
#include "media/library/PLFile.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Posted on the main thread, object the node, when a kind's threaded load has finished.
inline const QString PLFileDidFinishLoadNotification = QStringLiteral("PLFileDidFinishLoadNotification");

namespace PLMediaKindSupport {

// The text after the last dot of the last path component; null when there is none.
QString extensionOf(const QString& path);
// A path test: the extension equals one of `extensions`, without case.
std::function<bool(const QString&)> extensionIn(const QStringList& extensions);
// An item test: "kMDItemContentType" contains one of `types` (without case or diacritics); an
// item without a content type is tested by its path's extension against `extensions`, with case
// when `exactExtension` (no extension test when `extensions` is empty).
std::function<bool(const PLMetadataItem&)> contentTypeContains(const QStringList& types, const QStringList& extensions,
                                                               bool exactExtension);
// The rules of a kind typed by its content types and extensions (k.supportedUTIs,
// k.supportedFileExtensions): paths by extension, items by content type (an item without one by
// its extension, with case, when `itemsByExtensionToo`), and the kind predicate and search string
// over "kMDItemContentType".
void setContentTypeRules(PLFileClass& k, bool itemsByExtensionToo);

// Posts PLFileDidFinishLoadNotification for `file` on the main thread, without waiting; not
// when the node is gone by then.
void postDidFinishLoad(PLFile* file);

// The longer side `side`, the other in proportion (a zero size gives an empty one).
QSize fitLongerSide(const QSizeF& size, int side);
// `image` drawn over opaque black at `size`.
QImage flattenedOverBlack(const QImage& image, const QSize& size);

// Runs `render` with a context of the render device current; false (and nothing run) without
// one. A loading thread that had no context gives the one made for it back afterwards, so that
// thumbnails do not keep the few offscreen surfaces the render threads need.
bool withGLContext(const std::function<void()>& render);
// The process quits: loading threads draw nothing more (false, nothing run), also those waiting
// for their turn, so that the last drawing ends before the display connection closes. Main draws on.
void stopLoadersDrawingForExit();

} // namespace PLMediaKindSupport

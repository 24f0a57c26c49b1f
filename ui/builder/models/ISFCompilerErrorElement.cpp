/*
 * Holds the path of a failed shader and the reason it failed, and turns a button click into
 * showing its log in the file manager. The accessors copy under the lock, so the path and the
 * message can be set and read from different threads.
 */
#include "ui/builder/models/ISFCompilerErrorElement.h"

#include "platform/files/PLFileReveal.h"
#include "platform/isf/ISFMSLCache.h"

#include <QUrl>

std::shared_ptr<ISFCompilerErrorElement> ISFCompilerErrorElement::create(const QRectF& frame)
{
    std::shared_ptr<ISFCompilerErrorElement> element(new ISFCompilerErrorElement(frame));
    element->generalInit();
    return element;
}

QString ISFCompilerErrorElement::description() const
{
    return QStringLiteral("<ISFCompilerErrorElement %1>").arg(failedAssetURL());
}

QString ISFCompilerErrorElement::failedAssetURL() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return failedAssetURL_;
}

void ISFCompilerErrorElement::setFailedAssetURL(const QString& path)
{
    std::lock_guard<std::mutex> guard(lock_);
    failedAssetURL_ = path;
}

QString ISFCompilerErrorElement::errorMessage() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return errorMessage_;
}

void ISFCompilerErrorElement::setErrorMessage(const QString& message)
{
    std::lock_guard<std::mutex> guard(lock_);
    errorMessage_ = message;
}

QRectF ISFCompilerErrorElement::buttonFrameInBounds(const QRectF& bounds)
{
    // In bounds of 300 x 50 the centre is (150, 25); less 13.5 each way, the square starts at
    // (136.5, 11.5).
    const double half = kButtonSide / 2.0;
    return QRectF(bounds.center().x() - half, bounds.center().y() - half, kButtonSide, kButtonSide);
}

QString ISFCompilerErrorElement::logFileToReveal() const
{
    // The getter returns a copy and releases the lock, so the lock is not held during the cache
    // lookup.
    const QString failed = failedAssetURL();
    const auto cache = ISFMSLCache::primary();
    if (failed.isEmpty() || !cache)
        return {};
    return cache->errorLogPathForURL(failed);
}

bool ISFCompilerErrorElement::buttonClicked()
{
    if (deleted())
        return false;
    const QString log = logFileToReveal();
    if (log.isEmpty())
        return false;
    PLFileReveal::revealURLsInFileManager({QUrl::fromLocalFile(log)});
    return true;
}

/*
 * Adds to InertCompHolder the class name, the notice wording and a typed post-load call; creation
 * goes through the base's factory.
 */
#include "hosts/TDCompHolder.h"

#include "media/library/PLInertGeneratorFile.h"

std::shared_ptr<TDCompHolder> TDCompHolder::createWithFile(const QString& path, qint64 type, const QSizeF& size)
{
    return create<TDCompHolder>(path, type, size, "-[TDCompHolder initWithFile:type:sized:]");
}

TDCompHolder::TDCompHolder(const QString& path, qint64 type, const QSizeF& size)
    : InertCompHolder(QStringLiteral("TDCompHolder"), path, type, size)
{
}

void TDCompHolder::addPostLoadBlock(std::function<void(TDCompHolder&)> block)
{
    // Passing *this as the derived type is what lets the block receive a TDCompHolder&.
    runPostLoadBlock(*this, std::move(block));
}

QString TDCompHolder::notice()
{
    return PLInertGeneratorFile::cannotRunNotice(QStringLiteral("TouchDesigner"), QStringLiteral("components"));
}

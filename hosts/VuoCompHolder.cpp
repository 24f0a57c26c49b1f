/*
 * Leaves creation and the given path, type and size to InertCompHolder, adding the class name, the
 * notice wording and a post-load call.
 */
#include "hosts/VuoCompHolder.h"

#include "media/library/PLInertGeneratorFile.h"

std::shared_ptr<VuoCompHolder> VuoCompHolder::createWithFile(const QString& path, qint64 type, const QSizeF& size)
{
    return create<VuoCompHolder>(path, type, size, "-[VuoCompHolder initWithFile:type:sized:]");
}

VuoCompHolder::VuoCompHolder(const QString& path, qint64 type, const QSizeF& size)
    : InertCompHolder(QStringLiteral("VuoCompHolder"), path, type, size)
{
}

void VuoCompHolder::addPostLoadBlock(std::function<void(VuoCompHolder&)> block)
{
    // The block takes a VuoCompHolder&, so *this goes along as the derived type.
    runPostLoadBlock(*this, std::move(block));
}

QString VuoCompHolder::notice()
{
    return PLInertGeneratorFile::cannotRunNotice(QStringLiteral("Vuo"), QStringLiteral("compositions"));
}

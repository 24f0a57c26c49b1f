/*
 * Creates the holder through the base class's shared factory and adds the class name, the label
 * and the wording of the panel notice; the path, type and size are handed on to InertCompHolder.
 */
#include "hosts/QCCompHolder.h"

#include "media/library/PLInertGeneratorFile.h"

std::shared_ptr<QCCompHolder> QCCompHolder::createWithFile(const QString& path, qint64 type, const QSizeF& size)
{
    return create<QCCompHolder>(path, type, size, "-[QCCompHolder initWithFile:type:sized:]");
}

QCCompHolder::QCCompHolder(const QString& path, qint64 type, const QSizeF& size)
    : InertCompHolder(QStringLiteral("QCCompHolder"), path, type, size)
{
}

QString QCCompHolder::notice(qint64 type)
{
    // Effects, plugins and composition modes fall through to "compositions", as a generator does.
    const QString what = type == TextSourceType    ? QStringLiteral("text styles")
                         : type == ImageSourceType ? QStringLiteral("image styles")
                                                   : QStringLiteral("compositions");
    return PLInertGeneratorFile::cannotRunNotice(QStringLiteral("Quartz Composer"), what);
}

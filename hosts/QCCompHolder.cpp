#include "hosts/QCCompHolder.h"

#include "platform/foundation/PLLog.h"

#include <cmath>

namespace {

bool usableSize(const QSizeF& s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() >= 1.0 && s.height() >= 1.0;
}

} // namespace

std::shared_ptr<QCCompHolder> QCCompHolder::createWithFile(const QString& path, qint64 type, const QSizeF& size)
{
    if (!usableSize(size)) {
        PLLog("\t\terr: %s - BAIL", "-[QCCompHolder initWithFile:type:sized:]");
        return nullptr;
    }
    return std::make_shared<QCCompHolder>(path, type, size);
}

QCCompHolder::QCCompHolder(const QString& path, qint64 type, const QSizeF& size) : type_(type), path_(path), size_(size) {}

QCCompHolder::~QCCompHolder()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

QString QCCompHolder::description() const
{
    std::lock_guard g(lock_);
    return QStringLiteral("<QCCompHolder %1>").arg(path_.isEmpty() ? QStringLiteral("no file") : path_);
}

void QCCompHolder::useFile(const QString& path)
{
    if (deleted_.load())
        return;
    std::lock_guard g(lock_);
    path_ = path;
}

QString QCCompHolder::filePath() const
{
    std::lock_guard g(lock_);
    return path_;
}

QSizeF QCCompHolder::size() const
{
    std::lock_guard g(lock_);
    return size_;
}

void QCCompHolder::setSize(const QSizeF& size)
{
    if (deleted_.load() || !usableSize(size))
        return;
    std::lock_guard g(lock_);
    size_ = size;
}

void QCCompHolder::setUIItemDescription(const QString& description)
{
    std::lock_guard g(lock_);
    description_ = description;
}

void QCCompHolder::prepareToBeDeleted()
{
    deleted_.store(true);
}

#include "media/library/PLFile.h"

PLFile::PLFile() = default;
PLFile::~PLFile() = default;

QString PLFile::filePath() const
{
    std::lock_guard<std::mutex> guard(fieldLock_);
    return filePath_;
}

void PLFile::setFilePath(const QString& path)
{
    std::lock_guard<std::mutex> guard(fieldLock_);
    filePath_ = path;
}

QString PLFile::fileName() const
{
    std::lock_guard<std::mutex> guard(fieldLock_);
    return fileName_;
}

void PLFile::setFileName(const QString& name)
{
    std::lock_guard<std::mutex> guard(fieldLock_);
    fileName_ = name;
}

QVariantMap PLFile::attributesCopy() const
{
    QVariantMap out;
    const auto copy = attributes_.lockCreateDictCopy();
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void PLFile::setAttribute(const QVariant& value, const QString& key)
{
    if (key.isEmpty())
        return;
    attributes_.lockSetObject(value, key);
}

QString PLFile::description() const
{
    return QStringLiteral("<PLFile %1>").arg(filePath());
}

PLFileClip::PLFileClip()
{
    setType(typeClip);
}

std::shared_ptr<PLFile> PLFileClip::mediaFile() const
{
    std::lock_guard<std::mutex> guard(mediaLock_);
    return mediaFile_;
}

void PLFileClip::setMediaFile(std::shared_ptr<PLFile> file)
{
    std::lock_guard<std::mutex> guard(mediaLock_);
    mediaFile_ = std::move(file);
}

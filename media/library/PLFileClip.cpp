#include "media/library/PLFileClip.h"

#include "media/library/PLFileMetadata.h"
#include "media/library/PLLibraryPaths.h"

PLFileClip::PLFileClip()
{
    generalInit();
}

void PLFileClip::generalInit()
{
    setType(typeClip);
}

const PLFileClass& PLFileClip::fileClass()
{
    static const PLFileClass c = [] {
        PLFileClass k = PLFileClass::make<PLFileClip>(QStringLiteral("PLFileClip"), typeClip, QStringLiteral("Mirx Clip"));
        k.canInitWithPath = [](const QString& path) { return PLLibraryPaths::pathExtension(path) == QLatin1String("plfc"); };
        k.canInitWithMetadataItem = [](const PLMetadataItem& item) {
            return PLFileMetadata::contentTypeIs(item, QStringLiteral("com.palund.mirx-clipfile"));
        };
        k.supportedUTIs = {QStringLiteral("com.palund.mirx-clipfile")};
        k.supportedFileExtensions = {QStringLiteral("plfc")};
        k.kindPredicate = PLFileClass::kindPredicateIn(QStringLiteral("kMDItemContentTypeTree"), k.supportedUTIs);
        return k;
    }();
    return c;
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

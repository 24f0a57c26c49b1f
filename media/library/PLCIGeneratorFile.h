#pragma once
// One image-filter generator offered as a media source (kind "CI Generator", type 8): its path is
// the generator's filter name, not a file. Its name and description are the filter's; its load
// draws the generator at 512 x 512 over black as its icon (kept in the thumbnail cache for the
// built-in filters). The image-filter source player renders it on a layer. Made only by path and
// type, by the generator list at "/CISources" (PLCIGeneratorManager).
// Threads as PLFile; the icon render makes a GL context current on the loading thread.
#include "media/library/PLFile.h"

#include <QDateTime>

class PLCIGeneratorFile : public PLFile {
public:
    static inline const QString kUIBuilderAttribute = QStringLiteral("uiBuilderCI");
    static inline const QString kLocalPresetAttribute = QStringLiteral("kPLMediaPlayerCILocalPresetItemAttribute");
    static constexpr int kIconSide = 512;

    static const PLFileClass& fileClass();
    // The date the generators' thumbnails are cached under: they never go stale.
    static QDateTime thumbnailDate();
    // The application's picture of image-filter sources.
    static QImage coreImageIcon();

    PLCIGeneratorFile();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void threadedLoadMethod() override;
    // Draws the icon again and rebuilds the long description from the filter's attributes.
    void refreshIcon();
    qint64 statusForFile(PLFile* file) override { (void)file; return statusIdle; }
    void unload() override;
    QImage copyLockRetainedIcon() override;
    qint64 displaySizeMode() const override { return hasIcon() ? 1 : 0; }
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool showWarning() const override { return false; }
    PLFilePtr parent() override;

private:
    void generalInit();
};

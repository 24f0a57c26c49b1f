#pragma once
// An ISF shader file (".fs") played as a generator (kind "ISF Generator", type 34). Its header's
// description, credit and categories become the node's description and keywords when it is made;
// each load checks through the compiled-shader cache that the shader compiles (a failure shows as
// a warning with an error log) and, once it does, renders a 512 x 512 thumbnail off-screen into
// the thumbnail cache. Playing it on a layer is the generator host's.
// Threads as PLFile; the load runs on a loading thread and makes its own GL context current there.
#include "media/library/PLFile.h"
#include "media/library/PLISFGeneratorFileHeader.h"

#include <QVariantMap>

#include <atomic>

class PLISFGeneratorFile : public PLFile {
public:
    static inline const QString kCategoriesAttribute = QStringLiteral("isfGenCatsAttrib");
    static inline const QString kKeywordsAttribute = QStringLiteral("kMDItemKeywords");
    static inline const QString kUIBuilderAttribute = QStringLiteral("uiBuilderISF");
    static inline const QString kLocalPresetAttribute = QStringLiteral("isfLclPrestAttrib");
    static constexpr int kThumbnailSide = 512;
    // Larger shader files are not read for their header.
    static constexpr qint64 kMaxShaderBytes = qint64(16) << 20;

    static const PLFileClass& fileClass();
    // "CATEGORIES" (a list, whenever the header is a JSON object), "DESCRIPTION" and "CREDIT"
    // (strings, when the header has them as strings); empty when there is no readable header.
    static QVariantMap metadataForISFAtPath(const QString& path);
    // The same of a shader's text.
    static QVariantMap metadataForISFText(const QByteArray& text) { return PLISFGeneratorFileHeader::metadataForISFText(text); }
    // The description, credit and category lines of the metadata; empty for none.
    static QString extendedDescriptionForISFMetadata(const QVariantMap& metadata)
    {
        return PLISFGeneratorFileHeader::extendedDescriptionForISFMetadata(metadata);
    }

    PLISFGeneratorFile();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void threadedLoadMethod() override;
    void unload() override;
    QImage copyLockRetainedIcon() override;
    bool showWarning() const override { return failedToCompile_.load(); }
    QString errorDescription() const override;
    QString errorLogURL() const override;
    qint64 displaySizeMode() const override { return hasIcon() ? 1 : 0; }
    bool isBuiltInFile() const override;
    bool failedToCompile() const { return failedToCompile_.load(); }

private:
    void generalInit();
    void applyMetadata(const QString& path);
    // The shader drawn at 512 x 512 over black; null when it cannot be rendered here.
    QImage renderThumbnail(const QString& path) const;

    std::atomic<bool> failedToCompile_{false};
};

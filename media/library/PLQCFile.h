#pragma once
// The media kind of Quartz Composer compositions (kind "Quartz Composer", type 2), played as
// generators by the composition host. There is no Quartz Composer runtime here: a composition's
// file (a property list) is read for its description and category, its icon can only come from
// the thumbnail cache, and nothing renders. The warning setting (CIQCWarning, user default
// "CIQCWarningKeyv2", 2 when absent) decides whether the kind is disabled (2: every file is
// missing), warned about (1) or plain.
// Threads as PLFile.
#include "media/library/PLFile.h"

class PLQCFile : public PLFile {
public:
    static constexpr qint64 kMaxCompositionBytes = qint64(64) << 20;
    static const PLFileClass& fileClass();
    // The application-wide setting: 0 no warning, 1 warn, 2 disabled.
    static qint64 warningType();

    PLQCFile();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;

    void updateStatus() override;
    qint64 statusForFile(PLFile* file) override;
    void threadedLoadMethod() override;
    void unload() override;
    bool isBuiltInFile() const override;
    bool showWarning() const override;
    QString errorDescription() const override;
    qint64 displaySizeMode() const override { return hasIcon() ? 1 : 0; }

private:
    void generalInit();
};

#pragma once
// The "CI Sources" folder (kind "CI Generator Manager", type 18) at "/CISources": every
// image-filter generator of the system that needs no input image, one PLCIGeneratorFile each,
// in the filter registry's order. Its load rebuilds the list; refresh queues that load again.
// It keeps its generators loaded (their delegate answers 11).
// Threads as PLFile: the list is built on a loading thread into the locked contents array.
#include "media/library/PLFile.h"

class PLCIGeneratorManager : public PLFile {
public:
    static const PLFileClass& fileClass();
    // The generators never listed, although the filter registry may call them generators.
    static const QStringList& excludedGenerators();

    PLCIGeneratorManager();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override;
    qint64 statusForFile(PLFile* file) override;
    QString emptyDirectoryString() const override { return QStringLiteral("No Core Image Generators Installed"); }
    bool isDirectory() const override { return true; }
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    QImage copyLockRetainedIcon() override;
    PLFilePtr parent() override;

private:
    void generalInit();
    void detachContents();
};

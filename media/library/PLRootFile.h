#pragma once
// The top of the media-source tree, "/Root" (kind "Root", type 22): favourites, recent files and
// places, volumes, the built-in source folders and the project pages, made once by its first load
// and kept in that order. It keeps its built-in children loaded (it answers 11 for them).
// The file manager makes it, is its delegate and loads it. Threads as PLFile.
#include "media/library/PLFile.h"

class PLRootFile : public PLFile {
public:
    PLRootFile();
    static const PLFileClass& fileClass();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    QString fileName() const override;   // the computer's name
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override { return true; }
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    PLFilePtr parent() override { return nullptr; }
    QImage copyLockRetainedIcon() override;
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override;
    qint64 statusForFile(PLFile* file) override;

private:
    void generalInit();
};

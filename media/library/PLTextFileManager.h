#pragma once
// The folder "/Text" under the library root (kind "Text Files", type 28): it offers the two
// built-in texts "mirx:/Text/New Text" (empty) and "mirx:/Text/Lorem Ipsum", asks for them to
// stay cached, and rebuilds the same list on every load. Threads as PLFile.
#include "media/library/PLFile.h"

class PLTextFileManager : public PLFile {
public:
    static const QString& builtInPath();   // "/Text"
    static const PLFileClass& fileClass();

    PLTextFileManager();

    QString fileName() const override { return QStringLiteral("Text"); }
    PLFilePtr parent() override;
    bool isReadOnly() const override { return true; }
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    bool isDiskBased() const override { return false; }
    QImage copyLockRetainedIcon() override;

    void threadedLoadMethod() override;
    void unload() override;

    // As the delegate of its texts: built-in ones stay cached.
    qint64 statusForFile(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override { (void)file; }

private:
    void generalInit();
};

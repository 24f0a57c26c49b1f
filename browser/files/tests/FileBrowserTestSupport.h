#pragma once
// Small node trees for the file browser's tests: fake folders and files with names, and a folder
// that records what is dropped on it. Any thread.
#include "media/library/tests/PLFakeFileKinds.h"

#include <QStringList>

#include <memory>

// A writable folder that records the paths handed to it.
class PLRecordingFolder : public PLFakeFolder {
public:
    static std::shared_ptr<PLRecordingFolder> make(const QString& name = QStringLiteral("Recorder"))
    {
        static std::atomic<int> n{0};
        auto f = std::make_shared<PLRecordingFolder>();
        f->initWithPath(QStringLiteral("mirx:/recording/%1").arg(++n));
        f->setFileName(name);
        return f;
    }
    void moveFilesAtPaths(const QStringList& paths, qint64 toIndex) override
    {
        moved += paths;
        lastIndex = toIndex;
    }
    void copyFilesAtPaths(const QStringList& paths, qint64 toIndex) override
    {
        copied += paths;
        lastIndex = toIndex;
    }
    void moveFiles(const PLFileArray& files, qint64 toIndex) override
    {
        for (const PLFilePtr& f : files)
            moved.append(f->filePath());
        lastIndex = toIndex;
    }
    void deleteFilesFromArray(const PLFileArray& files, bool) override { deleted += files; }
    QStringList moved, copied;
    PLFileArray deleted;
    qint64 lastIndex = -2;
};

// A named fake folder with `count` leaves, each with the folder as parent.
inline std::shared_ptr<PLFakeFolder> fakeFolderWithLeaves(const QString& name, int count)
{
    ensureFakeKinds();
    auto folder = PLFakeFolder::make(name);
    for (int i = 0; i < count; ++i) {
        auto leaf = PLFakeFile::make();
        leaf->setFileName(QStringLiteral("%1 %2").arg(name).arg(i));
        leaf->writable = true;   // a read-only node takes no parent
        leaf->setParent(folder);
        folder->add(leaf);
    }
    return folder;
}

inline bool hasDelegate(const PLFilePtr& file, const void* delegate)
{
    for (const auto& d : file->liveDelegates())
        if (static_cast<const void*>(d.get()) == delegate)
            return true;
    return false;
}

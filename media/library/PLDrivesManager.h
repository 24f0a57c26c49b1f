#pragma once
// The volumes node "/Volumes" (kind "Volumes", type 14): one disk folder node per mounted volume
// (from QStorageInfo) and per folder of the user's (home, desktop, documents, videos, pictures,
// music), in case-insensitive name order, with this node as parent and delegate. It re-lists
// when a volume is mounted or unmounted under the usual mount folders (/media, /run/media, /mnt)
// and when refreshed. A virtual node: no file stands for it.
// Threads as PLFile: the listing runs on a loading queue; accessors read the list under its lock.
#include "media/library/PLFile.h"

#include <functional>

class PLDrivesManager : public PLFile {
public:
    PLDrivesManager();
    ~PLDrivesManager() override;
    static const PLFileClass& fileClass();

    // Where the listing comes from: the folder paths to list (any order; invisible ones are
    // dropped). Null restores the mounted volumes and the user's folders. Tests replace it.
    using VolumePathsSource = std::function<QStringList()>;
    static void setVolumePathsSource(VolumePathsSource source);
    static QStringList mountedVolumePaths();

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void prepareToBeDeleted() override;
    QString fileName() const override { return QStringLiteral("Volumes"); }
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override { return true; }
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    PLFilePtr parent() override;
    QImage copyLockRetainedIcon() override;
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override;
    void file(const QString& path, qint64 changed) override;
    qint64 statusForFile(PLFile* file) override { (void)file; return statusIdle; }

private:
    class MountWatch;
    void generalInit();
    void startMountWatches();

    std::mutex watchLock_;   // mountWatch_
    std::shared_ptr<MountWatch> mountWatch_;
};

#pragma once
// The crawler's side of the metadata index: what a crawl or a watch event reads from the disk
// (a folder's visible entries, typed, through the volume guard's bound), what a listing changes
// in the index, and the watch observer. Only this folder's sources include it.
#include "platform/files/PLKQueueCenter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PLMetadataIndex;

namespace mdindex {

// One entry of a folder as the disk answered.
struct Entry {
    QString name;
    bool isDir = false;
    qint64 size = 0;
    double mtime = 0;
    double ctime = 0;
    QString contentType;
};

// What one folder's listing changes in the index.
struct FolderDiff {
    QList<std::pair<QString, Entry>> store;   // new or changed entries (full path)
    QStringList removed;                      // gone entries (full path), with what lies below
    QStringList added, changed;
    QStringList newFolders;                   // folders listed for the first time
};

class WatchObserver : public PLKQueueCenterDelegate {
public:
    explicit WatchObserver(std::weak_ptr<PLMetadataIndex> index) : index_(std::move(index)) {}
    void file(const QString& path, uint32_t changed) override;
    std::function<void(const std::shared_ptr<PLMetadataIndex>&, const QString&)> onChange;

private:
    std::weak_ptr<PLMetadataIndex> index_;
};

// The folder's visible entries, typed, through the volume guard: bounded, refused at once on a
// degraded volume, and a volume that does not answer is marked. Nothing when it cannot be listed.
std::optional<QList<Entry>> boundedListFolder(const QString& folder);
// The folder itself as an entry (a crawl stores its root too).
std::optional<Entry> boundedStatFolder(const QString& folder);

} // namespace mdindex

#pragma once
// A library node's own picture (the thumbnail, a kind's drawing, or one a snapshot stored), and
// whether an unload lets it go. The node chooses what it shows when it has none (the missing-file
// mark, the desktop's icon for the file type).
//
// Threads: any. The lock is a leaf, taken inside the node's file lock and around nothing else.
#include <QImage>

#include <mutex>

class PLFileIcon {
public:
    QImage copy() const;
    bool has() const;
    // Keeps a copy of its own of `icon`.
    void set(const QImage& icon);
    // Keeps `icon` as it is: a picture just decoded or read from the thumbnail cache.
    void take(const QImage& icon);
    void clear();
    // Drops the picture unless it is to be kept over unloads.
    void releaseForUnload();
    bool releaseOnUnload() const;
    void setReleaseOnUnload(bool on);
    // Keeps the picture over unloads from now on; answers whether there is one.
    bool keepOverUnloads();

private:
    mutable std::mutex lock_;
    QImage icon_;
    bool releaseOnUnload_ = true;
};

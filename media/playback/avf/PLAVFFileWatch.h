#pragma once
// Whether the movie file an item opened was overwritten in place (the same file, other bytes),
// and how long its decode thread waits after packets that keep failing in a file that did not
// change, so that a damaged file never spins the thread. Made with the item; then decode thread only.
#include <QByteArray>
#include <QtGlobal>

#include <chrono>

class PLAVFFileWatch {
public:
    // Which file is at a path and how it stands; invalid when none can be read.
    struct FileStamp {
        bool valid = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QByteArray& nativePath);

    PLAVFFileWatch() = default;
    // Stamps the file at the path as it is opened.
    explicit PLAVFFileWatch(QByteArray nativePath);

    const QByteArray& nativePath() const { return nativePath_; }
    // Whether the file is due a look (every half second; fileWasOverwritten() looks).
    bool lookDue() const;
    // Whether the file is no longer the one opened (same file, other size or time).
    bool fileWasOverwritten();
    // After a packet that failed (or not): the wait before the next, when any.
    std::chrono::milliseconds noteDecodeResult(bool ok);

private:
    QByteArray nativePath_;
    FileStamp openedStamp_;
    std::chrono::steady_clock::time_point lastLook_{};
    int failuresInRow_ = 0;
};

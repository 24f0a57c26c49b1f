#include "media/playback/avf/PLAVFFileWatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace {
constexpr auto kLookInterval = std::chrono::milliseconds(500);
// Packets failing in a row past this many make the thread wait before the next, doubling up to
// the longest wait.
constexpr int kFailuresBeforeBackOff = 4;
constexpr auto kLongestBackOff = std::chrono::milliseconds(250);
}

PLAVFFileWatch::FileStamp PLAVFFileWatch::stampOf(const QByteArray& nativePath)
{
    struct stat st {};
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

PLAVFFileWatch::PLAVFFileWatch(QByteArray nativePath)
    : nativePath_(std::move(nativePath)), openedStamp_(stampOf(nativePath_)), lastLook_(std::chrono::steady_clock::now())
{
}

bool PLAVFFileWatch::lookDue() const
{
    return std::chrono::steady_clock::now() - lastLook_ >= kLookInterval;
}

bool PLAVFFileWatch::fileWasOverwritten()
{
    lastLook_ = std::chrono::steady_clock::now();
    if (!openedStamp_.valid)
        return false;
    const FileStamp now = stampOf(nativePath_);
    // Another file at the path (a rename over it, a delete) leaves the opened one whole: that is
    // the library's to notice. Only the opened file with other bytes counts.
    return now.valid && now.device == openedStamp_.device && now.inode == openedStamp_.inode && !(now == openedStamp_);
}

std::chrono::milliseconds PLAVFFileWatch::noteDecodeResult(bool ok)
{
    if (ok) {
        failuresInRow_ = 0;
        return std::chrono::milliseconds(0);
    }
    ++failuresInRow_;
    if (failuresInRow_ <= kFailuresBeforeBackOff)
        return std::chrono::milliseconds(0);
    const int doublings = std::min(failuresInRow_ - kFailuresBeforeBackOff, 8);
    return std::min(kLongestBackOff, std::chrono::milliseconds(1 << doublings));
}

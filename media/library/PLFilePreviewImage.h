#pragma once
// A preview picture of a file on disk: an image scaled on reading, else a movie's first video
// frame, read where a hung volume cannot hold the caller.
//
// Threads: any thread; waits at most 10 s.
#include <QImage>
#include <QSizeF>
#include <QString>

class PLFilePreviewImage {
public:
    // At most `ofSize` (the larger side, 1 ... 4096); null when none within 10 s.
    static QImage imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& ofSize);
};

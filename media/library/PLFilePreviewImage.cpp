/*
 * Tries the file as a still image first and then as a movie, inside a block that PLVolumeGuard
 * bounds in time. The picture travels back in a QVariant, where an invalid one stands for failure.
 */
#include "media/library/PLFilePreviewImage.h"

#include "media/library/PLMovieAsset.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"

#include <QImageReader>

#include <algorithm>

QImage PLFilePreviewImage::imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& ofSize)
{
    if (path.isEmpty()) {
        PLLog("\t\terr: %s URL or path was nil", __func__);
        return QImage();
    }
    // One side bounds both directions: 320 x 180 gives 320, and an empty size gives 1.
    const int side = int(std::clamp(std::max(ofSize.width(), ofSize.height()), 1.0, 4096.0));
    // Run where a hung volume cannot hold the caller; a late answer is dropped.
    const QVariant answer = PLVolumeGuard::runBoundedBlock(
        [path, side]() -> QVariant {
            // The block holds its own copies of path and side, as it may still be running after
            // the caller has gone on.
            QImageReader reader(path);
            if (reader.canRead()) {
                const QSize full = reader.size();
                if (full.isValid() && !full.isEmpty()) {
                    // Fits the picture into the square: 4000 x 3000 with side 400 is read as 400 x
                    // 300.
                    QSize scaled = full.scaled(side, side, Qt::KeepAspectRatio);
                    // A very thin picture can round to nothing: 8000 x 2 with side 400 gives a
                    // height of 0, which is raised to 1.
                    reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
                }
                QImage image;
                if (reader.read(&image))
                    return image;
                // A file recognised as an image that fails to decode ends here and is not tried as
                // a movie.
                return QVariant();
            }
            if (auto asset = PLMovieAsset::assetWithPath(path)) {
                const auto video = asset->tracksWithMediaType(PLMovieTrack::Video);
                if (!video.isEmpty()) {
                    // The track's own stream index is passed, since the first video track need not
                    // be the file's first stream.
                    const QImage image = asset->imageAtTime(video.first().streamIndex, 0, side);
                    if (!image.isNull())
                        return image;
                }
            }
            return QVariant();
        },
        10.0);
    return answer.value<QImage>();
}

#pragma once
// What the video inputs ask of the movie recorder's folder (io/video-out), which they may not
// include: its dated file names and its movie writer. Set at launch.
#include "io/video-in/CaptureInputMovie.h"
#include "platform/foundation/PLSeam.h"

#include <QString>

#include <memory>

namespace VideoInSeams {
// A free path in the folder for a file of the input of that name, dated now; empty when none.
inline const PLSeam<QString(const QString& folder, const QString& name, const QString& extension)> captureFilePath{
    "VideoIn.captureFilePath"};
// A movie started at the request's path; null without a path or size (`finished` is then never
// called). A file that cannot be written is told through `finished` with its error.
inline const PLSeam<std::shared_ptr<CaptureInputMovie>(const CaptureInputMovieRequest& request)> startCaptureMovie{
    "VideoIn.startCaptureMovie"};
} // namespace VideoInSeams

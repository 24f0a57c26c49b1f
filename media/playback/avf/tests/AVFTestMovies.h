#pragma once
// The counter movies of the gl tests, made once per test program with the ffmpeg tool, and the
// read-back of which frame a texture shows.
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace avftest {

// A 2 s, 30 fps H.264 movie whose frame N is grey level 4 N, with a key frame every 15 frames
// and B-frames, so reverse play has to decode groups of pictures ahead.
constexpr int kFrames = 60;
constexpr double kFps = 30;

inline QTemporaryDir& movieDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline bool runFFmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The counter movie in `pixFmt` as file `name` of movieDir(); empty when the tool failed.
inline QString makeCounterMovie(const QString& name, const char* pixFmt)
{
    const QString out = movieDir().filePath(name);
    const QString src = QStringLiteral("color=black:size=64x48:rate=30,format=rgb24,"
                                       "geq=r='N*4':g='N*4':b='N*4'");
    return runFFmpeg({"-f", "lavfi", "-i", src, "-frames:v", QString::number(kFrames), "-c:v", "libx264", "-qp", "0",
                      "-g", "15", "-bf", "2", "-pix_fmt", pixFmt, "-movflags", "+faststart", out})
               ? out
               : QString();
}

inline QString counterMovie()
{
    static QString path;
    static std::once_flag once;
    std::call_once(once, [] { path = makeCounterMovie("counter.mp4", "yuv420p"); });
    return path;
}

inline std::shared_ptr<PLMTLDevice> gpu()
{
    if (!RenderProperties::global().isConfigured()) {
        auto d = PLMTLDevice::createSystemDefaultDevice();
        if (!d)
            return nullptr;
        RenderProperties::global().configureWithDevice(d);
        PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(d));
    }
    return RenderProperties::global().device();
}

// The frame number a texture shows, read from its centre pixel.
inline int frameIndexOf(const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image)
        return -1;
    const int w = image->width(), h = image->height();
    std::vector<unsigned char> px(size_t(w) * h * 4);
    if (!image->texture()->getBytes(px.data(), w * 4, QRect(0, 0, w, h)))
        return -2;
    const unsigned char r = px[(size_t(h / 2) * w + w / 2) * 4 + 2];
    return int(std::lround(r / 4.0));
}

} // namespace avftest

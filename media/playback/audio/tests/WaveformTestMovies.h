#pragma once
// Small movies for the waveform tests, made once per test program with the ffmpeg tool: a sine
// that stops halfway, and two audio tracks that sound one after the other.
#include "media/playback/PLAssetTrack.h"
#include "media/playback/audio/tests/ProducerTestMovies.h"

#include <QFile>
#include <QTemporaryDir>

#include <mutex>

namespace wavetest {

inline QTemporaryDir& mediaDir()
{
    static QTemporaryDir dir;
    return dir;
}

using producertest::runFFmpeg;

// `seconds` long with a small picture: a 440 Hz sine of amplitude `amplitude` on both channels
// for the first half, then silence. AAC in MP4 (with the priming edit list its muxer writes).
inline QString sineThenSilenceMovie(const QString& name = QStringLiteral("sine-then-silence.mp4"), double seconds = 2,
                                    double amplitude = 0.5)
{
    const QString out = mediaDir().filePath(name);
    if (QFile::exists(out))
        return out;
    const QString expr = QStringLiteral("if(lt(t\\,%1)\\,%2*sin(2*PI*440*t)\\,0)").arg(seconds / 2).arg(amplitude);
    if (!runFFmpeg({"-f", "lavfi", "-i", QStringLiteral("color=black:size=32x32:rate=10:duration=%1").arg(seconds), "-f",
                    "lavfi", "-i", QStringLiteral("aevalsrc=%1|%1:s=48000:d=%2").arg(expr).arg(seconds), "-c:v",
                    "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest", out}))
        return {};
    return out;
}

// 2 s, two audio tracks: the first sounds in the first second, the second in the second one.
inline QString twoTrackMovie()
{
    const QString out = mediaDir().filePath(QStringLiteral("two-tracks.mov"));
    if (QFile::exists(out))
        return out;
    if (!runFFmpeg({"-f", "lavfi", "-i", "aevalsrc=if(lt(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=44100:d=2", "-f", "lavfi",
                    "-i", "aevalsrc=if(lt(t\\,1)\\,0\\,0.5*sin(2*PI*660*t)):s=44100:d=2", "-map", "0", "-map", "1",
                    "-c:a", "pcm_s16le", out}))
        return {};
    return out;
}

inline QList<PLAssetTrack> audioTracks(const QString& path)
{
    QList<PLAssetTrack> audio;
    for (const PLAssetTrack& t : PLAssetTrack::tracksOfMovieAtPath(path))
        if (t.mediaType == PLAssetTrack::MediaTypeAudio)
            audio.append(t);
    return audio;
}

} // namespace wavetest

#pragma once
// Small movies for the sample-producer tests, made once per test program with the ffmpeg tool:
// AAC with its priming edit, AAC and PCM moved later by an empty edit, mp3, 5.1 and 32-channel
// PCM, a PCM movie with clicks on known frames, and byte-patched copies (a scaled edit, a
// corrupted track).
#include "media/playback/PLAssetTrack.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace producertest {

constexpr int kRate = 48000;
constexpr int kLeftClick = 12000;    // frame of the left channel's click in clicks.wav
constexpr int kRightClick = 24000;   // and the right channel's

inline QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// Spawned with posix_spawnp, not QProcess: QProcess starts its child with clone(CLONE_VM|CLONE_VFORK)
// out of the thread sanitizer's sight, and that child, running in our memory, leaves the calling
// thread's sanitizer state ignoring its later mutex operations, so the sanitizer builds then report
// races on data that is locked.
inline bool runFFmpeg(const QStringList& args)
{
    const QStringList all = QStringList{"ffmpeg", "-nostdin", "-v", "error", "-y"} + args;
    std::vector<QByteArray> bytes;
    for (const QString& a : all)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline QString constants(int channels)
{
    QStringList e;
    for (int c = 0; c < channels; ++c)
        e << QString::number(0.02 * (c + 1));
    return e.join('|');
}

// Made on first use; empty when ffmpeg failed.
inline QString movie(const QString& name)
{
    static std::recursive_mutex lock;
    static std::map<QString, QString> made;
    std::lock_guard g(lock);
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const QString out = dir().filePath(name);
    // Left click a quarter, right click half a second in: clicks.wav at 48 kHz, clicks_11025.wav at an odd rate.
    const int clickRate = name == "clicks_11025.wav" ? 11025 : kRate;
    const QString clicks = QStringLiteral("aevalsrc=if(eq(n\\,%1)\\,0.5\\,0)|if(eq(n\\,%2)\\,0.5\\,0):s=%3:d=1")
                               .arg(clickRate / 4)
                               .arg(clickRate / 2)
                               .arg(clickRate);
    bool ok = false;
    if (name == "aac.mp4")
        ok = runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:a", "aac",
                        "-b:a", "128k", out});
    else if (name == "aac_late.mp4")   // an empty edit of 0.5 s, the media edit from media 0
        ok = !movie("aac.mp4").isEmpty() && runFFmpeg({"-itsoffset", "0.5", "-i", movie("aac.mp4"), "-c", "copy", out});
    else if (name == "clicks.wav" || name == "clicks_11025.wav")
        ok = runFFmpeg({"-f", "lavfi", "-i", clicks, "-c:a", "pcm_s16le", out});
    else if (name == "clicks_late.mov")   // the clicks 0.25 s later in the movie
        ok = !movie("clicks.wav").isEmpty() &&
             runFFmpeg({"-itsoffset", "0.25", "-i", movie("clicks.wav"), "-c:a", "pcm_s16le", out});
    else if (name == "tone.mp3")
        ok = runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "libmp3lame", out});
    else if (name == "surround.mov")
        ok = runFFmpeg({"-f", "lavfi", "-i", "aevalsrc=" + constants(6) + ":s=48000:d=0.5:c=5.1", "-c:a", "pcm_s16le", out});
    else if (name == "many.wav")
        ok = runFFmpeg({"-f", "lavfi", "-i", "aevalsrc=" + constants(32) + ":s=48000:d=0.5", "-c:a", "pcm_s16le", out});
    else if (name == "clicks_scaled.mov" || name == "aac_broken.mp4") {
        // Byte patches: the media edit of clicks_late.mov plays at half rate; the AAC packets of
        // aac.mp4 are overwritten with noise.
        const QString from = movie(name == "clicks_scaled.mov" ? "clicks_late.mov" : "aac.mp4");
        QFile in(from);
        QByteArray b = !from.isEmpty() && in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        if (name == "clicks_scaled.mov") {
            const int elst = b.indexOf("elst");
            // Header (4 + 4 bytes), then two 12-byte entries; the second's rate is its last 4 bytes.
            if (elst > 0 && b.size() > elst + 4 + 8 + 24) {
                const int rate = elst + 4 + 8 + 12 + 8;
                b[rate] = 0;
                b[rate + 1] = 0;
                b[rate + 2] = char(0x80);
                b[rate + 3] = 0;
                ok = true;
            }
        } else {
            const int mdat = b.indexOf("mdat");
            const int end = mdat >= 4 ? mdat - 4 + int((uchar(b[mdat - 4]) << 24) | (uchar(b[mdat - 3]) << 16) |
                                                        (uchar(b[mdat - 2]) << 8) | uchar(b[mdat - 1]))
                                      : 0;
            uint32_t x = 12345;
            // The first packets stay whole, so the stream still opens; the rest is noise.
            for (int i = mdat + 1000; mdat > 0 && i < b.size() && i < end; ++i) {
                x = x * 1103515245u + 12345u;
                b[i] = char(x >> 16);
            }
            ok = mdat > 0;
        }
        QFile f(out);
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
    }
    made[name] = ok ? out : QString();
    return made[name];
}

inline PLAssetTrack audioTrack(const QString& path)
{
    for (const auto& t : PLAssetTrack::tracksOfMovieAtPath(path))
        if (t.mediaType == PLAssetTrack::MediaTypeAudio)
            return t;
    return {};
}

} // namespace producertest

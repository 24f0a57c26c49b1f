#pragma once
// What the sound tests of movie writing share: a plain sound track's settings, a movie's first
// sound track as the ffmpeg tool decodes it, and plain pictures that end a recording.
#include "platform/export/PLAVFExporter.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstring>
#include <thread>
#include <vector>

// The sound settings of a Linear PCM track at 48 kHz.
inline QVariantMap PLLinearPCM48k(int channels)
{
    return {{QStringLiteral("AVFormatIDKey"), PLAVFAudioFormat::kLPCM},
            {QStringLiteral("AVSampleRateKey"), 48000},
            {QStringLiteral("AVNumberOfChannelsKey"), channels}};
}

// Interleaved floats of the track's own channel count, or of its first channel alone (empty when
// there is no track or the tool is missing).
inline std::vector<float> PLDecodedSound(const QString& file, bool firstChannelOnly = false)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file, QStringLiteral("-map"), QStringLiteral("0:a:0")};
    if (firstChannelOnly)
        args << QStringLiteral("-af") << QStringLiteral("pan=mono|c0=c0");
    args << QStringLiteral("-f") << QStringLiteral("f32le") << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<float> out(size_t(raw.size()) / sizeof(float));
    std::memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
    return out;
}

// `count` grey pictures a 1/30 s apart, then the end of the file, waited for. A test writes faster
// than an encoder keeps up: it waits for room in the queue.
inline void PLExportGreyPicturesAndFinish(PLAVFExporter& ex, int count)
{
    for (int i = 0; i < count; ++i) {
        while (ex.pendingFrames() >= PLAVFExporter::kQueueFrames - 1)
            std::this_thread::yield();
        QImage img = ex.allocatePixelBufferForExport();
        img.fill(Qt::gray);
        ex.exportPixelBuffer(img, i * 100, 3000);
    }
    ex.stopExporting();
    ex.waitUntilFinished();
}

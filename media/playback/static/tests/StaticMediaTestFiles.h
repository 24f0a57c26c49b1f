#pragma once
// Small GIFs and PDFs made by the tests: GIF frames of one colour each with chosen delays (bytes
// written here, so delays of 0 and frames without a delay block can be made), PDF pages of one
// colour each written with QPdfWriter; and a queue whose work waits until the test runs it.
#include "media/playback/static/PLStaticMediaBackend.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>
#include <QString>

namespace statictest {

// Queued work (loads, decodes, renders) waits here until the test runs it.
struct ManualQueue {
    QList<std::function<void()>> tasks;
    PLStaticMediaBackend::Dispatch dispatch()
    {
        return [this](std::function<void()> w) { tasks.append(std::move(w)); };
    }
    void runAll()
    {
        while (!tasks.isEmpty())
            tasks.takeFirst()();
    }
};

struct GIFFrame {
    int colorIndex = 0;   // into red, green, blue, white
    int delayHundredths = 10;   // -1: no graphic control block
};

inline QRgb gifColor(int index)
{
    static const QRgb colors[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    return colors[index & 3];
}

inline QByteArray makeGIF(QSize size, const QList<GIFFrame>& frames)
{
    QByteArray out("GIF89a");
    auto u16 = [&out](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    u16(size.width());
    u16(size.height());
    out.append(char(0x91)).append(char(0)).append(char(0));   // 4-entry global table, 2 bits
    for (int i = 0; i < 4; ++i)
        out.append(char(qRed(gifColor(i)))).append(char(qGreen(gifColor(i)))).append(char(qBlue(gifColor(i))));
    for (const GIFFrame& f : frames) {
        if (f.delayHundredths >= 0) {
            out.append("\x21\xF9\x04", 3).append(char(0x04));   // dispose: leave in place
            u16(f.delayHundredths);
            out.append(char(0)).append(char(0));
        }
        out.append(char(0x2C));
        u16(0);
        u16(0);
        u16(size.width());
        u16(size.height());
        out.append(char(0)).append(char(2));   // no local table; LZW minimum code size 2
        // 3-bit codes, a clear code before every second pixel so the code table never grows.
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        auto put = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        const int pixels = size.width() * size.height();
        for (int p = 0; p < pixels; ++p) {
            if (p % 2 == 0)
                put(4);
            put(f.colorIndex & 3);
        }
        put(5);
        if (bits > 0)
            data.append(char(acc & 0xff));
        for (qsizetype pos = 0; pos < data.size(); pos += 255) {
            const QByteArray block = data.mid(pos, 255);
            out.append(char(block.size())).append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Pages of `points` size, page i filled with colors[i % colors.size()].
inline bool makePDF(const QString& path, QSizeF points, const QList<QColor>& colors, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        p.fillRect(QRectF(QPointF(0, 0), points), colors[i % colors.size()]);
    }
    return p.end();
}

}

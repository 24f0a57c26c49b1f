/*
 * Draws a test picture on request instead of decoding one. create() builds the item and gives it a
 * path and name derived from the pattern. render() reads only the constant pattern and colour, so
 * each call paints a new image and keeps nothing between calls.
 */
#include "media/players/PLGeneratedPictureFile.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

QString patternName(PLGeneratedPictureFile::Pattern p)
{
    switch (p) {
    case PLGeneratedPictureFile::solid: return QStringLiteral("solid");
    case PLGeneratedPictureFile::bars: return QStringLiteral("bars");
    case PLGeneratedPictureFile::gradient: return QStringLiteral("gradient");
    case PLGeneratedPictureFile::checker: return QStringLiteral("checker");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("solid");
}

} // namespace

std::shared_ptr<PLGeneratedPictureFile> PLGeneratedPictureFile::create(Pattern pattern, const QColor& color,
                                                                       const QString& name)
{
    auto file = std::make_shared<PLGeneratedPictureFile>(pattern, color);
    file->setFilePath(QStringLiteral("generated:") + patternName(pattern));
    // A custom name changes only the file name; the path set above still tells the pattern.
    file->setFileName(name.isEmpty() ? patternName(pattern) : name);
    return file;
}

// An invalid colour becomes white, so render() has a usable colour to paint with.
PLGeneratedPictureFile::PLGeneratedPictureFile(Pattern pattern, const QColor& color)
    : pattern_(pattern), color_(color.isValid() ? color : QColor(Qt::white))
{
}

QImage PLGeneratedPictureFile::render(const QSize& requested) const
{
    // An empty size (0 x 0) becomes 1 x 1, which keeps the image valid. The upper limit bounds
    // memory: 8192 x 8192 at 4 bytes a pixel is 256 MiB.
    const QSize size(std::clamp(requested.width(), 1, 8192), std::clamp(requested.height(), 1, 8192));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Only a solid picture keeps the colour's transparency. The other patterns are painted over
    // opaque black, so a translucent colour darkens instead of letting the layer below show
    // through.
    image.fill(pattern_ == solid ? color_ : QColor(Qt::black));
    if (pattern_ == solid)
        return image;
    QPainter p(&image);
    const int w = size.width(), h = size.height();
    switch (pattern_) {
    case solid:
        break;
    case bars: {
        // Seven bars, each the colour scaled by a different weight of its channels.
        static const float weights[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
        for (int i = 0; i < 7; ++i) {
            const QColor c = QColor::fromRgbF(color_.redF() * weights[i][0], color_.greenF() * weights[i][1],
                                              color_.blueF() * weights[i][2], color_.alphaF());
            // Multiplying before dividing makes neighbouring bars share an edge and the last one
            // end at w. For w = 100 the edges are 0, 14, 28, 42, 57, 71, 85, 100, with no gap.
            const int x0 = w * i / 7, x1 = w * (i + 1) / 7;
            p.fillRect(QRect(x0, 0, x1 - x0, h), c);
        }
        break;
    }
    case gradient: {
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, color_);
        p.fillRect(image.rect(), g);
        break;
    }
    case checker: {
        // The shorter side sets the cell: 100 x 50 gives 50 / 8 = 6 pixels. The minimum of 1
        // matters for sides under 8, where a zero step would never end the loops.
        const int cell = std::max(1, std::min(w, h) / 8);
        for (int y = 0; y < h; y += cell)
            for (int x = 0; x < w; x += cell)
                p.fillRect(QRect(x, y, cell, cell), ((x / cell + y / cell) % 2) ? color_ : QColor(Qt::black));
        break;
    }
    }
    // Ends painting before the image is returned, so no painter is still active on it.
    p.end();
    return image;
}

#pragma once
// A media item that is a picture drawn by the player at its render size instead of read from
// disk: colour bars, a gradient, a checkerboard or a solid colour in a chosen colour. Used for
// test pictures and the demo canvas. Its file path names the pattern ("generated:bars").
// Any thread, like every PLFile.
#include "media/library/PLFile.h"

#include <QColor>
#include <QImage>
#include <QSize>

class PLGeneratedPictureFile : public PLFile {
public:
    enum Pattern { solid, bars, gradient, checker };

    static std::shared_ptr<PLGeneratedPictureFile> create(Pattern pattern, const QColor& color,
                                                          const QString& name = QString());
    PLGeneratedPictureFile(Pattern pattern, const QColor& color);

    Pattern pattern() const { return pattern_; }
    QColor color() const { return color_; }
    // The picture at `size` (each side 1...8192), premultiplied ARGB.
    QImage render(const QSize& size) const;

private:
    const Pattern pattern_;
    const QColor color_;
};

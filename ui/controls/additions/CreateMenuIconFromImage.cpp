#include "ui/controls/additions/CreateMenuIconFromImage.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

QImage CreateMenuIconFromImage(const QImage& image)
{
    if (image.isNull() || image.width() <= 0)
        return image.copy();
    const double height = std::max(1.0, std::round(image.height() * 16.0 / image.width()));
    // Heights past QImage's limits cannot be made; such an image gets no icon.
    if (!std::isfinite(height) || height > 32767.0)
        return QImage();
    return image.scaled(16, int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

#pragma once
// A menu icon: a copy of the image 16 pixels wide, its height in proportion (at least 1). The
// source is left alone; a null image gives a null image. Any thread.
#include <QImage>

QImage CreateMenuIconFromImage(const QImage& image);

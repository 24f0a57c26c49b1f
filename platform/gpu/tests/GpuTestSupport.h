#pragma once
// Shared set-up of the gl tests: one render device per test program, the global pool on it,
// and small pictures whose pixels the tests know.
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/RenderProperties.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <memory>

namespace gputest {

// The configured device, made on first use; nullptr (and the test fails) without GL 4.5.
inline std::shared_ptr<PLMTLDevice> device()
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

inline std::shared_ptr<PLMTLPool> pool()
{
    return device() ? PLMTLPool::global() : nullptr;
}

// A picture split into four quadrants: top-left red, top-right green, bottom-left blue,
// bottom-right white (as seen in a QImage, row 0 at the top).
inline QImage quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            QRgb c = !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)) : (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255));
            img.setPixel(x, y, c);
        }
    return img;
}

inline QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

}

#define REQUIRE_GPU()                                                                      \
    do {                                                                                   \
        ASSERT_TRUE(gputest::device() != nullptr) << "OpenGL 4.5 core is not available"; \
    } while (0)

#pragma once
// PLGammaDisplay over XRandR: its own Xlib connection (so no thread of Qt's shares it) and one
// CRTC's gamma ramps. The ramp buffer is made once, when the display opens, and reused by every
// write. Made, used and destroyed by one thread at a time (see PLGammaDisplay).
#include "platform/display/PLGammaDisplay.h"

#include <cstdint>
#include <memory>

class PLXRandRGammaDisplay final : public PLGammaDisplay {
public:
    // Null, with `error`, as PLGammaDisplay::openMainDisplay says.
    static std::unique_ptr<PLXRandRGammaDisplay> open(QString* error);
    ~PLXRandRGammaDisplay() override;
    PLXRandRGammaDisplay(const PLXRandRGammaDisplay&) = delete;
    PLXRandRGammaDisplay& operator=(const PLXRandRGammaDisplay&) = delete;

    uint32_t gammaSize() const override { return size_; }
    bool readGamma(float* red, float* green, float* blue) override;
    bool writeGamma(const float* red, const float* green, const float* blue) override;

private:
    struct X;
    explicit PLXRandRGammaDisplay(std::unique_ptr<X> x, uint32_t size);

    std::unique_ptr<X> x_;
    uint32_t size_ = 0;
};

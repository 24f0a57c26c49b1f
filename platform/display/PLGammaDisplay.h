#pragma once
// The gamma (transfer) tables of one display: three tables of the same size, entries 0...1.
// An object is used by one thread at a time; its owner serialises the calls (it may hand the
// object from one thread to another between calls). Reading and writing may block on the display
// server, so neither belongs on a real-time thread.
#include <QString>

#include <cstdint>
#include <memory>

class PLGammaDisplay {
public:
    virtual ~PLGammaDisplay() = default;

    // Entries per table the display takes; 0 when it has no tables.
    virtual uint32_t gammaSize() const = 0;
    // The current tables, gammaSize() entries each; false when the display refused.
    virtual bool readGamma(float* red, float* green, float* blue) = 0;
    // Sets the tables, gammaSize() entries each, values clamped to 0...1.
    virtual bool writeGamma(const float* red, const float* green, const float* blue) = 0;

    // The main display of $DISPLAY: the primary output's CRTC, else the first CRTC that shows a
    // mode. Null, with `error` saying why, when there is no X server, no RandR or no such CRTC.
    static std::unique_ptr<PLGammaDisplay> openMainDisplay(QString* error = nullptr);
};

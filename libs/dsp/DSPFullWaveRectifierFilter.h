#pragma once
// Every sample becomes its absolute value, in place (on a copy with alwaysCopy).
// Run by one thread at a time.
#include "libs/dsp/DSPSignalFilter.h"

class DSPFullWaveRectifierFilter : public DSPSignalFilter {
public:
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
};

#pragma once
// Sums the channels into one new channel as long as the longest. A channel whose mix level is
// exactly 0 is left out (the level is a switch, not a weight). Fewer than two channels: the input
// itself. Run by one thread at a time.
#include "libs/dsp/DSPSignalFilter.h"

class DSPDownmixFilter : public DSPSignalFilter {
public:
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;

private:
    std::shared_ptr<DSPSignalBuffer> output_;
};

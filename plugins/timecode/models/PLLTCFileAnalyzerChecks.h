#pragma once
// The checks of the LTC file analyser over decoded frames: the rate (nominal, drop frame, the
// real speed from the median frame interval) and the full check of every frame
// (discontinuities, dropouts, reversed frames, illegal labels, flag changes, midnight wraps,
// off-speed runs, coverage), by the analyser's settings. Pure functions of the frames, so that
// they build on their own. Threads: the analyser's.
#include "plugins/timecode/models/PLLTCFileAnalyzer.h"

class PLLTCFileAnalyzerChecks {
public:
    using Records = PLLTCFileAnalyzer::Records;

    // `settings` outlives this (the analyser whose run it is).
    explicit PLLTCFileAnalyzerChecks(const PLLTCFileAnalyzer& settings) : settings_(settings) {}

    void inferRateForFrames(const Records& frames, PLLTCFileReport& report) const;
    void verifyFrames(const Records& frames, PLLTCFileReport& report) const;

private:
    const PLLTCFileAnalyzer& settings_;
};

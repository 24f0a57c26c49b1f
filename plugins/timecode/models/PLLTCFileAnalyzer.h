#pragma once
// Finds and checks the LTC recorded in audio files, offline: where it starts (channel, rate,
// drop frame, first confirmed label, lead-in), or a full check of every frame (rate and real
// speed, discontinuities, dropouts, reversed frames, illegal labels, flag changes, midnight
// wraps, off-speed runs, coverage). Files are read with FFmpeg (only the file itself), frames
// decoded with libltc through a short delay line that bridges dropouts.
// Threads: one analyser per run, used from one background queue at a time (never main: a file
// read may take long); setCancelled from any thread stops a start search after its block.
#include "plugins/timecode/models/PLLTCFileReport.h"
#include "plugins/timecode/models/PLLTCFrameRecord.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class PLLTCAudioFile;
class SerialQueue;

class PLLTCFileAnalyzer {
public:
    PLLTCFileAnalyzer() = default;

    // The one queue the program's LTC file analyses run on, "com.palund.TimecodeLTCFileAnalysis".
    static SerialQueue& analysisQueue();

    int64_t channel = -1;               // negative: search every channel
    double forcedFPS = 0;               // > 0: assumed instead of inferred
    int64_t forcedDropFrame = -1;       // negative: inferred; 0 non-drop; else drop frame
    double gapToleranceFrames = 0.5;
    bool requireFullCoverage = false;
    bool offSpeedIsFailure = false;
    double startSearchSeconds = 10.0;
    int64_t startConfirmFrames = 8;

    // Any thread; once set it stays set.
    void setCancelled(bool on) { cancelled_.store(on); }
    bool cancelled() const { return cancelled_.load(); }

    // The LTC start only.
    PLLTCFileReport findStartOfFileAtURL(const QString& path);
    // The full check (not cancellable).
    PLLTCFileReport analyzeFileAtURL(const QString& path);

    using Stop = std::function<bool()>;
    using Records = std::vector<PLLTCFrameRecord>;
    // Decodes the listed channels up to `limit` samples (<= 0: the whole file); one record list
    // per channel into `into`. False with *error on a read failure.
    bool _decodeFile(PLLTCAudioFile& file, const std::vector<int64_t>& channels, int64_t samplesPerFrame, int64_t limit,
                     const Stop& stop, std::vector<Records>& into, int64_t* samplesRead, QString* error);

private:
    PLLTCFileReport& _findStartInFile(PLLTCAudioFile& file, PLLTCFileReport& report);
    // Opens the file into the report; false (status set) when it is unreadable or the channel is missing.
    bool _open(PLLTCAudioFile& file, PLLTCFileReport& report, std::vector<int64_t>& channels);

    std::atomic<bool> cancelled_{false};
};

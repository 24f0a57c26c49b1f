#pragma once
// The "no frame for the playhead" line of a movie item: said after a second in which no frame
// covered its moving playhead, at most one line every few seconds for the process however many
// layers hold, and telling the decoder's state. The item's decode thread asks, under its lock.
#include "media/playback/avf/PLAVFItemTransport.h"
#include "media/playback/avf/PLAVFKeyFrameIndex.h"

#include <QByteArray>

#include <chrono>

class PLAVFStallLog {
public:
    // Whether a line is due now. `held`: the playhead is covered, or waits by design (a still
    // clock, a skip ahead showing the last picture); that restarts the second.
    bool due(bool held);

    struct Span {
        bool active = false;
        double lo = 0, hi = 0;
        bool pastWrap = false;
    };
    // What the line tells.
    struct State {
        double frameDuration = 0, playhead = 0;
        PLAVFItemTransport transport;
        int cached = 0;
        Span cache;   // the first and last frame held
        Span block;   // reverse play's block
        bool blockOld = false;   // made for an earlier anchor
        Span plan;    // what the decoder is to keep
        double need = 0;
        PLAVFKeyFrameIndex::DecoderAt decoder;
        bool seekOld = false;    // the last seek was made for an earlier anchor
        bool stuck = false;
        double stuckNeed = 0;
    };
    static QByteArray line(const State& s);

private:
    std::chrono::steady_clock::time_point coveredSince_ = std::chrono::steady_clock::now();
};

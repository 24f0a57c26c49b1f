#pragma once
// The FFT of an audio analysis and its three data sources: "Peak Frequency" (the block's peak as
// a fraction of the Nyquist frequency), "Peak Frequency Magnitude" (the running energy) and
// "FFT Delta" (how much the spectrum's outline departs from the last 86 blocks').
// Threads: the analysis loop transforms and publishes; prepareToBeDeleted from main. nodeLock_
// guards the node holders and the history (a leaf; nothing is dispatched under it).
#include "audio/PLAudioFFT.h"
#include "platform/basics/ObjectHolder.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>

class OSCNode;
class PLFFTCompareVector;

class AAFFTDS : public PLAudioFFT {
public:
    static constexpr qsizetype kHistoryCount = 86;

    AAFFTDS(const std::shared_ptr<OSCNode>& freqNode, const std::shared_ptr<OSCNode>& freqMagNode,
            const std::shared_ptr<OSCNode>& fftDiffNode);
    ~AAFFTDS();

    // Nothing for null results or once deleted.
    void updatePublishedDataSourceValuesWithResults(const std::shared_ptr<PLFFTResults>& results);
    // Energy and history start over; 0.0 on each node.
    void publishSilence();
    qsizetype historyCount() const;
    // The "FFT Delta" of a history, newest first (0 under 3 entries).
    static float fftDelta(const QList<std::shared_ptr<PLFFTCompareVector>>& history);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    mutable std::mutex nodeLock_;
    ObjectHolder<OSCNode> nodes_[3];
    QList<std::shared_ptr<PLFFTCompareVector>> history_;
    std::atomic<bool> deleted_{false};
};

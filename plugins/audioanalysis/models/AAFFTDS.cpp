/*
 * Turns each FFT result into three floats and sends them to three OSC nodes on the calling thread.
 * An update puts the result's compare vector at the front of a bounded history, then copies nodes
 * and history under the lock. The dispatches and the delta sum work on those copies with the lock
 * released. After deletion both publishing calls return early.
 */
#include "plugins/audioanalysis/models/AAFFTDS.h"

#include "plugins/audioanalysis/models/AADispatch.h"
#include "plugins/audioanalysis/models/PLFFTCompareVector.h"

#include "platform/osc/OSCAddressSpace.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the four largest (hi) or smallest (lo) values seen, sorted, a new one pushing the rest down.
void pushHi(float (&hi)[4], float d)
{
    // The strict comparison places a value after its equal, so duplicates take a slot each. 0.4
    // into {0.5, 0.3, 0, 0} gives {0.5, 0.4, 0.3, 0}.
    for (int i = 0; i < 4; ++i)
        if (d > hi[i]) {
            for (int j = 3; j > i; --j)
                hi[j] = hi[j - 1];
            hi[i] = d;
            return;
        }
}

void pushLo(float (&lo)[4], float d)
{
    for (int i = 0; i < 4; ++i)
        if (d < lo[i]) {
            for (int j = 3; j > i; --j)
                lo[j] = lo[j - 1];
            lo[i] = d;
            return;
        }
}

} // namespace

AAFFTDS::AAFFTDS(const std::shared_ptr<OSCNode>& freqNode, const std::shared_ptr<OSCNode>& freqMagNode,
                 const std::shared_ptr<OSCNode>& fftDiffNode)
{
    const std::shared_ptr<OSCNode> nodes[3] = {freqNode, freqMagNode, fftDiffNode};
    for (int i = 0; i < 3; ++i)
        if (nodes[i])
            nodes_[i].setZWRObject(nodes[i]);
}

AAFFTDS::~AAFFTDS()
{
    if (!deleted())
        prepareToBeDeleted();
}

qsizetype AAFFTDS::historyCount() const
{
    std::lock_guard g(nodeLock_);
    return history_.size();
}

float AAFFTDS::fftDelta(const QList<std::shared_ptr<PLFFTCompareVector>>& H)
{
    if (H.size() < 3)
        return 0.0f;
    const auto& v = H.at(0);
    float hi[4] = {0, 0, 0, 0};
    float lo[4] = {1, 1, 1, 1};
    for (const auto& w : H) {
        const float d = 1.0f - v->similiarityToResults(w.get());
        pushHi(hi, d);
        pushLo(lo, d);
    }
    const float aHi = (hi[0] + hi[1] + hi[2] + hi[3]) / 4.0f;
    const float aLo = (lo[0] + lo[1] + lo[2] + lo[3]) / 4.0f;
    float base = 0, range = 1;
    // Distances are rescaled from the mean of the four smallest. The floor of 0.25 keeps small
    // differences from being blown up: means of 0.3 and 0.1 give a range of 0.25, not 0.2.
    if (aHi != aLo) {
        base = aLo;
        range = std::max(aHi - aLo, 0.25f);
    }
    const auto& p = H.at(1);
    float sum = 0;
    const qsizetype last = std::min<qsizetype>(29, H.size() - 1);
    // Half of each term compares the newest spectrum with entry k, half the one before it with
    // entry k - 1. At k = 0 the second half has no partner and counts as distance 0.
    for (qsizetype k = 0; k <= last; ++k) {
        sum += 0.5f * (1.0f - v->similiarityToResults(H.at(k).get()) - base) / range;
        const float prevSim = k > 0 ? p->similiarityToResults(H.at(k - 1).get()) : 1.0f;
        sum += 0.5f * (1.0f - prevSim - base) / range;
    }
    const float D = sum / 29.0f;
    return std::isfinite(D) ? D : 0.0f;
}

void AAFFTDS::updatePublishedDataSourceValuesWithResults(const std::shared_ptr<PLFFTResults>& results)
{
    if (!results || deleted())
        return;
    const float sr = results->sampleRate();
    std::shared_ptr<OSCNode> nodes[3];
    QList<std::shared_ptr<PLFFTCompareVector>> H;
    auto v = PLFFTCompareVector::createFromResults(results.get());
    {
        // Receivers run inside the dispatch, so one calling historyCount would deadlock if this
        // lock were still held then.
        std::lock_guard g(nodeLock_);
        for (int i = 0; i < 3; ++i)
            nodes[i] = nodes_[i].object();
        if (v) {
            history_.prepend(v);
            while (history_.size() > kHistoryCount)
                history_.removeLast();
        }
        H = history_;
    }
    // A peak of 1200 Hz at a rate of 48000 gives 1200 / 24000 = 0.05.
    const float fraction = sr > 0 ? results->peakFrequency() / (sr * 0.5f) : 0.0f;
    AADispatchFloat(nodes[0], std::isfinite(fraction) ? fraction : 0.0f);
    const float energy = results->overallEnergy();
    AADispatchFloat(nodes[1], std::isfinite(energy) ? energy : 0.0f);
    AADispatchFloat(nodes[2], v ? fftDelta(H) : 0.0f);
}

void AAFFTDS::publishSilence()
{
    if (deleted())
        return;
    resetHistory();
    std::shared_ptr<OSCNode> nodes[3];
    {
        std::lock_guard g(nodeLock_);
        history_.clear();
        for (int i = 0; i < 3; ++i)
            nodes[i] = nodes_[i].object();
    }
    for (const auto& node : nodes)
        AADispatchFloat(node, 0.0f);
}

void AAFFTDS::prepareToBeDeleted()
{
    std::lock_guard g(nodeLock_);
    for (auto& n : nodes_)
        n = ObjectHolder<OSCNode>();
    history_.clear();
    deleted_.store(true);
}

#pragma once
// The key frames a movie track's index knows, and what they tell the decode thread: whether
// decoding on from where the decoder stands beats a seek. Decode thread only (the index grows as
// the demuxer reads).
struct AVStream;

class PLAVFKeyFrameIndex {
public:
    // Where the decoder stands: the last picture it gave, or (none yet) the target of the seek
    // that placed it at the key frame before.
    struct DecoderAt {
        bool haveDecoded = false;
        double lastDecoded = -1;
        bool positioned = false;   // a seek landed: the decoder reads from the key frame before it
        bool atEnd = false;
        double lastSeekNeed = -1;
    };

    PLAVFKeyFrameIndex() = default;
    PLAVFKeyFrameIndex(AVStream* stream, double frameDuration);

    // The time of the indexed key frame at or before `seconds`, or the first after it; infinity
    // when the index has none.
    double atOrBefore(double seconds) const;
    double after(double seconds) const;
    // Whether decoding on from `at` reaches `need` sooner than a seek would.
    bool decodesOnTo(double need, const DecoderAt& at) const;
    // Whether a seek for `need` would land at or behind where decoding on from `at` starts, so
    // that it would only decode again what is decoded.
    bool seekLandsBehind(double need, const DecoderAt& at) const;
    // How far the index's times (decode times, in files with B-frames) lie before the pictures'
    // times, which the answers above give (as seeks take them).
    double decodeDelay() const { return decodeDelay_; }

private:
    AVStream* stream_ = nullptr;   // non-owning: the item's demuxer's, which outlives it
    double frameDuration_ = 1.0 / 30;
    double decodeDelay_ = 0;
    long long delayTicks_ = 0;   // the same in the stream's time base
};

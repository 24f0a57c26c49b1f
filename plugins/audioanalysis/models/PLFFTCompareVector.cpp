/*
 * Folds the magnitudes of one spectrum into 32 band sums and scores how alike two such outlines
 * are. The constructor does all the folding and nothing here writes the bands later, so
 * comparisons read them without a lock. Each score is cached in the calling outline alone, under
 * the other one's UID.
 */
#include "plugins/audioanalysis/models/PLFFTCompareVector.h"

#include "audio/PLAudioFFT.h"

#include <QUuid>

#include <cmath>

std::shared_ptr<PLFFTCompareVector> PLFFTCompareVector::createFromResults(const PLFFTResults* results)
{
    return results ? std::make_shared<PLFFTCompareVector>(*results) : nullptr;
}

PLFFTCompareVector::PLFFTCompareVector(const PLFFTResults& results)
    : compareUID_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The -1 start is the same in both outlines, so it cancels out when two spectra of equal size
    // are compared.
    compareVector_.fill(-1.0f);
    const std::uint32_t n = results.resultsCount();
    if (n >= 4 && results.realp() && results.imagp() && results.sampleRate() > 0) {
        const float L = std::log(results.sampleRate() / float(n / 2));
        const std::uint32_t quarter = n / 4;
        for (std::uint32_t i = 0; i < quarter; ++i) {
            float mag = results.magnitudeAtIndex(i);
            if (!std::isfinite(mag))
                mag = 0;
            // With n = 1024, quarter is 256: bins 0-7 go to band 0 and bin 255 to band 31, so the
            // index stays below kCount.
            compareVector_[std::size_t(kCount * i / quarter)] += mag / L;
        }
    }
    if (n > 0) {
        const float scale = float(kCount) / (float(n) * 0.25f);
        for (float& v : compareVector_)
            v *= scale;
    }
}

QString PLFFTCompareVector::compareUID() const
{
    std::lock_guard g(lock_);
    return compareUID_;
}

void PLFFTCompareVector::setCompareUID(const QString& uid)
{
    std::lock_guard g(lock_);
    compareUID_ = uid;
}

float PLFFTCompareVector::similiarityToResults(const PLFFTCompareVector* other)
{
    if (!other)
        return 1.0f;
    // Read before taking our own lock, so two locks are never held together; comparing an outline
    // with itself would otherwise lock one mutex twice.
    const QString key = other->compareUID();
    {
        std::lock_guard g(lock_);
        const auto it = compareResults_.constFind(key);
        if (it != compareResults_.cend())
            return it.value();
    }
    double sum = 0;
    for (int j = 0; j < kCount; ++j) {
        const double d = std::fabs(double(compareVector_[std::size_t(j)]) - double(other->compareVector_[std::size_t(j)]));
        sum += d * d;
    }
    const float similarity = float(1.0 - std::sqrt(sum / kCount));
    std::lock_guard g(lock_);
    compareResults_.insert(key, similarity);
    return similarity;
}

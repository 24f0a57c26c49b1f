#pragma once
// The file inspector's live preview: each render pass draws the loaded file through the crop and
// the FX chain and reads the result back, scaled to kSize, on the GPU's completion thread. Passes
// are numbered; a slower earlier pass never replaces the picture of a later one.
//
// Threads: render on the render thread, under the inspector's lock; store on the render or
// completion thread; image from any thread. lock_ is a leaf. changed runs, on whatever thread
// stored the picture, when the picture changed; it is set once before the first pass.
#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CompositeeController;
class LayerFXController;
class LayerSrcController;

class FileInspPreview : public std::enable_shared_from_this<FileInspPreview> {
public:
    static constexpr QSize kSize{320, 180};

    void setChanged(std::function<void()> changed);
    // The number of the pass about to run.
    std::uint64_t nextPass() { return ++pass_; }
    // One pass; the picture is stored when the GPU completes it. Nothing without a command queue.
    void render(LayerSrcController& source, LayerFXController& fx, const CompositeeController& composition,
                std::uint64_t pass);
    // Stores the picture of the pass unless a later pass already stored one.
    void store(const QImage& image, std::uint64_t pass);
    QImage image() const;

private:
    std::atomic<std::uint64_t> pass_{0};
    mutable std::mutex lock_;   // the fields below
    QImage image_;
    std::uint64_t storedPass_ = 0;
    std::function<void()> changed_;
};

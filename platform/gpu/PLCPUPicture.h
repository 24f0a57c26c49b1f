#pragma once
// A picture's RGBA bytes (8 bits a channel, rows from the top) kept beside its texture on a
// software renderer, where both are memory: a blend of such pictures can then run on the CPU and
// go up as one upload, where a draw would fetch every texel one gather at a time.
// Written once by its producer before an image holds it, then only read, from any thread.
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

struct PLCPUPicture {
    int width = 0;
    int height = 0;
    qsizetype bytesPerRow = 0;   // a multiple of 64
    std::unique_ptr<std::uint8_t, void (*)(void*)> bytes{nullptr, nullptr};   // 64-byte aligned

    const std::uint8_t* row(int y) const { return bytes.get() + qsizetype(y) * bytesPerRow; }
    std::uint8_t* row(int y) { return bytes.get() + qsizetype(y) * bytesPerRow; }
};

// A producer's few pictures, handed out again once no image holds them: a frame's worth of
// memory is not mapped, faulted in and unmapped every frame. A movie's decoder keeps about a dozen
// frames uploaded ahead and on show. All recyclers together keep at most 384 MB. Used by its
// producer's thread only; holders let go on any thread without a lock (a picture is free again
// when only this set holds it).
class PLCPUPictureRecycler {
public:
    explicit PLCPUPictureRecycler(int kept = 16) : kept_(kept) {}
    ~PLCPUPictureRecycler();
    PLCPUPictureRecycler(const PLCPUPictureRecycler&) = delete;
    PLCPUPictureRecycler& operator=(const PLCPUPictureRecycler&) = delete;
    // A w x h picture nobody else holds, made while fewer than `kept` exist and the shared bytes
    // allow; null when all are held, past the bytes or for a size that is not positive.
    std::shared_ptr<PLCPUPicture> take(int w, int h);
    int made() const { return int(pictures_.size()); }

private:
    const int kept_;
    std::vector<std::shared_ptr<PLCPUPicture>> pictures_;
};

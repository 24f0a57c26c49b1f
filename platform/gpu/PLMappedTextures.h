#pragma once
// Textures whose texels are memory the CPU writes in place, on a software renderer: a picture
// decoded on the CPU goes straight into its texture, without the upload's copy (8 MB a 1080p
// frame between two places cold in the cache, the longest step of such a frame). The memory is
// allocated by the Vulkan device of the same driver (Mesa's software one, matched by its device
// and driver UUIDs), exported and imported into GL as a memory object, on which the texture's
// storage is made; the renderer reads the texels there.
//
// A texture goes back to its set once nothing holds it (its texture and its picture together)
// and is handed out again only when the fence made where it was let go has signalled, as the
// pool's textures are. A memory object is never deleted: the renderer reads the texels from it
// for as long as a texture made on it lives anywhere in the share group (deleting it under a
// live texture crashes the driver), so a set only grows, to at most kMaxTextures and kMaxBytes,
// and a texture of another size is made on memory that fits. Memory nothing took for a few
// seconds goes back to the system (its pages are dropped; the mapping stays, reading zeros).
//
// take() on threads that may make a share-group context current (decoding threads), several at
// once; holders let go on any thread, in a render pass too, without a lock or an allocation.
#include <QtGlobal>

#include <memory>
#include <optional>

class PLCPUPictureRecycler;
class PLMTLTexture;
struct PLCPUPicture;

struct PLMappedTexture {
    std::shared_ptr<PLMTLTexture> texture;   // BGRA8Unorm (RGBA8 storage): RGBA bytes, as the pool's
    std::shared_ptr<PLCPUPicture> picture;   // its texels, row by row; either holds the whole
};

class PLMappedTextures {
public:
    static constexpr int kMaxTextures = 48;
    static constexpr qint64 kMaxBytes = qint64(512) << 20;
    // Memory not taken for this long goes back to the system.
    static constexpr double kIdleSeconds = 5;

    // The set of the render device's share group; nullptr where textures cannot be mapped (no
    // device, a GPU renderer, no Vulkan device of the same driver or no GL memory objects, said
    // once in the log). Needs a share-group context (made current when missing) the first time.
    static PLMappedTextures* forCurrentDevice();

    // A w x h texture nothing holds and no GL work reads, its texels' rows in `picture`
    // (bytesPerRow a multiple of 64); nullopt when every one is held and no more may be made,
    // for a size that is not positive, or when the texture cannot be made (logged; for good
    // when the driver lays the texels out otherwise).
    std::optional<PLMappedTexture> take(int w, int h);

    // Where a w x h picture the CPU makes on this renderer goes: a mapped texture's texels where
    // one can be had, else a picture of `pictures` with no texture (none when every one is held).
    // The recycler's thread.
    static PLMappedTexture pictureFor(PLCPUPictureRecycler& pictures, int w, int h);

    // Drops the pages of every texture let go at least `idleSeconds` ago; the next take() of one
    // writes into fresh pages. Runs every second on a thread of the sets' own.
    void trim(double idleSeconds);
    int made() const;

    struct Entry;
    struct State;
    explicit PLMappedTextures(std::unique_ptr<State> state);
    ~PLMappedTextures();
    PLMappedTextures(const PLMappedTextures&) = delete;
    PLMappedTextures& operator=(const PLMappedTextures&) = delete;

private:
    std::unique_ptr<State> state_;
};

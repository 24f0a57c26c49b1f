#pragma once
// Plays ISF generator files (file kind 34) through an ISFHolder: each pass the holder renders the
// shader at the file player's render size. The holder only tries its render lock, so a pass that
// meets it busy (loading or building items) gets no frame and the layer keeps its last one. A
// shader that does not compile shows its error in the holder's builder and renders nothing.
// Threads: loads on the work queue or inline on main (the holder change moves to main); rendering
// on the render thread.
#include "hosts/ISFHolder.h"
#include "media/players/MediaPlayerGeneratorSource.h"

class MediaPlayerISF : public MediaPlayerGeneratorSource<ISFHolder> {
public:
    MediaPlayerISF();
    static const GeneratorSourceTraits& kindTraits();

    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override;
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override;

protected:
    // Always listed.
    bool listsUIBuilderGroup() const override { return true; }
};

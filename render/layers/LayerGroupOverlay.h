#pragma once
// The output overlay of a group's layout editor: on main it turns the manager's sprites into a
// draw list in group pixels (outlines, handles, the hovered body, resize brackets, rubber band,
// hover label as a texture) and publishes it when it differs from the last one; the render pass
// only borrows the published list (no lock, no allocation). The sprite manager owns one and hands
// it the sprite arrays to draw; everything else it reads through the manager's public calls.
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLPublished.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class CMVMTLDrawObject;
class LayerGroupSpriteManager;
class PLMTLTextureImage;
class PLSprite;

class LayerGroupOverlay {
public:
    using SpriteArray = MutLockArray<std::shared_ptr<PLSprite>>;

    explicit LayerGroupOverlay(const LayerGroupSpriteManager& manager) : manager_(manager) {}
    LayerGroupOverlay(const LayerGroupOverlay&) = delete;
    LayerGroupOverlay& operator=(const LayerGroupOverlay&) = delete;

    // Main thread: rebuilds the label when the hover text changed, then the list from `arrays`
    // (each a layer's five sprites, bottom-most layer first) and the editor's own layer.
    void update(const QList<std::shared_ptr<SpriteArray>>& arrays);
    // Any thread, the render pass too: the published list, valid while the Borrowed lives.
    PLPublished<CMVMTLDrawObject>::Borrowed borrow() const { return overlay_.borrow(); }
    // The hover label as drawn into the overlay; null without text.
    QImage labelImage() const { return labelImage_; }
    // The rubber band, the resize brackets and the label, appended to `draw`.
    void appendEditorLayer(CMVMTLDrawObject& draw) const;

private:
    void _updateLabel(const QString& text);

    const LayerGroupSpriteManager& manager_;
    PLPublished<CMVMTLDrawObject> overlay_;
    std::vector<char> overlayKey_;   // main: what the published list was built from
    QString labelText_;              // main: the text the label texture shows
    QImage labelImage_;
    std::shared_ptr<PLMTLTextureImage> labelTexture_;
};

#pragma once
// A sprite view that threads other than the GUI thread may ask to redraw: a needs-render flag
// that any thread sets and the owner's render loop reads; each drawing clears it. The geometry
// copies are the sprite view's own. Threads: as PLSpriteView; the flag from any thread.
#include "platform/sprites/PLSpriteView.h"

#include <mutex>

class PLSpriteViewExternalRender : public PLSpriteView {
public:
    explicit PLSpriteViewExternalRender(QWidget* parent = nullptr);
    ~PLSpriteViewExternalRender() override;

    // Ignored, and false, once deleted.
    void setNeedsRender(bool needsRender);
    void setNeedsRender() { setNeedsRender(true); }
    bool needsRender() const;

    // A layout request is also a render request; false leaves the flag alone.
    void setSpritesNeedUpdate(bool needed = true) override;
    void prepareToBeDeleted() override;

protected:
    void drawRect(QPainter& painter, const QRectF& dirty) override;

private:
    mutable std::mutex renderLock_;   // needsRender_
    bool needsRender_ = true;
};

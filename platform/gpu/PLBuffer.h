#pragma once
// A GL buffer of the legacy GL paths: a texture of the share group with the region that holds
// the picture, whether it is stored upside down, a user-info object and the shareable surface
// it lives on (a PLMTLTexture here: every texture of the share group is shared already).
// Accessors from any thread.
#include "platform/foundation/MirxObject.h"

#include <QRectF>
#include <QSize>
#include <QtGui/qopengl.h>

#include <memory>
#include <mutex>

class PLMTLTexture;

class PLBuffer : public MirxObject {
public:
    explicit PLBuffer(std::shared_ptr<PLMTLTexture> surface);

    GLuint name() const;
    GLenum target() const;
    QSize size() const;
    std::shared_ptr<PLMTLTexture> localSurfaceRef() const { return surface_; }

    QRectF srcRect() const;
    void setSrcRect(const QRectF& rect);
    bool flipped() const;
    void setFlipped(bool flag);
    std::shared_ptr<MirxObject> userInfo() const;
    void setUserInfo(std::shared_ptr<MirxObject> info);

    // Another buffer over the same surface with the same fields.
    std::shared_ptr<PLBuffer> copy() const;
    QString description() const override;

private:
    const std::shared_ptr<PLMTLTexture> surface_;
    mutable std::mutex lock_;
    QRectF srcRect_;
    bool flipped_ = false;
    std::shared_ptr<MirxObject> userInfo_;
};

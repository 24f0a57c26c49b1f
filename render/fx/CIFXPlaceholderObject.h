#pragma once
// A Core Image effect whose filter is not installed here, restored from a snapshot: it keeps the
// snapshot unchanged (so saving the project keeps the effect and its values) and passes frames
// through. Its class name stays "CIFXObject"; resourcePath and name are the filter name.
#include "render/fx/HostedFileFXObject.h"

class CIFXPlaceholderObject : public HostedFileFXObject {
public:
    static std::shared_ptr<CIFXPlaceholderObject> createWithFilterName(const QString& filterName, const QSizeF& size);
    CIFXPlaceholderObject(const QString& filterName, const QSizeF& size);   // use createWithFilterName

    QString className() const override { return QStringLiteral("CIFXObject"); }

protected:
    Ptr _makeSibling() const override { return createWithFilterName(resourcePath(), size()); }
};

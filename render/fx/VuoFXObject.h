#pragma once
// The Vuo effect. There is no Vuo runtime here, so it is a placeholder (HostedFileFXObject)
// that keeps its file (".vuo") and settings and passes frames through.
#include "render/fx/HostedFileFXObject.h"

class VuoFXObject : public HostedFileFXObject {
public:
    // initWithFile:sized: — null after "\t\terr: %s - BAIL" for no path or a size below 1.
    static std::shared_ptr<VuoFXObject> createWithFile(const QString& path, const QSizeF& size);
    VuoFXObject(const QString& path, const QSizeF& size);   // use createWithFile

    // The class factory ("VuoFXObject") and the library entries of type 13.
    static void registerClass();

    QString className() const override { return QStringLiteral("VuoFXObject"); }

protected:
    Ptr _makeSibling() const override { return createWithFile(resourcePath(), size()); }
};

#pragma once
// The TouchDesigner effect. There is no TouchDesigner runtime here, so it is a placeholder (HostedFileFXObject)
// that keeps its file (".tox") and settings and passes frames through.
#include "render/fx/HostedFileFXObject.h"

class TDFXObject : public HostedFileFXObject {
public:
    // initWithFile:sized: — null after "\t\terr: %s - BAIL" for no path or a size below 1.
    static std::shared_ptr<TDFXObject> createWithFile(const QString& path, const QSizeF& size);
    TDFXObject(const QString& path, const QSizeF& size);   // use createWithFile

    // The class factory ("TDFXObject") and the library entries of type 14.
    static void registerClass();

    QString className() const override { return QStringLiteral("TDFXObject"); }

protected:
    Ptr _makeSibling() const override { return createWithFile(resourcePath(), size()); }
};

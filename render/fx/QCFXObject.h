#pragma once
// The Quartz Composer effect. There is no Quartz Composer runtime here, so it is a placeholder
// (HostedFileFXObject) that keeps its composition file and settings and passes frames through.
// It still answers usesQC, so the effect before it renders as it would for a composition, and
// keeps the layer's file path for the composition (set from any thread, under its own lock).
#include "render/fx/HostedFileFXObject.h"

class QCFXObject : public HostedFileFXObject {
public:
    // initWithFile:sized: — null after "\t\terr: %s - BAIL" for no path or a size below 1.
    static std::shared_ptr<QCFXObject> createWithFile(const QString& path, const QSizeF& size);
    QCFXObject(const QString& path, const QSizeF& size);   // use createWithFile

    // The class factory ("QCFXObject") and the library entries of type 2.
    static void registerClass();

    QString className() const override { return QStringLiteral("QCFXObject"); }
    bool usesQC() const override { return true; }

    // A non-empty path replaces the last one and marks it as not yet handed over.
    void setLayerFilePath(const QString& path) override;
    QString layerFilePath() const;
    bool filePathNeedsUpdate() const;
    void setFilePathNeedsUpdate(bool flag);

protected:
    Ptr _makeSibling() const override;

private:
    mutable std::mutex filePathLock_;   // a leaf
    QString layerFilePath_;
    bool filePathNeedsUpdate_ = false;
};

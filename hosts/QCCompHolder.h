#pragma once
// The host of one Quartz Composer composition, as a layer source (also of styled text and
// images), an effect, a composition mode or a plugin. There is no Quartz Composer runtime on this
// platform, so a holder never has a scene, composition inputs or port names, and never renders:
// a blend pass skips compositees of this mode and a layer source shows nothing. The holder keeps
// what it is given (InertCompHolder), so a chosen mode and stored settings survive a save and
// load.
// Any thread.
#include "hosts/GeneratorHolder.h"
#include "hosts/InertCompHolder.h"

class QCCompHolder : public InertCompHolder {
public:
    enum HolderType : qint64 {
        GeneratorType = qint64(GeneratorHolder::QCType::Generator),
        EffectType = qint64(GeneratorHolder::QCType::Effect),
        CompositionModeType = qint64(GeneratorHolder::QCType::CompositionMode),
        TextSourceType = qint64(GeneratorHolder::QCType::TextSource),
        ImageSourceType = qint64(GeneratorHolder::QCType::ImageSource),
        PluginType = qint64(GeneratorHolder::QCType::Plugin),
    };

    // initWithFile:type:sized: — the file may be empty; null after "\t\terr: %s - BAIL" when the
    // size is below 1 or not finite.
    static std::shared_ptr<QCCompHolder> createWithFile(const QString& path, qint64 type, const QSizeF& size);
    QCCompHolder(const QString& path, qint64 type, const QSizeF& size);   // use createWithFile

    // The panel's one sentence: compositions (or, for a text or image source, the styles) cannot
    // run here.
    static QString notice(qint64 type = GeneratorType);

    qint64 holderType() const { return type(); }
    bool hasScene() const { return false; }
    // No composition inputs, so no items of its own.
    bool hasUIBuilder() const { return false; }
    // The special inputs a composition would name: none without one.
    QString compModeForegroundPortName() const { return QString(); }
    QString compModeBackgroundPortName() const { return QString(); }
    QString compModeOpacityPortName() const { return QString(); }
    QString fxInputImagePortName() const { return QString(); }
    QString imgSrcFileInputName() const { return QString(); }
    QString txtSrcFileInputName() const { return QString(); }
};

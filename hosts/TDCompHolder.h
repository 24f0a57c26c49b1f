#pragma once
// The host of one TouchDesigner component, as a plugin, a layer source (also of styled text) or
// an effect. There is no TouchEngine on this platform: a component is never loaded or run, the
// holder has no engine player, no UI items and renders nothing. It keeps what it is given
// (InertCompHolder). A load has nothing to wait for and does not fail, so a post-load block runs
// at once, on the main thread.
// Any thread.
#include "hosts/GeneratorHolder.h"
#include "hosts/InertCompHolder.h"

#include <functional>

class TDCompHolder : public InertCompHolder, public std::enable_shared_from_this<TDCompHolder> {
public:
    enum HolderType : qint64 {
        PluginType = qint64(GeneratorHolder::TDType::Plugin),
        GeneratorType = qint64(GeneratorHolder::TDType::Generator),
        TextSourceType = qint64(GeneratorHolder::TDType::TextSource),
        EffectType = qint64(GeneratorHolder::TDType::Effect),
    };

    // initWithFile:type:sized: — null after "\t\terr: %s - BAIL" for a size below 1.
    static std::shared_ptr<TDCompHolder> createWithFile(const QString& path, qint64 type, const QSizeF& size);
    TDCompHolder(const QString& path, qint64 type, const QSizeF& size);   // use createWithFile

    static QString notice();

    bool loadFailed() const { return false; }
    bool uiBuilderReady() const { return true; }
    void cancelRenderingFrame() {}
    // Runs `block` with the holder on the main thread (at once when called there); nothing once
    // deleted.
    void addPostLoadBlock(std::function<void(TDCompHolder&)> block);
};

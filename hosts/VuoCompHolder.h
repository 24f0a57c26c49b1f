#pragma once
// The host of one Vuo composition, as a layer source (also of styled text), an effect or a
// plugin. There is no Vuo runtime on this platform: a composition is never compiled or run, the
// holder has no UI items and renders nothing. It keeps what it is given (InertCompHolder). A load
// has nothing to wait for, so a post-load block runs at once, on the main thread.
// Any thread.
#include "hosts/GeneratorHolder.h"
#include "hosts/InertCompHolder.h"

#include <functional>

class VuoCompHolder : public InertCompHolder, public std::enable_shared_from_this<VuoCompHolder> {
public:
    enum HolderType : qint64 {
        GeneratorType = qint64(GeneratorHolder::VuoType::Generator),
        EffectType = qint64(GeneratorHolder::VuoType::Effect),
        TextSourceType = qint64(GeneratorHolder::VuoType::TextSource),
        PluginType = qint64(GeneratorHolder::VuoType::Plugin),
    };

    // initWithFile:type:sized: — null after "\t\terr: %s - BAIL" for a size below 1.
    static std::shared_ptr<VuoCompHolder> createWithFile(const QString& path, qint64 type, const QSizeF& size);
    VuoCompHolder(const QString& path, qint64 type, const QSizeF& size);   // use createWithFile

    static QString notice();

    // Every load ends at once: the builder holds all the items it ever will (none).
    bool uiBuilderReady() const { return true; }
    // Runs `block` with the holder on the main thread (at once when called there); nothing once
    // deleted.
    void addPostLoadBlock(std::function<void(VuoCompHolder&)> block);
};

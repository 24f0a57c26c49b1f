#include "shell/TestHooksMixer.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/timing/TwoChannelMixer.h"
#include "render/layers/CompositeeController.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "shell/TestHooksSupport.h"
#include "ui/items/slider/SliderUIObject.h"

// "testHookMixerStatePath" gets (XML property list, when it changed) "layers": {layer name: its
// opacity slider's value} of the top-level layers, "volumes": {layer name: its movie's volume
// slider's value} of those playing a file, and "mixers": per Two Channel Mixer {"name",
// "crossfader", "left" and "right" (the picked layers' names, empty for none)}.
// "testHookMixerListener": a slider item snapshot (receivers, senders) for an item of no panel,
// loaded once the first mixer exists, so that its receivers can follow what the mixer publishes
// and its senders pass it on to an outside peer.

namespace {

const QString kStatePathKey = QStringLiteral("testHookMixerStatePath");
const QString kListenerKey = QStringLiteral("testHookMixerListener");

std::shared_ptr<SliderUIObject>& listener()
{
    static auto* item = new std::shared_ptr<SliderUIObject>();
    return *item;
}

QList<TwoChannelMixer::Ptr> liveMixers()
{
    QList<TwoChannelMixer::Ptr> out;
    const auto list = ProjPlugins::mainInstance();
    if (!list)
        return out;
    for (const auto& p : list->plugins())
        if (auto m = std::dynamic_pointer_cast<TwoChannelMixer>(p); m && !m->deleted())
            out.append(m);
    return out;
}

void loadListenerOnce(bool haveMixer)
{
    if (listener() || !haveMixer)
        return;
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(kListenerKey);
    if (wanted.typeId() != QMetaType::QVariantMap)
        return;
    listener() = SliderUIObject::create();
    QVariantMap snapshot = listener()->createSnapshot();
    const QVariantMap over = wanted.toMap();
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        snapshot.insert(it.key(), it.value());
    listener()->loadSnapshot(snapshot, false);
    PLLog("test hook: mixer listener loaded %lld keys", static_cast<long long>(over.size()));
}

QVariantMap mixerState()
{
    QVariantMap layers;
    QVariantMap volumes;
    if (Canvas* canvas = Canvas::mainCanvas(); canvas && canvas->layerArray())
        for (const auto& node : canvas->layerArray()->lockCreateArrayCopy()) {
            const auto layer = std::dynamic_pointer_cast<Layer>(node);
            const auto comp = layer ? layer->compController() : nullptr;
            const auto alpha = comp ? comp->alphaItem() : nullptr;
            if (alpha)
                layers.insert(layer->layerName(), alpha->doubleValue());
            const auto src = layer ? layer->srcController() : nullptr;
            const auto player = src ? src->filePlayer() : nullptr;
            const auto audio = player ? player->audioController() : nullptr;
            if (const auto volume = audio ? audio->volumeSlider() : nullptr)
                volumes.insert(layer->layerName(), volume->doubleValue());
        }
    QVariantList mixers;
    const auto live = liveMixers();
    for (const auto& m : live) {
        const auto l = m->leftLayer();
        const auto r = m->rightLayer();
        mixers.append(QVariantMap{{QStringLiteral("name"), m->pluginName()},
                                  {QStringLiteral("crossfader"), m->crossfadeValue()},
                                  {QStringLiteral("left"), l ? l->layerName() : QString()},
                                  {QStringLiteral("right"), r ? r->layerName() : QString()}});
    }
    loadListenerOnce(!live.isEmpty());
    return {{QStringLiteral("layers"), layers}, {QStringLiteral("volumes"), volumes}, {QStringLiteral("mixers"), mixers}};
}

} // namespace

void TestHooksMixer::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, QString(), mixerState, [](const QJsonObject&) {});
}

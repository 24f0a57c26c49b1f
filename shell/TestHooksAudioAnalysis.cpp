#include "shell/TestHooksAudioAnalysis.h"

#include "audio/PLAudioChannelSelection.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "shell/TestHooksSupport.h"
#include "ui/items/slider/SliderUIObject.h"

// "testHookAudioAnalysisStatePath" gets (XML property list, when it changed) "plugins": per Audio
// Analysis plugin {"name", "on", "deviceUID", "deviceName", "activeChannel", "inputChannelCount",
// "outputDeviceName", "outputDeviceUID", "playThruChannels" (the selection's menu title, empty
// for automatic), "filters": [{"name", "frequency", "width"}], "handles": the global rectangles
// [x, y, w, h] of the view's filter handles, "view": the view's global rectangle}.
// "testHookAudioAnalysisListeners": a list of slider item snapshots (receivers, senders), each
// loaded into an item of no panel once the first plugin exists, so that its receivers follow
// what the plugin publishes and its senders pass it on to an outside peer.

namespace {

const QString kStatePathKey = QStringLiteral("testHookAudioAnalysisStatePath");
const QString kListenersKey = QStringLiteral("testHookAudioAnalysisListeners");

QList<std::shared_ptr<SliderUIObject>>& listeners()
{
    static auto* items = new QList<std::shared_ptr<SliderUIObject>>();
    return *items;
}

void loadListenersOnce(bool havePlugin)
{
    static bool loaded = false;
    if (loaded || !havePlugin)
        return;
    loaded = true;
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(kListenersKey);
    if (wanted.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant& one : wanted.toList()) {
        if (one.typeId() != QMetaType::QVariantMap)
            continue;
        auto item = SliderUIObject::create();
        QVariantMap snapshot = item->createSnapshot();
        const QVariantMap over = one.toMap();
        for (auto it = over.cbegin(); it != over.cend(); ++it)
            snapshot.insert(it.key(), it.value());
        item->loadSnapshot(snapshot, false);
        listeners().append(item);
    }
    PLLog("test hook: audio analysis listeners loaded %lld", static_cast<long long>(listeners().size()));
}

QVariantList globalRect(const QWidget* w, const QRectF& local)
{
    const QPoint at = w->mapToGlobal(local.topLeft().toPoint());
    return {at.x(), at.y(), int(local.width()), int(local.height())};
}

QVariantMap pluginState(const AudioAnalysisPlugin& p)
{
    const auto& e = p.engine();
    QVariantList filters;
    for (const auto& f : e->filters())
        if (f)
            filters.append(QVariantMap{{QStringLiteral("name"), f->nodeName()},
                                       {QStringLiteral("frequency"), double(f->frequency())},
                                       {QStringLiteral("width"), double(f->width())}});
    QVariantList handles;
    QVariantList view;
    if (AAFFTGLView* v = p.fftView(); v && v->isVisible()) {
        for (int i = 0; i < filters.size(); ++i) {
            const QRectF b = v->handleRectForFilter(i);
            if (b.isEmpty())
                continue;
            const QPointF a = v->widgetPointForBackingPoint(b.topLeft());
            const QPointF c = v->widgetPointForBackingPoint(b.bottomRight());
            handles.append(QVariant(globalRect(v, QRectF(a, c).normalized())));
        }
        view = globalRect(v, QRectF(v->rect()));
    }
    const auto selection = e->playThruChannelSelection();
    return {{QStringLiteral("name"), p.pluginName()},
            {QStringLiteral("on"), e->isOn()},
            {QStringLiteral("deviceUID"), e->deviceUID()},
            {QStringLiteral("deviceName"), e->deviceName()},
            {QStringLiteral("activeChannel"), int(e->activeChannel())},
            {QStringLiteral("inputChannelCount"), int(e->inputChannelCount())},
            {QStringLiteral("outputDeviceName"), e->outputDeviceName()},
            {QStringLiteral("outputDeviceUID"), e->outputDeviceUID()},
            {QStringLiteral("playThruChannels"), selection && !selection->isAutomatic() ? selection->menuTitle() : QString()},
            {QStringLiteral("filters"), filters},
            {QStringLiteral("handles"), handles},
            {QStringLiteral("view"), view}};
}

QVariantMap state()
{
    QVariantList plugins;
    if (const auto list = ProjPlugins::mainInstance())
        for (const auto& p : list->plugins())
            if (auto a = std::dynamic_pointer_cast<AudioAnalysisPlugin>(p); a && !a->deleted() && a->engine())
                plugins.append(pluginState(*a));
    loadListenersOnce(!plugins.isEmpty());
    return {{QStringLiteral("plugins"), plugins}};
}

} // namespace

void TestHooksAudioAnalysis::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, QString(), state, [](const QJsonObject&) {});
}

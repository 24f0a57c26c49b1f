#include "shell/TestHooksDataLooper.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/sequencing/DataLooper.h"
#include "plugins/sequencing/DataLooperTrackEditor.h"
#include "plugins/sequencing/models/DataLooperTrackEditorModel.h"
#include "plugins/sequencing/models/DataLooperEngine.h"
#include "plugins/sequencing/models/DataLooperTrack.h"
#include "plugins/sequencing/models/DataLooperTrackModel.h"
#include "shell/TestHooksSupport.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <deque>

// "testHookDataLooperStatePath" gets (XML property list, when it changed) per Data Looper, in list
// order, under "loopers": "name", "clock" (the clock picker's title), "clockTime" (the address the looper's clock
// receiver follows, "" with none), "shown" (the track the
// editor shows, "" for the list), "warps" (the editor's warp points), "continueRecording" and
// "tracks", each with "name", "mode", "status", "lastTime",
// "duration", "value" (the last value at its node), "receivers" (the Value slider's {"src",
// "enabled"}) and "samples" ([time, value] pairs, at most 4000). The same path with ".history"
// appended gets the first looper's first track as polled every 10 ms, under "history":
// [lastTime, value, mode, seconds of the host's steady clock], the last 600, written every 50 ms.

namespace {

const QString kStatePathKey = QStringLiteral("testHookDataLooperStatePath");

QList<DataLooper::Ptr> liveLoopers()
{
    QList<DataLooper::Ptr> out;
    const auto list = ProjPlugins::mainInstance();
    if (!list)
        return out;
    for (const auto& p : list->plugins())
        if (auto d = std::dynamic_pointer_cast<DataLooper>(p); d && !d->deleted())
            out.append(d);
    return out;
}

double nodeValue(const DataLooperTrackModel& model)
{
    const auto node = model.trackSender();
    const auto value = node ? node->lastReceivedValue() : nullptr;
    return value ? double(value->calculateFloatValue()) : -1.0;
}

std::deque<QVariantList>& history()
{
    static auto* h = new std::deque<QVariantList>;
    return *h;
}

QVariantMap trackState(const DataLooperTrack& track)
{
    const auto& m = track.model();
    QVariantList samples;
    const DataLooperTrackValues vals = m->trackVals().lockCopy();
    for (std::size_t i = 0; i < vals.size() && i < 4000; ++i)
        samples.append(QVariant(QVariantList{vals[i].time, vals[i].value}));
    QVariantList receivers;
    if (const auto slider = track.valueSlider())
        for (const auto& r : slider->receivers())
            if (r)
                receivers.append(QVariantMap{{QStringLiteral("src"), r->srcString()}, {QStringLiteral("enabled"), r->enabled()}});
    return {{QStringLiteral("name"), track.name()},
            {QStringLiteral("mode"), qint64(m->mode())},
            {QStringLiteral("status"), qint64(m->status())},
            {QStringLiteral("lastTime"), m->lastTime()},
            {QStringLiteral("duration"), m->trackValsMaxDuration()},
            {QStringLiteral("value"), nodeValue(*m)},
            {QStringLiteral("receivers"), receivers},
            {QStringLiteral("samples"), samples}};
}

QVariantMap looperState()
{
    QVariantList loopers;
    for (const auto& d : liveLoopers()) {
        QVariantList tracks;
        for (const auto& t : d->engine()->tracksCopy())
            if (t && !t->deleted())
                tracks.append(trackState(*t));
        const auto shown = d->displayedTrack();
        loopers.append(QVariantMap{{QStringLiteral("name"), d->pluginName()},
                                   {QStringLiteral("clock"), d->clockPUB() ? d->clockPUB()->titleOfSelectedItem() : QString()},
                                   {QStringLiteral("clockTime"), d->engine()->clockReceiver() ? d->engine()->clockReceiver()->timeAddress() : QString()},
                                   {QStringLiteral("shown"), shown ? shown->name() : QString()},
                                   {QStringLiteral("continueRecording"), d->engine()->continueRecording()},
                                   {QStringLiteral("warps"), d->trackEditor() ? qint64(d->trackEditor()->editorModel()->warpLineVals().size()) : 0},
                                   {QStringLiteral("tracks"), tracks}});
    }
    return {{QStringLiteral("loopers"), loopers}};
}

void pollHistory()
{
    const auto loopers = liveLoopers();
    const auto tracks = loopers.isEmpty() ? QList<DataLooperEngine::TrackPtr>{} : loopers.first()->engine()->tracksCopy();
    if (tracks.isEmpty() || !tracks.first())
        return;
    const auto& m = tracks.first()->model();
    auto& h = history();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    h.push_back(QVariantList{m->lastTime(), nodeValue(*m), qint64(m->mode()), seconds});
    while (h.size() > 600)
        h.pop_front();
}

} // namespace

void TestHooksDataLooper::applyAtLaunch()
{
    if (UserDefaults::standardUserDefaults().objectForKey(kStatePathKey).toString().isEmpty())
        return;
    const QString path = UserDefaults::standardUserDefaults().objectForKey(kStatePathKey).toString();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [path, polls] {
        pollHistory();
        if (++*polls % 5)
            return;
        QVariantList h;
        for (const auto& entry : history())
            h.append(QVariant(entry));
        writeHookPlist(path + QStringLiteral(".history"), {{QStringLiteral("history"), h}});
    });
    timer->start();
    driveStateAndCommands(kStatePathKey, QString(), looperState, [](const QJsonObject&) {});
}

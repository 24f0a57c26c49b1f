#include "shell/TestHooks.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QVariantMap>

namespace {

const QString kOpacityItemKey = QStringLiteral("testHookTopLayerOpacityItem");

std::shared_ptr<Layer> topLayer()
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return nullptr;
    const auto nodes = canvas->layerArray()->lockCreateArrayCopy();
    return nodes.isEmpty() ? nullptr : std::dynamic_pointer_cast<Layer>(nodes.first());
}

} // namespace

bool TestHooks::enabled()
{
    return qgetenv("MIRX_TEST_HOOKS") == "1";
}

void TestHooks::applyAtLaunch()
{
    if (!enabled())
        return;
    const QVariant wanted = UserDefaults::standardUserDefaults().objectForKey(kOpacityItemKey);
    if (wanted.typeId() != QMetaType::QVariantMap)
        return;
    const auto layer = topLayer();
    const auto comp = layer ? layer->compController() : nullptr;
    const auto item = comp ? comp->alphaItem() : nullptr;
    if (!item) {
        PLLog("err: test hook: no top layer opacity slider for \"%s\"", qPrintable(kOpacityItemKey));
        return;
    }
    QVariantMap snapshot = item->createSnapshot();
    const QVariantMap over = wanted.toMap();
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        snapshot.insert(it.key(), it.value());
    item->loadSnapshot(snapshot, false);
    PLLog("test hook: top layer opacity slider loaded %lld keys", static_cast<long long>(over.size()));
}

#include "shell/TestHooksGroupLayout.h"

#include "app/canvas/Canvas.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerGroupSpriteManager.h"
#include "render/layers/panels/LayerGroupSpriteView.h"
#include "shell/TestHooksSupport.h"

#include <QApplication>

// "testHookGroupLayoutStatePath" gets (XML property list, when it changed):
//   "layers": per top-level layer {"name", "quad" (placed by its quad), "corners" (the vertices of
//   the quad in use, bottom-left, bottom-right, top-right, top-left, each [x, y] in canvas pixels),
//   "selected" (each corner's selection)}; "showHandles" of the canvas's group tab; "outputHover"
//   the output overlay's hover text; "editor" of the first shown layout editor view: "hover" its
//   hover text and "handles" {layer name: [[x, y] global screen point of each corner handle's
//   centre]}, for the pointer to aim at.

namespace {

const QString kStatePathKey = QStringLiteral("testHookGroupLayoutStatePath");

QVariantList pointList(const QPointF& p)
{
    return {p.x(), p.y()};
}

QVariantMap editorState()
{
    QVariantMap out;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* view = dynamic_cast<LayerGroupSpriteView*>(w);
        if (!view || !view->isVisible() || view->deleted())
            continue;
        const auto m = view->spriteManager();
        out.insert(QStringLiteral("hover"), m->mouseoverText());
        QVariantMap handles;
        for (const auto& dict : {m->quadSpriteArrayDict(), m->rectSpriteArrayDict()}) {
            if (!dict)
                continue;
            for (const auto& [name, arr] : dict->lockCreateDictCopy().asKeyValueRange()) {
                QVariantList centres;
                const auto sprites = arr->lockCreateArrayCopy();
                for (qsizetype k = 1; k < sprites.size(); ++k)
                    centres.append(QVariant(pointList(QPointF(view->mapToGlobal(sprites[k]->rect().center().toPoint())))));
                handles.insert(name, centres);
            }
        }
        out.insert(QStringLiteral("handles"), handles);
        break;
    }
    return out;
}

QVariantMap groupLayoutState()
{
    QVariantMap state;
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return state;
    QVariantList layers;
    for (const auto& node : canvas->layerArray()->lockCreateArrayCopy()) {
        const auto layer = std::dynamic_pointer_cast<Layer>(node);
        const auto comp = layer ? layer->compController() : nullptr;
        const auto quad = comp ? (layer->glQuadFlag() ? comp->compQuadQuad() : comp->compQuadRect()) : nullptr;
        if (!quad)
            continue;
        QVariantList corners, selected;
        for (const auto& v : {quad->allocSafelyGetBotLeft(), quad->allocSafelyGetBotRight(), quad->allocSafelyGetTopRight(),
                              quad->allocSafelyGetTopLeft()}) {
            corners.append(QVariant(v ? pointList(v->point()) : QVariantList()));
            selected.append(v && v->inspected());
        }
        layers.append(QVariantMap{{QStringLiteral("name"), layer->layerName()},
                                  {QStringLiteral("quad"), layer->glQuadFlag()},
                                  {QStringLiteral("corners"), corners},
                                  {QStringLiteral("selected"), selected}});
    }
    state.insert(QStringLiteral("layers"), layers);
    if (const auto tab = std::dynamic_pointer_cast<LayerGroupController>(canvas->groupController())) {
        state.insert(QStringLiteral("showHandles"), tab->showHandles());
        if (const auto m = tab->canvasSpriteManager())
            state.insert(QStringLiteral("outputHover"), m->mouseoverText());
    }
    state.insert(QStringLiteral("editor"), editorState());
    return state;
}

} // namespace

void TestHooksGroupLayout::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, QString(), groupLayoutState, [](const QJsonObject&) {});
}

#include "analysis/plugins/PreviewViewInsp.h"

#include "analysis/PreviewView.h"
#include "analysis/plugins/PreviewPlugin.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace {

std::mutex& inspectorLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<PreviewViewInspector>& inspectorSlot()
{
    static std::shared_ptr<PreviewViewInspector> slot;
    return slot;
}

struct ToggleRow {
    const char* title;
    const char* name;
};

const ToggleRow kRows[PreviewViewInspector::ToggleCount] = {
    {"Show Size & FPS", "fpsToggle"},
    {"Show Alpha", "alphaToggle"},
    {"Send Jog Messages", "jogToggle"},
    {"Send Mouse to QC Sources", "qcSrcMouseToggle"},
    {"Send Mouse to QC Effects", "qcFXMouseToggle"},
    {"Send Mouse to ISF Sources", "isfSrcMouseToggle"},
    {"Send Mouse to ISF Effects", "isfFXMouseToggle"},
    {"Select Layer Tab on Click", "selectTabToggle"},
    {"Show Audio Levels", "audioLevelsToggle"},
    {"Preview Audio With Volume Applied", "audioVolumeToggle"},
};

} // namespace

PreviewViewInspector::PreviewViewInspector() : InspectorObject(QString::fromLatin1(kInspectorName))
{
    setWorkspaceInspector(true);
}

PreviewViewInspector::~PreviewViewInspector()
{
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();
}

void PreviewViewInspector::classSetUp()
{
    std::shared_ptr<PreviewViewInspector> made;
    {
        std::lock_guard g(inspectorLock());
        if (inspectorSlot())
            return;
        made = inspectorSlot() = std::make_shared<PreviewViewInspector>();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
}

std::shared_ptr<PreviewViewInspector> PreviewViewInspector::sharedInspector()
{
    std::lock_guard g(inspectorLock());
    return inspectorSlot();
}

void PreviewViewInspector::awakeFromNib()
{
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    for (int i = 0; i < ToggleCount; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kRows[i].title), view);
        box->setObjectName(QString::fromLatin1(kRows[i].name));
        QObject::connect(box, &QCheckBox::clicked, box, [this, i] { toggleUsed(Toggle(i)); });
        column->addWidget(box);
        toggles_[i] = box;
    }
    resizeButton_ = new QPushButton(QStringLiteral("Resize Window to Frame Aspect"), view);
    resizeButton_->setObjectName(QStringLiteral("resizeWindowAspectButton"));
    QObject::connect(resizeButton_, &QPushButton::clicked, resizeButton_, [this] { resizeWindowAspectRatioButtonUsed(); });
    column->addWidget(resizeButton_);
    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(view);
    loadTemplateView_->setClassName(QString::fromLatin1(PreviewPlugin::kClassName));
    column->addWidget(loadTemplateView_);
    view->adjustSize();
    setObjectView(view);
}

QCheckBox* PreviewViewInspector::toggle(Toggle which) const
{
    return which >= 0 && which < ToggleCount ? toggles_[which].data() : nullptr;
}

std::shared_ptr<PreviewPlugin> PreviewViewInspector::inspectedPreview() const
{
    return deleted() ? nullptr : std::dynamic_pointer_cast<PreviewPlugin>(firstInspectedObject());
}

bool PreviewViewInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto p = inspectedPreview();
    PreviewView* v = p ? p->previewView() : nullptr;
    if (!p || !v)
        return changed;
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(p->pluginName()));
    const bool values[ToggleCount] = {v->showFPS(),          v->showAlpha(),          v->sendJogMsgs(),
                                      v->sendQCSrcMouseMsgs(), v->sendQCFXMouseMsgs(), v->sendISFSrcMouseMsgs(),
                                      v->sendISFFXMouseMsgs(), v->selectLayerTab(),     p->showAudioLevels(),
                                      p->audioWithVolume()};
    for (int i = 0; i < ToggleCount; ++i)
        if (toggles_[i])
            toggles_[i]->setChecked(values[i]);
    if (toggles_[AudioVolume])
        toggles_[AudioVolume]->setEnabled(p->audioVolumeOptionApplies());
    return changed;
}

void PreviewViewInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
}

void PreviewViewInspector::toggleUsed(Toggle which)
{
    const auto p = inspectedPreview();
    PreviewView* v = p ? p->previewView() : nullptr;
    QCheckBox* box = toggle(which);
    if (!p || !v || !box)
        return;
    const bool on = box->checkState() == Qt::Checked;
    switch (which) {
    case FPS: v->setShowFPS(on); break;
    case Alpha: v->setShowAlpha(on); break;
    case Jog: v->setSendJogMsgs(on); break;
    case QCSrcMouse: v->setSendQCSrcMouseMsgs(on); break;
    case QCFXMouse: v->setSendQCFXMouseMsgs(on); break;
    case ISFSrcMouse: v->setSendISFSrcMouseMsgs(on); break;
    case ISFFXMouse: v->setSendISFFXMouseMsgs(on); break;
    case SelectTab: v->setSelectLayerTab(on); break;
    case AudioLevels: p->setShowAudioLevels(on); break;
    case AudioVolume: p->setAudioWithVolume(on); break;
    default: break;
    }
}

QRectF PreviewViewInspector::aspectWindowFrame(const QRectF& window, const QSizeF& viewSize, const QSizeF& frameSize)
{
    if (!(frameSize.width() >= 1) || !(frameSize.height() >= 1) || !(viewSize.width() > 0))
        return window;
    const double d = viewSize.height() - (frameSize.height() / frameSize.width()) * viewSize.width();
    if (!std::isfinite(d))
        return window;
    // Qt's y runs down: keeping the top edge means only the height changes.
    return QRectF(window.x(), window.y(), window.width(), std::round(window.height() - d));
}

void PreviewViewInspector::resizeWindowAspectRatioButtonUsed()
{
    const auto p = inspectedPreview();
    PreviewView* v = p ? p->previewView() : nullptr;
    DragTabWindow* window = p ? p->dragTabWindow() : nullptr;
    if (!v || !window)
        return;
    const QRectF now = window->geometry();
    const QRectF next = aspectWindowFrame(now, v->size(), v->lastBufferSize());
    if (next != now) {
        window->setGeometry(next.toRect());
        window->update();
    }
}

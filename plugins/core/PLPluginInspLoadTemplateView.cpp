/*
 * Fills a pop-up button with the template menu of one plugin class and applies the chosen template
 * to the first plugin the shared inspector holds. A new class name rebuilds the menu at once and a
 * templates-changed notification rebuilds it through a throttle; both go through populatePUB. A
 * choice comes back through the button's action to templatePUBUsed, which reads a URL from the
 * selected item. Callbacks that may run later hold a QPointer, so they do nothing once the view is
 * gone.
 */
#include "plugins/core/PLPluginInspLoadTemplateView.h"

#include "platform/basics/GCDThrottle.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/PLPluginInsp.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "project/templates/PluginTemplateManager.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QVBoxLayout>

namespace {

// The inspector framework's template-item action: the pop-up's own action does the work.
void pluginTemplateItemUsed(const std::shared_ptr<MirxObject>&, const PLMenuSender&)
{
    PLLog("%s", "pluginTemplateItemUsed");
}

} // namespace

PLPluginInspectorLoadTemplateView::PLPluginInspectorLoadTemplateView(QWidget* parent) : QWidget(parent)
{
    generalInit();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new PLPopUpButton(this);
    layout->addWidget(button);
    setTemplatePUB(button);
}

PLPluginInspectorLoadTemplateView::~PLPluginInspectorLoadTemplateView() = default;

void PLPluginInspectorLoadTemplateView::generalInit()
{
    QPointer<PLPluginInspectorLoadTemplateView> self(this);
    // The raw address serves only as the throttle's key and is never dereferenced; the QPointer
    // decides whether the view is still there when the delayed call runs.
    templatesObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QLatin1String(PluginTemplateManager::kPluginTemplatesChangedNotificationName), nullptr,
        [self, key = static_cast<const void*>(this)](const PLNotification&) {
            GCDThrottle::throttle(0.1, key, 0, GCDThrottle::Queue::Main, [self] {
                if (self)
                    self->populatePUB();
            });
        }));
}

void PLPluginInspectorLoadTemplateView::setTemplatePUB(PLPopUpButton* button)
{
    // Null is accepted and leaves the view without a pop-up. A new button is not filled here; that
    // waits for the next populatePUB.
    templatePUB_ = button;
    if (!button)
        return;
    button->setPreventClickInspect(true);
    QPointer<PLPluginInspectorLoadTemplateView> self(this);
    button->setAction([self](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([self] {
            if (self)
                self->templatePUBUsed();
        }, true);
    });
}

void PLPluginInspectorLoadTemplateView::setClassName(const QString& className)
{
    // Null and empty differ here: a name after none always rebuilds.
    if (className.isNull() == className_.isNull() && className == className_)
        return;
    className_ = className;
    populatePUB();
}

void PLPluginInspectorLoadTemplateView::populatePUB()
{
    if (!isMainThread()) {
        QPointer<PLPluginInspectorLoadTemplateView> self(this);
        runOnMain([self] {
            if (self)
                self->populatePUB();
        });
        return;
    }
    // Counted before the checks below, so a call that stops for want of a button or a known class
    // counts too. A call from another thread counts once, when its queued run reaches main.
    ++populateCount_;
    if (!templatePUB_ || !SafePluginClassFromPluginClassName(className_))
        return;
    const auto inspector = PLPlugin::sharedInspector();
    if (!inspector)
        return;
    const auto menu =
        PluginTemplateManager::global()->menuRepForAllTemplatesWithClassName(className_, inspector, pluginTemplateItemUsed);
    templatePUB_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    templatePUB_->selectItem(nullptr, false);
}

void PLPluginInspectorLoadTemplateView::templatePUBUsed()
{
    if (!templatePUB_)
        return;
    const auto item = templatePUB_->selectedItem();
    const QVariant object = item ? item->representedObject() : QVariant();
    // With no item selected the variant is invalid and fails this test, as does an item that
    // carries something other than a URL.
    if (object.typeId() == QMetaType::QUrl && SafePluginClassFromPluginClassName(className_)) {
        const auto inspected = PLPlugin::sharedInspector()->inspectedObjects();
        if (!inspected.isEmpty())
            if (const auto plugin = std::dynamic_pointer_cast<PLPlugin>(inspected.first()))
                plugin->loadStateFromTemplateURL(object.toUrl());
    }
    templatePUB_->selectItem(nullptr, false);
}

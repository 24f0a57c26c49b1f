/*
 * Replaces a view's contents with the items of one page, made one by one under their stored names,
 * and then has the view arrange itself. The making runs on the calling thread, the arranging on
 * the application's thread.
 */
#include "plugins/control-surface/models/TouchOSCPageBuild.h"

#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "plugins/control-surface/models/TouchOSCParser.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

using namespace TouchOSCLayout;

void loadTouchOSCImportLayoutPage(ControlSurfaceView& view, const QVariantMap& page, const TouchOSCImportOptions& options)
{
    view.clearInterface();
    // The cap of four turns ends the loop even if the rotation never reads 0.
    for (int i = 0; i < 4 && view.gridRotate() != 0; ++i)
        view.advanceGridRotate();
    const QVariantList items = page.value(kPageItems).toList();
    for (const QVariant& v : items) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap item = v.toMap();
        const auto name = PLSnapshotValue::string(item.value(kItemName));
        if (!name || name->isEmpty() || !item.contains(kItemType))
            continue;
        const TouchOSCItemBuild build = touchOSCItemBuild(item, options);
        // An empty class tag means there is nothing to make for this entry.
        if (build.classTag.isEmpty())
            continue;
        const auto made_ = view.createItemWithClassTag(build.classTag, *name);
        if (!made_)
            continue;
        made_->loadSnapshot(build.snapshot);
    }
    // Held weakly because a queued call may run after the view is gone.
    auto place = [w = std::weak_ptr<UIBuilder>(view.shared_from_this())] {
        const auto v = w.lock();
        if (!v)
            return;
        v->autoPositionInterface();
        if (!v->gridMode())
            v->setGridMode(true);
    };
    // With no application object there is no event loop to queue on, so the step runs directly.
    if (!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread())
        place();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), place, Qt::QueuedConnection);
}

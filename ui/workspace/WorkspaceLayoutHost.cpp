/*
 * Gathers the windows and screens that layout matching works on, and makes further drag-tab
 * windows from snapshots. Results are rebuilt from the content-view registry and Qt on each call,
 * so a caller sees the state of that moment.
 */
#include "ui/workspace/WorkspaceLayoutHost.h"

#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/windows/ModularWindow.h"
#include "ui/workspace/windows/ModularWindowContentView.h"

#include <QGuiApplication>
#include <QScreen>

WorkspaceLayoutHost& WorkspaceLayoutHost::shared()
{
    static WorkspaceLayoutHost host;
    return host;
}

WindowLayoutScreens WorkspaceLayoutHost::currentScreens()
{
    WindowLayoutScreens s;
    s.mainFrame = ModularWindowContentView::mainScreenFrame();
    s.viableFrame = ModularWindowContentView::viableMainScreenFrame();
    // Without a QGuiApplication there are no screens to ask for, and the main frame then stands in
    // as the one screen.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (QScreen* screen : QGuiApplication::screens())
            s.frames.append(QRectF(screen->geometry()));
    if (s.frames.isEmpty() && !s.mainFrame.isEmpty())
        s.frames.append(s.mainFrame);
    return s;
}

QList<WindowLayoutWindow*> WorkspaceLayoutHost::liveWindows() const
{
    QList<WindowLayoutWindow*> out;
    for (ModularWindowContentView* view : ModularWindowContentView::registeredViews()) {
        ModularWindow* window = view ? view->modWindow() : nullptr;
        // A window counts only while it still names this view as its content, which drops stale
        // registry entries.
        if (!window || window->deleted() || window->contentView() != view)
            continue;
        if (auto* d = dynamic_cast<DragTabWindow*>(window); d && d->closing())
            continue;
        if (auto* w = dynamic_cast<WindowLayoutWindow*>(window); w && !out.contains(w))
            out.append(w);
    }
    return out;
}

WindowLayoutWindow* WorkspaceLayoutHost::createWindowWithSnapshot(const QVariantMap& snapshot)
{
    DragTabWindow* w = DragTabWindow::createWithSnapshot(snapshot);
    if (!w)
        return nullptr;
    // Has to be set before show(), since Qt reads it while showing the window.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    w->raise();
    return w;
}

/*
 * Polls the live control surfaces every 200 ms until one holds an expression with the wanted key,
 * then opens that expression in the inspector and ends the polling. Surfaces are searched in list
 * order, so with a duplicate key the first match wins.
 */
#include "shell/TestHooksCSInsp.h"

#include "plugins/control-surface/CSExprInsp.h"
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/TestHooks.h"

#include <QCoreApplication>
#include <QTimer>

void TestHooksCSInsp::applyAtLaunch()
{
    if (!TestHooks::enabled())
        return;
    const QString key = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("testHookInspectCSExpression"));
    if (key.isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, key] {
        for (const auto& surface : ControlSurface::allSurfaces()) {
            const auto graph = surface->expressionGraph();
            if (!graph)
                continue;
            for (const auto& e : graph->exprArray()) {
                if (e->key() != key)
                    continue;
                // Stopped first so no further tick can inspect again. Deletion is deferred because
                // this lambda belongs to the timer's connection, and its captured key is still
                // read by the log line below.
                timer->stop();
                timer->deleteLater();
                CSExpressionInspector::inspectExpression(e);
                PLLog("test hook: expression \"%s\" of \"%s\" inspected", qPrintable(key), qPrintable(surface->pluginName()));
                return;
            }
        }
    });
    timer->start(200);
}

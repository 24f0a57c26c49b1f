#pragma once
// What the test-only hooks (TestHooks.h, TestHooksProject.h) share: the loop that runs the suite's
// JSON-line commands and writes the state it reads back. Main thread only.
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include "plugins/core/ProjPlugins.h"

#include <QList>

#include <functional>
#include <memory>

// Every 0.2 s: runs each new line the suite appended to the commands file (in order), then writes
// the state to the state file (XML property list, temporary file and rename) when it changed.
// Nothing when the defaults give neither path. A command that spins an event loop of its own does
// not see its own tick again: ticks that come meanwhile are skipped.
void driveStateAndCommands(const QString& statePathKey, const QString& commandsPathKey,
                           std::function<QVariantMap()> state, std::function<void(const QJsonObject&)> run);

// Writes the property list to path through a temporary file; answers whether it was written.
bool writeHookPlist(const QString& path, const QVariantMap& plist);

// The last value at each node under "/<name>" (four levels deep), by full address: a number, a
// string, or "none" for a node that has received nothing.
QVariantMap lastValuesUnderAddress(const QString& name);

// The plugin list's live plugins of one kind, in list order.
template <class Kind>
QList<std::shared_ptr<Kind>> livePluginsOfKind()
{
    QList<std::shared_ptr<Kind>> out;
    if (const auto list = ProjPlugins::mainInstance())
        for (const auto& p : list->plugins())
            if (auto k = std::dynamic_pointer_cast<Kind>(p); k && !k->deleted())
                out.append(k);
    return out;
}

#pragma once
// What the test-only hooks (TestHooks.h, TestHooksProject.h) share: the loop that runs the suite's
// JSON-line commands and writes the state it reads back. Main thread only.
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// Every 0.2 s: runs each new line the suite appended to the commands file (in order), then writes
// the state to the state file (XML property list, temporary file and rename) when it changed.
// Nothing when the defaults give neither path. A command that spins an event loop of its own does
// not see its own tick again: ticks that come meanwhile are skipped.
void driveStateAndCommands(const QString& statePathKey, const QString& commandsPathKey,
                           std::function<QVariantMap()> state, std::function<void(const QJsonObject&)> run);

// Writes the property list to path through a temporary file; answers whether it was written.
bool writeHookPlist(const QString& path, const QVariantMap& plist);

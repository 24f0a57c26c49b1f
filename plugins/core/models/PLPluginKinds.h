#pragma once
// The plugin kind table and the allow-lists through which class names read from stored data
// (a plugin snapshot's "kind", value-effect and video-effect entries, the receiver classes of a
// data-source drag) become classes. Nothing here finds a class by a general name look-up: each
// function accepts only the names of its fixed list.
//
// Threads: any. The tables are constant; the factory registry is filled at launch (each kind's
// classSetUp) and read under a short lock.
#include "control/routing/NumFXClasses.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PLPlugin;

struct PLPluginKind {
    QString className;     // stored as "kind"
    QString displayName;   // titles the creation menu
    QString assetName;     // names the kind's template folder
};

// The 28 creatable kinds, in table order.
const QList<PLPluginKind>& PLPluginKinds();

using PLPluginFactory = std::function<std::shared_ptr<PLPlugin>()>;
// Refuses (logs, registers nothing) a class name outside the table or an empty factory.
void PLRegisterPluginFactory(const QString& className, PLPluginFactory factory);
// Tests only: forgets every registered factory.
void PLClearPluginFactoriesForTests();

// The factory of a class name of the table; empty for any other name (logged) and for a kind
// whose class is not registered in this build.
PLPluginFactory SafePluginClassFromPluginClassName(const QString& className);

// Kind-table conversions: exact, case-sensitive; a null argument gives a null string, an
// unknown one logs and gives a null string.
QString PluginClassNameFromHumanReadablePluginName(const QString& displayName);
QString HumanReadablePluginNameFromPluginClassName(const QString& className);
QString PluginAssetNameFromPluginClassName(const QString& className);
QString PluginClassNameFromPluginAssetName(const QString& assetName);
const QStringList& PluginClassNameArray();
const QStringList& PluginHumanReadableNameArray();
const QStringList& PluginAssetNameArray();

// Receiver classes of a data-source drag: the receiver class name to make for the five listed
// names, "PLNodeReceiver" for any other, null for a null name.
QString SafeNodeReceiverClassFromString(const QString& name);

// Value effects: SafeNumFXClassFromString (control/routing/NumFXClasses.h) is the allow-list.

// Custom video effects: the class name itself for the three listed names; any other name is
// logged and answers null.
QString SafeCustomVidFXClassFromString(const QString& name);

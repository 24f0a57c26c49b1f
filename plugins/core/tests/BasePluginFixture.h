#pragma once
// A plugin kind for the tests of the plugin base: an LFO-kind plugin (or any kind of the table)
// with a label as its view and one content key, "value", restored when content is restored.
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QLabel>

class FixturePlugin : public PLPlugin {
public:
    explicit FixturePlugin(const QString& kind = QStringLiteral("LFOPlugin"), const QString& base = QStringLiteral("LFO"))
        : kind_(kind)
    {
        setContentView(new QLabel(base));
        setMinViewSize(QSizeF(100, 40));
        setBasePluginName(base);
        setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    }
    QString pluginClassName() const override { return kind_; }

    QVariantMap createSnapshot() override
    {
        QVariantMap s = PLPlugin::createSnapshot();
        if (!s.isEmpty())
            s.insert(QStringLiteral("value"), value);
        return s;
    }
    void loadSnapshot(const QVariantMap& snapshot) override
    {
        PLPlugin::loadSnapshot(snapshot);
        if (!deleted() && restoreContent() && snapshot.contains(QStringLiteral("value")))
            value = snapshot.value(QStringLiteral("value")).toInt();
    }

    int value = 0;

private:
    QString kind_;
};

// A fresh plugin list with the fixture kinds registered and its own undo history.
class BasePluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();   // the controls make their items through it
        ProjPlugins::_resetForTests();
        PLClearPluginFactoriesForTests();
        PLRegisterPluginFactory("LFOPlugin", [] { return std::make_shared<FixturePlugin>(); });
        PLRegisterPluginFactory("ClockPlugin", [] { return std::make_shared<FixturePlugin>("ClockPlugin", "Clock"); });
        list = ProjPlugins::makeMainInstance();
        list->setUndoManagerForTests(&undo);
        PLPlugin::classSetUp();
    }
    void TearDown() override
    {
        PLPlugin::uninspectAll();
        list->setUndoManagerForTests(nullptr);
        ProjPlugins::_resetForTests();
        PLClearPluginFactoriesForTests();
    }
    std::shared_ptr<FixturePlugin> make(const char* kind = "LFOPlugin")
    {
        return std::static_pointer_cast<FixturePlugin>(list->createPluginOfClassName(kind));
    }

    PLUndoManager undo;
    std::shared_ptr<ProjPlugins> list;
};

#pragma once
// A gl test fixture for one plugin kind of this folder: the kind set up once, instances made by
// its factory under a given name, and all of them torn down after each test.
#include "control/routing/NumFXChainManager.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/items/UIItemsSetUp.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

template <class Plugin>
class SequencingPluginFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        Plugin::classSetUp();
    }
    void TearDown() override
    {
        for (const auto& p : made_)
            p->prepareToBeDeleted();
        made_.clear();
    }
    // The kind registered as className, named name; null (and a failure) when it is missing.
    typename Plugin::Ptr makeKind(const QString& className, const QString& name)
    {
        const auto factory = SafePluginClassFromPluginClassName(className);
        auto p = factory ? std::dynamic_pointer_cast<Plugin>(factory()) : nullptr;
        EXPECT_TRUE(p);
        if (!p)
            return nullptr;
        p->setPluginName(name);
        made_.append(p);
        return p;
    }
    QList<typename Plugin::Ptr> made_;
};

#pragma once
// The fixture of the surface GUI tests: the classes set up once, a recording OSCQuery server and
// a private OSCQuery space for the panels, and the process's plugin list, emptied after each case.
#include "plugins/control-surface/ControlSurface.h"

#include "plugins/control-surface/models/tests/CSFakeItems.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

class CSSurfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        ControlSurface::classSetUp();
    }
    void SetUp() override
    {
        ControlSurfaceView::setOSCQueryServer(&server);
        ControlSurfaceView::setOSCQuerySpace(space);
        list = ProjPlugins::makeMainInstance();
        ASSERT_TRUE(list);
    }
    void TearDown() override
    {
        list->deleteAllPlugins();
        ProjPlugins::_resetForTests();
        ControlSurfaceView::setOSCQueryServer(nullptr);
        ControlSurfaceView::setOSCQuerySpace(nullptr);
    }
    // As the Plugins plus menu makes one.
    ControlSurface::Ptr makeSurface()
    {
        auto s = std::dynamic_pointer_cast<ControlSurface>(list->createPluginOfClassName("ControlSurface"));
        EXPECT_TRUE(s);
        return s;
    }

    RecordingServer server;
    std::shared_ptr<OSCAddressSpace> space = OSCAddressSpace::createWithName();
    std::shared_ptr<ProjPlugins> list;
};

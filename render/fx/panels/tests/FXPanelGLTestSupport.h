#pragma once
// The effect panels' GL tests: the effects' fixtures with the workspace and the effect panels set
// up as well.
#include "render/fx/panels/VidFXPanelsSetUp.h"
#include "render/fx/tests/FXGLTestSupport.h"
#include "ui/workspace/DragTabViewController.h"

template <class Fixture> class FXPanelsFixture : public Fixture {
protected:
    static void SetUpTestSuite()
    {
        Fixture::SetUpTestSuite();
        DragTabViewController::classSetUp();
    }
    void SetUp() override
    {
        Fixture::SetUp();
        VidFXPanelsSetUp::initialize();
    }
};

using FXPanelGLTest = FXPanelsFixture<FXGLTest>;
using FXPanelGLDirTest = FXPanelsFixture<FXGLDirTest>;
using FXPanelGLISFTest = FXPanelsFixture<FXGLISFTest>;

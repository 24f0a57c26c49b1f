#pragma once
// The class set-up of the effect panels, run by the shell after VidFXSetUp::initialize: the chain
// views answer the effect chain's seams (VidFXSeams), the kinds with panels of their own get their
// content views, the one chain inspector is made and registered, and the layer effect tabs get
// their asset pop-ups filled from the library with search (LayerFXSeams::attachAssetPopUp). Main
// thread; any number of times (each call sets the seams again).
class VidFXPanelsSetUp {
public:
    static void initialize();

    VidFXPanelsSetUp() = delete;
};

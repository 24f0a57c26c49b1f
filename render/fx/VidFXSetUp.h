#pragma once
// The class set-up of the video effects, run once by the shell before the first layer is made:
// the effect kinds register with the chain manager and their entries with the effect library,
// and the layer effect tabs get their chains (LayerSeams), the effects of a chosen asset and the
// saving of chains as library entries (LayerFXSeams). The panels, the chain inspector and the
// asset pop-ups are set up above this folder (VidFXPanelsSetUp). The first call also loads
// the library. Main thread; any number of times (each call sets the seams again).
class VidFXSetUp {
public:
    static void initialize();
    static bool initialized();

    VidFXSetUp() = delete;
};

#pragma once
// The class set-up of the video effects, run once by the shell before the first layer is made:
// the effect kinds register with the chain manager and their entries with the effect library,
// the one chain inspector is made and registered, and the layer effect tabs get their chains
// (LayerSeams), their asset pop-ups filled from the library with search, the effects of a chosen
// asset and the saving of chains as library entries (LayerFXSeams). The first call also loads
// the library. Main thread; any number of times (each call sets the seams again).
class VidFXSetUp {
public:
    static void initialize();
    static bool initialized();

    VidFXSetUp() = delete;
};

#pragma once
// The class set-up of the video effects, run once by the shell before the first layer is made:
// layers' effect tabs get video-effect chains from the shared manager (LayerSeams), and the
// tab's asset pop-up turns library entries into effects (LayerFXSeams). Main thread; any number
// of times (each call sets the seams again).
class VidFXSetUp {
public:
    static void initialize();
    static bool initialized();

    VidFXSetUp() = delete;
};

// Version symbols of the kit, as the other shared libraries export theirs. The extern "C"
// declarations give the constants external linkage.
extern "C" __attribute__((visibility("default"))) const double PLTDKitVersionNumber = 6.0;
extern "C" __attribute__((visibility("default"))) const unsigned char PLTDKitVersionString[] = "6.0.0";

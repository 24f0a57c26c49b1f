// Version symbols of the kit, as the other shared libraries export theirs.
extern "C" {
__attribute__((visibility("default"))) double PLTDKitVersionNumber = 6.0;
__attribute__((visibility("default"))) const unsigned char PLTDKitVersionString[] = "6.0.0";
}

#pragma once
// The class set-up of the UI items: sets the seams through which the controls make their own items
// and the value-effect tick reaches the live sliders, and reads the slider settings from the user
// defaults. The kinds' inspectors are registered by ui/items/views (UIItemViewsSetUp::setUp). Call
// once at start-up, on main, before the first control is made; calling again is harmless (the
// seams are set again).
namespace UIItemsSetUp {
void classSetUp();
// The global smoothing and soft-takeover settings from the user defaults; an absent key leaves
// the built-in default. classSetUp runs it.
void readSliderDefaults();
}

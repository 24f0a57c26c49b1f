#pragma once
// The class set-up of the UI items: makes the class-wide inspectors (registered with the
// inspector chain manager) and sets the seams through which the controls make their own items.
// Call once at start-up, on main, before the first control is made; calling again is harmless
// (the seams are set again, the inspectors are made only once).
namespace UIItemsSetUp {
void classSetUp();
}

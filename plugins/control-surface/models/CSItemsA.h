#pragma once
// Registers the slider, button (and its "Momentary" variant), pop-up button and pop-up element
// kinds in CSItemFactory under "Slider", "Button", "PopUpButton" and "PopUpElement". Their set-up
// after the key: the slider's name, the button's type and titles, the pop-up's editable entries
// and the element's title. Main thread, at start-up (ControlSurface::classSetUp) or in a test.
void registerCSItemsA();

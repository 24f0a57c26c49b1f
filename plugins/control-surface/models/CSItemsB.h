#pragma once
// Registers the colour ("ColorElementHSV", 120 high), text ("StringElement", 37) and 2-D position
// ("PositionElement", 50), multi-button ("MultiButtonElement", 54) and multi-slider
// ("MultiSliderElement", 54) item kinds with CSItemFactory. Their set-up gives the new item its key
// as title; each kind is its own element delegate and reports its changes to its owner.
// Main thread, at start-up (or a test's set-up); registering again replaces the kinds.
void registerCSItemsB();

#pragma once
// The class set-up of the layer panels, run once by the shell at launch after LayersSetUp::initialize:
// the inspectors of the layer tabs register with the inspector chain, and the layers' seams that
// ask for a panel are set. Main thread; later calls do nothing.
void setUpLayerPanels();

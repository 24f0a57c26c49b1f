#pragma once
// The views of the remote items that are builder elements: the remote colour, text and position
// items show as the plain colour, text and position elements do, the remote multi-button and
// multi-slider items as the multi elements do. Registered once at start-up with the element view
// registry (which finds a view by the box's exact class). Main thread.

void registerOSCQElementViews();

#pragma once
// Whether a fullscreen output would hide a modal alert on the main screen. Asked before alerts
// and notices throughout the application. The answer comes from the check the output displays
// install here; without one nothing covers the main screen.
// Any thread; the check itself must be safe on the calling thread.
#include <functional>

using PLFullscreenModalCheck = std::function<bool()>;

// Installs the check (nullptr: nothing covers the main screen); answers the previous one.
PLFullscreenModalCheck PLSetWillFullscreenHideAModalCheck(PLFullscreenModalCheck check);
bool PLWillFullscreenHideAModal();

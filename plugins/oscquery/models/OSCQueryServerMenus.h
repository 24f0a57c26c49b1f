#pragma once
// The server menus of the remote-server registry (M5OSCQueryManager), built here because menus
// live above the input layer: one item per listed server, in list order, carrying its full name
// as represented object. The client's settings panel and the browser window build their server
// pop-ups from them. Any thread.
#include "control/input/M5OSCQueryManager.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <memory>

namespace OSCQueryServerMenus {

// Titled "ASDF", automatic enabling off, items titled with each server's name.
std::shared_ptr<PLMenuRep> createMenuRepOfServers(const M5OSCQueryManager& registry);
// The same with the full names as titles; none when no server is listed.
std::shared_ptr<PLMenuRep> createMenuRepOfServersFullNames(const M5OSCQueryManager& registry);

} // namespace OSCQueryServerMenus

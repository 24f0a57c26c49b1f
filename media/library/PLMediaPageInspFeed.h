#pragma once
// Showing media pages in the media page inspector, found through the inspection seams by name;
// inspecting one first lets go of whatever media nodes were inspected. Nothing when the
// application has no such inspector.
//
// Threads: main.
#include "media/library/PLFile.h"

class PLMediaPageInspFeed {
public:
    static void inspectThisObject(const PLFilePtr& page);
    static void inspectThisObjectToo(const PLFilePtr& page);
    static void uninspectThisObject(const PLFilePtr& page);
    static void uninspectAll();
};

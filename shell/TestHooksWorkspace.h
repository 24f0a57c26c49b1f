#pragma once
// Test-only read-back of the workspace and inspector windows for the end-to-end suite, through the
// user default "testHookWorkspaceStatePath": a file (XML property list) written when it changed,
// with the windows' frames and whether they show, the workspace tab strip (titles, screen
// rectangles, selection), the rows the shown tab's lists show, the workspace menu bar's width
// against the width it needs and its menus' screen rectangles, and the panels of the floating inspector chain. Nothing unless
// MIRX_TEST_HOOKS=1. Main thread.
namespace TestHooksWorkspace {
void applyAtLaunch();
}

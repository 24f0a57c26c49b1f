#pragma once
// The three sizes of the small system controls and cells: their box sizes, fonts and metrics
// follow it.
enum class PLControlSize { Regular = 0, Small = 1, Mini = 2 };

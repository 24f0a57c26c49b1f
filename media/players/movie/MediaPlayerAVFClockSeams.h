#pragma once
// The clock plugins as the movie player quantizes to them: declared with the other time-source
// seams below the players, where the time-source picker reaches them too.
#include "control/routing/TimeSourceSeams.h"

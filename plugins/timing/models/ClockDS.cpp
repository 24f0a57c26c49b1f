#include "plugins/timing/models/ClockDS.h"

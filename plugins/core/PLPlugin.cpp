#include "plugins/core/PLPlugin.h"

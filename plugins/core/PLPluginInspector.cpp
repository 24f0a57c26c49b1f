#include "plugins/core/PLPluginInspector.h"

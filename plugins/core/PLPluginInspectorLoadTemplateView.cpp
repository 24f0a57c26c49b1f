#include "plugins/core/PLPluginInspectorLoadTemplateView.h"

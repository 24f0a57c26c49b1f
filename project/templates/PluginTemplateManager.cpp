#include "project/templates/PluginTemplateManager.h"

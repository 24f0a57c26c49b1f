#include "project/templates/TemplateObject.h"

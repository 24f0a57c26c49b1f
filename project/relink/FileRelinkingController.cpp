#include "project/relink/FileRelinkingController.h"

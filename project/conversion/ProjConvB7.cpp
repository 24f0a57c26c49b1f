#include "project/conversion/ProjConvB7.h"

#include "project/relink/FileRelinkingOutlineViewController.h"

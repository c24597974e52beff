#include "data/NumberText.h"

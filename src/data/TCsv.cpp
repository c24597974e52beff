#include "data/TCsv.h"

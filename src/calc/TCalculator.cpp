#include "calc/TCalculator.h"

#include "calc/TPearsonCalculator.h"

#include "calc/TEuclideanCalculator.h"

#include "data/BuildDataSet.h"

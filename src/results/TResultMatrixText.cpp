#include "results/TResultMatrixText.h"

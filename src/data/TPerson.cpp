#include "data/TPerson.h"

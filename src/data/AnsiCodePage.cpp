#include "data/AnsiCodePage.h"

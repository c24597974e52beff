#include "results/AtomicFileWriter.h"

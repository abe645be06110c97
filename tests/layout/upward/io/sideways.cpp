// A model reader that reaches sideways into the smoothing.
#include "smoothing/passes.h"

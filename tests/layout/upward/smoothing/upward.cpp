// A pass that reaches up into the front end.
#include "app/run.h"
#include "relocation.h"

// Mesh smoothing: the passes over a whole model and the relocation of one
// vertex onto the local interpolant of its nearest points.
#ifndef VELMORA_SMOOTHING_H
#define VELMORA_SMOOTHING_H

#include "normals.h"
#include "passes.h"
#include "relocation.h"

#endif

// The spline solver: vtkFullMatrixSolver fits the local radial-basis
// interpolant of one vertex; SolveLU is the dense solve beneath it.
#ifndef VELMORA_SOLVER_H
#define VELMORA_SOLVER_H

#include "solve_lu.h"
#include "vtkFullMatrixSolver.h"

#endif

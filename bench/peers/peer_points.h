// Models and point sets as the side-by-side bench sees them, and the measures
// of its table: RMS distance to a unit sphere and RMS shift between two states.
#ifndef VELMORA_PEER_POINTS_H
#define VELMORA_PEER_POINTS_H

#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <array>
#include <string>
#include <vector>

using PointList = std::vector<std::array<double, 3>>;

// Reads a legacy VTK polydata model with triangles or other polygons.
// \throw std::runtime_error naming the file when it gives no points or no polygons
vtkSmartPointer<vtkPolyData> ReadModel(const std::string& fileName);

// Writes the model in binary legacy VTK, so that float points come back bit for bit.
// \throw std::runtime_error naming the file when it cannot be written
void WriteModel(vtkPolyData* model, const std::string& fileName);

// @param[in] model  any polydata; its points are widened to double
PointList PointsOf(vtkPolyData* model);

// @return sqrt(mean((|p| - 1)^2)): the RMS distance of the points to the unit sphere
double RmsToUnitSphere(const PointList& points);

// @param[in] a, b  the same vertices in two states, index for index
// @return the RMS of |a_i - b_i|
double RmsShift(const PointList& a, const PointList& b);

#endif

// Noisy unit spheres: reproducible test and example models for the smoother.
//
// A sphere of radius 1 whose every vertex is moved along its radius by
// Gaussian noise. The noise comes from our own generator (a 64-bit LCG with a
// Box-Muller transform), so the same arguments give the same bits on every
// platform and standard library.
#ifndef VELMORA_NOISY_SPHERE_H
#define VELMORA_NOISY_SPHERE_H

#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

// @param[in] resolution  points around and from pole to pole (>= 3); the
//                        sphere has resolution * (resolution - 2) + 2 vertices
// @param[in] sigma       standard deviation of the radial noise
// @param[in] seed        seed of the noise
// @return triangles only, float points, no point data
vtkSmartPointer<vtkPolyData> MakeNoisySphere(int resolution, double sigma, unsigned long long seed);

// A geodesic sphere: each face of an icosahedron split into frequency^2
// triangles and projected onto the sphere. No poles, and edges within a factor
// of about 1.5 of each other, so every vertex has a neighbourhood of the same shape.
// @param[in] frequency  splits per icosahedron edge (>= 1); the sphere has
//                       10 * frequency^2 + 2 vertices
// @param[in] sigma      standard deviation of the radial noise
// @param[in] seed       seed of the noise
// @return triangles only, float points, no point data
vtkSmartPointer<vtkPolyData> MakeNoisyGeodesicSphere(
  int frequency, double sigma, unsigned long long seed);

#endif

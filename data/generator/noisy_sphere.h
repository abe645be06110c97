// Noisy unit spheres: a reproducible test and example model for the smoother.
//
// A UV sphere of radius 1 whose every vertex is moved along its radius by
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

#endif

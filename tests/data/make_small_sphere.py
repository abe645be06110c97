#!/usr/bin/env python3
"""Writes small_sphere.vtk: a unit geodesic sphere (each icosahedron face split
into 4 x 4 triangles, 162 points, 320 triangles) with every point moved along
its radius by Gaussian noise of deviation 0.01, in the legacy VTK format.

Plain Python, no packages: python3 make_small_sphere.py > small_sphere.vtk
"""
import math
import random

SPLIT = 4
SIGMA = 0.01
SEED = 162

t = (1.0 + math.sqrt(5.0)) / 2.0
corners = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0),
           (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
           (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11),
         (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6), (7, 1, 8),
         (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9),
         (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]

points = []
index = {}


def point_at(a, b, c, i, j):
    """Point i, j of the face's grid, shared with neighbouring faces."""
    k = SPLIT - i - j
    p = [(k * a[d] + i * b[d] + j * c[d]) / SPLIT for d in range(3)]
    key = tuple(round(x, 9) for x in p)
    if key not in index:
        length = math.sqrt(sum(x * x for x in p))
        index[key] = len(points)
        points.append([x / length for x in p])
    return index[key]


triangles = []
for fa, fb, fc in faces:
    a, b, c = corners[fa], corners[fb], corners[fc]
    for i in range(SPLIT):
        for j in range(SPLIT - i):
            p00 = point_at(a, b, c, i, j)
            p10 = point_at(a, b, c, i + 1, j)
            p01 = point_at(a, b, c, i, j + 1)
            triangles.append((p00, p10, p01))
            if i + j < SPLIT - 1:
                p11 = point_at(a, b, c, i + 1, j + 1)
                triangles.append((p10, p11, p01))

noise = random.Random(SEED)
print("# vtk DataFile Version 3.0")
print("noisy unit sphere, %d points, sigma %g, seed %d" % (len(points), SIGMA, SEED))
print("ASCII")
print("DATASET POLYDATA")
print("POINTS %d float" % len(points))
for p in points:
    radius = 1.0 + SIGMA * noise.gauss(0.0, 1.0)
    print(" ".join("%.6f" % (x * radius) for x in p))
print("POLYGONS %d %d" % (len(triangles), 4 * len(triangles)))
for tri in triangles:
    print("3 %d %d %d" % tri)

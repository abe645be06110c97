// Writers of our own for a bare mesh (points and polygons, no point or cell
// data), one for each format whose VTK writer is slow on large models: each
// writes the file byte for byte as VTK's writer of that format writes it with
// the settings of io/mesh_writers.h, but a block at a time (io/block_writer.h)
// and without a stream or a printf for every value. On a model of two million
// vertices VTK's writers took 0.4 s (PLY), 1.7 s (legacy VTK), 0.85 s (STL)
// and 1.4 s (OBJ), as long as one to three passes on every core.
//
// Each IsBare...Mesh says whether its writer gives exactly VTK's bytes for
// mesh; any other mesh is left to VTK's writer. Each Write... writes mesh into
// the file at path, replacing its content, and returns an empty string or why
// the file could not be written (the system's reason, as strerror gives it);
// the PLY, legacy and OBJ writers make their bytes on up to threads threads,
// the same bytes for any number.
#ifndef VELMORA_BARE_WRITERS_H
#define VELMORA_BARE_WRITERS_H

#include <string>

class vtkPolyData;

// Binary PLY: float points and polygons of up to 255 corners, counts within
// an int (io/ply_writer.cpp).
bool IsBarePlyMesh(vtkPolyData* mesh);
std::string WriteBarePly(vtkPolyData* mesh, const std::string& path, int threads = 1);

// ASCII legacy VTK, six significant digits (to_chars' general form at
// precision 6 is defined as printf's "%g"): float points and polygons in
// 64-bit storage, no other cells, no field data (io/legacy_writer.cpp).
bool IsBareLegacyMesh(vtkPolyData* mesh);
std::string WriteBareLegacy(vtkPolyData* mesh, const std::string& path, int threads = 1);

// Binary STL: float points and triangles alone, each normal VTK's own
// (vtkTriangle), the corners the stored floats (io/stl_writer.cpp).
bool IsBareStlMesh(vtkPolyData* mesh);
std::string WriteBareStl(vtkPolyData* mesh, const std::string& path);

// Wavefront OBJ: float points and polygons alone, no field data; faces as
// their 1-based corners (io/obj_writer.cpp).
bool IsBareObjMesh(vtkPolyData* mesh);
std::string WriteBareObj(vtkPolyData* mesh, const std::string& path, int threads = 1);

// What the writers' Is...Mesh share: float points (a vtkFloatArray) and a
// polygon list, no point or cell data.
bool HasFloatPointsAndNoData(vtkPolyData* mesh);
// Polygons alone (no vertices, lines or strips), in 64-bit storage.
bool HasPolygonsAlone(vtkPolyData* mesh);

// Writes x into at as VTK's vtkNumberToString does, which is ECMAScript's
// Number::toString: the shortest digits that read back to x (here from
// to_chars), plain notation for decimal exponents from -6 to 20, else
// d.ddde+n; every zero "0", "NaN", "Infinity". Returns the end; at needs 32
// bytes.
char* EcmaScriptNumber(char* at, double x);

#endif

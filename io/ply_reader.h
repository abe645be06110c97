// The parser of PLY files, written for untrusted input: ASCII and binary of
// either byte order, header lines ending in CRLF or LF, elements in any order
// (a face element before the vertex element is valid), lists of any count
// type, every count and index checked against what the file holds before
// anything is sized for it. One pass over the held bytes, no allocation per
// value.
//
// What it makes is what vtkPLYReader makes of the files VTK writes, bit for
// bit: float points in the file's order; one polygon per face, in order;
// point data "RGB" or "RGBA" (red, green, blue or diffuse_red, ..., and
// alpha; unsigned char, the active scalars), "Normals" (nx, ny, nz) and
// "TCoords" (u, v or texture_u, texture_v); cell data "intensity" and "RGB" or
// "RGBA" of the face element. Values of other types are converted as that
// reader converts them. Other elements, and a face's texture coordinates, are
// read past.
//
// Refused: a header that is not PLY's, an unknown type, a list count of a type
// that is not a whole number, a face index list of floats, a vertex element
// without x, y and z (or with one of them a list), two elements of the same
// name among vertex and face, a property declared twice in one element, a
// value that is not a number of its type or outside its type's range (ASCII),
// data that ends before every declared element does, more instances declared
// than the data can hold, a negative list count, and a face naming a vertex
// the file does not have.
#ifndef VELMORA_PLY_READER_H
#define VELMORA_PLY_READER_H

#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <cstddef>
#include <string>

// \throw RunError with one line naming the file and what is wrong with it
// Binary points and faces of one corner count are copied on up to threads
// threads: the same mesh for any number.
vtkSmartPointer<vtkPolyData> ReadPlyBytes(
  const std::string& fileName, const char* bytes, std::size_t size, int threads = 1);

#endif

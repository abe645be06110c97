// A look at an STL file before VTK's STL reader: a binary file's triangle
// count, which the reader allocates for when it exceeds what the file holds.
#ifndef VELMORA_STL_LAYOUT_H
#define VELMORA_STL_LAYOUT_H

#include <string>

// Takes the file as binary or ASCII as vtkSTLReader does (binary when 5 % or
// more of its first 256 bytes are not text) and refuses a binary file that
// declares more triangles than its bytes can hold.
// \throw RunError naming the file and the counts
void CheckStlLayout(const std::string& fileName);

#endif

// A look at a Wavefront OBJ file before VTK's OBJ reader: every vertex,
// texture coordinate and normal that a face, line or point names must be in
// the file, since the reader looks them up without a check and crashes on one
// that is not.
#ifndef VELMORA_OBJ_LAYOUT_H
#define VELMORA_OBJ_LAYOUT_H

#include <string>

// \throw RunError naming the file, the line and the number at fault
void CheckObjLayout(const std::string& fileName);

#endif

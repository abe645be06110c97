// A look at a model file's layout before VTK's legacy reader is let at it.
//
// VTK 9.1's legacy reader crashes on some malformed files (a cell list with a
// missing or unreadable number makes it read on from a stream it has already
// closed) and believes any declared count (a file that claims a billion points
// makes it allocate for them). This check walks the header and the geometry
// sections (points and the four kinds of cells) as the reader will, without
// keeping anything, and refuses a file the reader could not survive. It stops
// at the first section it has no need to look at (point or cell data, field
// data): those are left to VTK.
#ifndef VELMORA_MODEL_FILE_LAYOUT_H
#define VELMORA_MODEL_FILE_LAYOUT_H

#include <string>

// @param[in] fileName  the model file; a file that cannot be opened, or does not
//                      start like legacy VTK polygonal data, passes unchanged
//                      so that the reader and the model checks report it
// \throw RunError naming the file and the section that is malformed or that
//        declares more values than the file can hold
void CheckModelFileLayout(const std::string& fileName);

#endif

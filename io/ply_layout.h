// A walk through a PLY file as VTK's PLY reader will read it, keeping nothing:
// the header's elements and properties, then every element instance (a line
// of words in an ASCII file, its bytes in a binary one), each list no longer
// than what is left of its line or of the file. VTK 9.1's reader allocates
// for the declared counts first and, when the data ends early, keeps reading
// for every instance declared (a file of a few bytes that declares two billion
// vertices takes gigabytes and minutes), so such a file is refused before.
#ifndef VELMORA_PLY_LAYOUT_H
#define VELMORA_PLY_LAYOUT_H

#include <string>

// \throw RunError naming the file and the element or header line at fault
void CheckPlyLayout(const std::string& fileName);

#endif

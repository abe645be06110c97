// Writing the smoothed model so that an earlier result is never replaced by a
// partial one: the writer fills a temporary file beside the target, and only a
// complete file is renamed over it.
#ifndef VELMORA_OUTPUT_FILE_H
#define VELMORA_OUTPUT_FILE_H

#include "vtkPolyData.h"

#include <string>

// Writes mesh as legacy VTK polydata (the writer's default settings) to
// fileName, replacing any file of that name only once the write succeeded.
// On failure nothing is left behind and an existing file is unchanged.
// @param[in] mesh      the polydata to write
// @param[in] fileName  the target, relative to the current directory or absolute
// \throw RunError naming the file and the cause when it cannot be written
void WriteOutputFile(vtkPolyData* mesh, const std::string& fileName);

#endif

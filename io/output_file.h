// Writing a result so that an earlier one is never replaced by a partial file:
// a writer fills a temporary file beside the target, and only a complete file
// is renamed over it.
//
// Replacing keeps what the earlier file had: its permission bits (and its
// owner and group where the process may set them), and a symbolic link stays
// a link, the file it points to being replaced. An earlier file that the user
// may not write (read-only, or another user's) is refused, as writing into it
// would be, and left as it is; root replaces it, its bits kept.
// SIGINT, SIGTERM and SIGHUP during a write remove the temporary file before
// the signal takes its course; a signal that was ignored stays ignored.
#ifndef VELMORA_OUTPUT_FILE_H
#define VELMORA_OUTPUT_FILE_H

#include "vtkPolyData.h"

#include <functional>
#include <string>

// Writes the whole content into the file at temporaryPath (which exists,
// empty) and returns an empty string, or returns why it could not.
using FileFiller = std::function<std::string(const std::string& temporaryPath)>;

// Puts the content written by fill at fileName, replacing any file of that
// name only once the content is complete and on the disk. On failure nothing
// is left behind and an existing file is unchanged.
// @param[in] fileName  the target, relative to the current directory or absolute
// @param[in] fill      writes the content into the temporary file it is given
// @param[in] temporarySuffix  how the temporary file's name ends
// \throw RunError naming the file and the cause when it cannot be written
void ReplaceFile(
  const std::string& fileName, const FileFiller& fill, const std::string& temporarySuffix = ".tmp");

// Writes mesh through ReplaceFile in the format the extension of fileName
// names: legacy VTK polydata for .vtk or an unknown extension (the writer's
// default settings, without the arrays' cached information, so that the bytes
// depend on the mesh alone), the others by io/mesh_writers.h.
// @param[in] mesh      the polydata to write
// @param[in] fileName  the target, relative to the current directory or absolute
// \throw RunError naming the file and the cause when it cannot be written
void WriteOutputFile(vtkPolyData* mesh, const std::string& fileName);

#endif

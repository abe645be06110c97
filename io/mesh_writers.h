// The VTK writer of each output format, with its settings: legacy VTK as the
// legacy writer's defaults (ASCII, six significant digits) without the arrays'
// cached information, so that the bytes depend on the mesh alone; .vtp as the
// XML writer's defaults (compressed appended data), .ply and .stl binary, .obj
// as VTK writes it. All but the legacy file keep every float bit. A bare mesh
// (no point or cell data) is written as legacy VTK, PLY, STL and OBJ by the
// writers of io/bare_writers.h instead, to the same bytes (CheckedWriterFor).
//
// VTK's writers write into a file in memory, never into the output file:
// VTK's PLY and OBJ writers report no failed write, so the content is put on
// the disk by io/output_file.h, which checks every write. The bytes are those
// the writer writes into any file. Our writers of bare meshes check their
// writes themselves and may write the output's temporary file directly.
#ifndef VELMORA_MESH_WRITERS_H
#define VELMORA_MESH_WRITERS_H

#include "io/model_format.h"

#include <string>

class MemoryFile;
class vtkPolyData;

// Writes mesh into content (open and empty) in format, by the writer of its
// row (io/model_format.h; legacy VTK for LegacyVtk and Unknown). A write that
// went beyond the file size limit (which holds for memory files too) fails.
// @param[in] mesh      the polydata to write
// @param[in] format    the output format
// @param[in] content   the memory file that receives the file's bytes
// @return an empty string, or why the content could not be made
// @param[in] threads   how many threads the writer may use (at least 1)
std::string WriteMeshContent(
  vtkPolyData* mesh, ModelFormat format, const MemoryFile& content, int threads = 1);

// VTK's writer of each format, as its row names it (ModelWriter): writes mesh
// into the file at path, VTK's messages passed over. For PLY, path must end in
// ".ply": VTK's PLY writer adds it to a name that does not. The VTP writer
// compresses on up to threads threads; the others take one.
std::string WriteLegacyMesh(vtkPolyData* mesh, const std::string& path, int threads);
std::string WriteVtpMesh(vtkPolyData* mesh, const std::string& path, int threads);
std::string WritePlyMesh(vtkPolyData* mesh, const std::string& path, int threads);
std::string WriteStlMesh(vtkPolyData* mesh, const std::string& path, int threads);
std::string WriteObjMesh(vtkPolyData* mesh, const std::string& path, int threads);

// The writer of our own that writes mesh in format (io/bare_writers.h), or
// null where VTK's writer would. Ours check every write and give the same
// bytes as VTK's, so their bytes may go straight into the output's temporary
// file, with no memory file between.
ModelWriter CheckedWriterFor(vtkPolyData* mesh, ModelFormat format);

#endif

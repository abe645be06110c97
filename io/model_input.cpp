#include "io/model_input.h"

#include "io/model_bytes.h"
#include "io/model_format.h"

#include <malloc.h>

InputModel ReadInputModel(const std::string& fileName)
{
  return ReadInputModel(fileName, DefaultModelByteLimit());
}

InputModel ReadInputModel(const std::string& fileName, std::size_t maxBytes, int threads)
{
  // What parsing a file allocates is large blocks freed at once; glibc would
  // raise its mmap threshold to their size and serve the passes' later large
  // blocks from a heap that then fragments, so it is held fixed at its
  // default.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const ModelFormatRow& format = RowOf(FormatOfFileName(fileName));
  InputModel model;
  {
    const ModelBytes bytes = ReadModelBytes(fileName, maxBytes);
    model.Mesh = format.Parse(fileName, bytes, threads);
  }
  return model;
}

// libFuzzer entry points: arbitrary bytes as the model file of a headless run.
// The build names the model file's extension, and so the reader fuzzed.
#include "model_path.h"

#ifndef VELMORA_FUZZ_EXTENSION
#define VELMORA_FUZZ_EXTENSION ".vtk"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  PrepareModelPath(VELMORA_FUZZ_EXTENSION);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  RunModelBytes(data, size);
  return 0;
}

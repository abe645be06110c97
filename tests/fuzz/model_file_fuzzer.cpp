// libFuzzer entry points: arbitrary bytes as the model file of a headless run.
#include "model_path.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  PrepareModelPath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  RunModelBytes(data, size);
  return 0;
}

// One hostile model file through the program's own road, headless: write the
// bytes to a file, read and check it, one pass with a small N, the RMS and the
// output file. Shared by the fuzzer and by the test that replays the inputs
// it once crashed on.
#ifndef VELMORA_MODEL_PATH_H
#define VELMORA_MODEL_PATH_H

#include <cstddef>
#include <cstdint>
#include <string>

// Makes a private working folder the current directory, forgets DISPLAY so
// the viewer is skipped, and sends standard output to /dev/null. Call once.
// The model file is named model<extension>, which chooses its reader.
void PrepareModelPath(const std::string& extension = ".vtk");

// Runs the bytes as a model file. Refusals (RunError) and the solver's
// allocation message end the run as they end the program; anything else, a
// crash or a sanitizer report, is a fault.
// @param[out] refusal  when refused and not null, the message of the refusal
// @return true when the model was smoothed and written, false when refused
bool RunModelBytes(const std::uint8_t* data, std::size_t size, std::string* refusal = nullptr);

#endif

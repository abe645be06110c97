// Replays kept model files through the fuzzed road, one after another, so that
// an input that once crashed the program stays a test in every build.
// Usage: replay_model_inputs [--extension .ply] <file or folder>...
// The extension (.vtk unless given) names the model file, and so its reader.
#include "model_path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
void Replay(const std::filesystem::path& path, int& count, int& refused)
{
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes(
    (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::cerr << path.filename().string() << ": ";
  std::string refusal;
  const bool smoothed = RunModelBytes(bytes.data(), bytes.size(), &refusal);
  std::cerr << (smoothed ? "smoothed" : "refused: " + refusal) << "\n";
  ++count;
  refused += smoothed ? 0 : 1;
}
}

int main(int argc, char** argv)
{
  std::vector<std::filesystem::path> inputs;
  std::string extension = ".vtk";
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--extension")
  {
    extension = argv[2];
    first = 3;
  }
  for (int i = first; i < argc; ++i)
  {
    const std::filesystem::path arg = std::filesystem::absolute(argv[i]);
    if (std::filesystem::is_directory(arg))
    {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
      {
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
        {
          inputs.push_back(entry.path());
        }
      }
    }
    else
    {
      inputs.push_back(arg);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  PrepareModelPath(extension);
  int count = 0;
  int refused = 0;
  for (const auto& input : inputs)
  {
    Replay(input, count, refused);
  }
  std::cerr << count << " inputs replayed, " << refused << " refused, no crash\n";
  return count == 0 ? 1 : 0;
}

// Calls PresentResults on a noisy sphere (input) and the same sphere without
// noise (result), so the viewer and the output file can be tested apart from
// the smoothing. Exits 1 with the error on standard error when a RunError
// reaches it, as the program does.
#include "app/results.h"
#include "console/console.h"
#include "generator/noisy_sphere.h"

int main()
{
  auto input = MakeNoisySphere(30, 0.05, 7);
  auto result = MakeNoisySphere(30, 0.0, 7);
  try
  {
    PresentResults(input, result);
  }
  catch (const RunError& error)
  {
    WriteErrorLine(error.what());
    return 1;
  }
  return 0;
}

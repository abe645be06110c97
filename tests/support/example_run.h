// Whole runs of the program on the example model as a user makes them: a
// folder of its own holding a copy of the model, and the bytes that a run
// without any display writes, to hold every other run's file against.
#ifndef VELMORA_TEST_EXAMPLE_RUN_H
#define VELMORA_TEST_EXAMPLE_RUN_H

#include "support/x_session.h"

#include <string>
#include <vector>

// The example model's name and the parameters the runs use.
struct ExampleRun
{
  std::string Model = "noisy_sphere.vtk";
  int N = 20;
  int Iterations = 3;

  // The program and its three parameters.
  std::vector<std::string> Arguments() const;
};

// Copies the example model into dir and makes dir readable by every user.
void PutExampleModel(const TempDir& dir, const ExampleRun& run);

// The smoothed_shape.vtk of a run without DISPLAY, made once per parameters.
const std::string& HeadlessResultBytes(const ExampleRun& run);

#endif

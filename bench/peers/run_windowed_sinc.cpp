/*
 * Times VTK's windowed sinc smoothing, using a new filter for each pass and feeding it the
 * previous pass's output.
 */
#include "peer_methods.h"

#include "vtkWindowedSincPolyDataFilter.h"

#include <chrono>

MethodRun RunWindowedSinc(vtkPolyData* input, int passes)
{
  vtkSmartPointer<vtkPolyData> current = input;
  MethodRun run;
  for (int pass = 1; pass <= passes; ++pass)
  {
    auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    filter->SetInputData(current);
    filter->SetNumberOfIterations(20);
    filter->SetPassBand(0.1);
    filter->NormalizeCoordinatesOn();

    const auto start = std::chrono::steady_clock::now();
    filter->Update();
    const auto stop = std::chrono::steady_clock::now();
    run.PassSeconds.push_back(std::chrono::duration<double>(stop - start).count());

    // Holding a reference keeps this output alive once its filter goes out of scope at the end of
    // the pass.
    current = filter->GetOutput();
    if (pass == 1)
    {
      run.AfterFirst = PointsOf(current);
    }
  }
  run.AfterLast = PointsOf(current);
  return run;
}

#include "app/results.h"

#include "app/display.h"
#include "app/viewer.h"
#include "app/viewer_guard.h"
#include "console/console.h"
#include "io/output_file.h"
#include "smoothing/pass_stages.h"

#include "vtkPoints.h"
#include "vtkPolyDataNormals.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>

float RmsError(vtkPolyData* inputMesh, vtkPolyData* resultMesh)
{
  const vtkIdType n = inputMesh->GetNumberOfPoints();
  if (resultMesh->GetNumberOfPoints() != n)
  {
    throw RunError("The smoothed model has " + FormatInt(resultMesh->GetNumberOfPoints()) +
      " points but the input has " + FormatInt(n));
  }
  if (n == 0)
  {
    return 0.0f;
  }

  vtkPoints* input = inputMesh->GetPoints();
  vtkPoints* result = resultMesh->GetPoints();
  float sum = 0.0f;
  for (vtkIdType i = 0; i < n; ++i)
  {
    double a[3];
    double b[3];
    input->GetPoint(i, a);
    result->GetPoint(i, b);
    const double dx = static_cast<double>(static_cast<float>(a[0])) - static_cast<float>(b[0]);
    const double dy = static_cast<double>(static_cast<float>(a[1])) - static_cast<float>(b[1]);
    const double dz = static_cast<double>(static_cast<float>(a[2])) - static_cast<float>(b[2]);
    sum = static_cast<float>(sum + ((dx * dx + dy * dy) + dz * dz));
  }
  return static_cast<float>(std::sqrt(static_cast<double>(sum) / static_cast<double>(n)));
}

namespace
{
void WriteSkipped(const std::string& reason)
{
  WriteErrorLine("The comparison viewer is skipped: no display is available (" + reason + ").");
}

void ShowSavedResult(vtkPolyData* inputMesh, vtkPolyData* shownMesh)
{
  const char* variable = std::getenv("DISPLAY");
  const std::string name = variable != nullptr ? variable : "";
  std::string reason;
  bool shown = false;
  {
    // From the first word with the server: a server that goes away during the
    // check is a lost viewer too.
    ViewerGuard guard(name);
    Display* display = OpenViewerDisplay(reason);
    if (display == nullptr)
    {
      WriteSkipped(reason);
      return;
    }
    shown = ShowComparison(display, inputMesh, shownMesh, reason);
    // The errors of VTK's clean-up arrive now, while they are still passed
    // over. The connection stays open for the rest of the run, as VTK leaves
    // a connection of its own: closing it unloads the OpenGL driver, and what
    // the driver still holds would be reported as leaked.
    XSync(display, False);
  }
  if (!shown)
  {
    WriteSkipped("display \"" + name + "\" offers no OpenGL visual: " + reason);
  }
}
}

void PresentResults(vtkPolyData* inputMesh, vtkPolyData* resultMesh, const ResultsChoice& choice)
{
  WriteLine("RMS error: " + FormatFloat(RmsError(inputMesh, resultMesh)));
  WriteOutputFile(resultMesh, choice.OutputFile);
  if (choice.ShowViewer)
  {
    // Display normals for the smoothed surface, oriented as in every pass;
    // only the viewer needs them.
    vtkSmartPointer<vtkPolyDataNormals> normals = ComputePassNormals(resultMesh);
    ShowSavedResult(inputMesh, normals->GetOutput());
  }
}

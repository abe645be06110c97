#include "app/viewer.h"

#include "vtkActor.h"
#include "vtkNew.h"
#include "vtkPolyDataMapper.h"
#include "vtkProperty.h"
#include "vtkRenderWindow.h"
#include "vtkRenderWindowInteractor.h"
#include "vtkRenderer.h"

namespace
{
// Scalars stored in a model would tint the surface, so they are not shown.
void ConnectWhiteSurface(vtkPolyData* mesh, vtkPolyDataMapper* mapper, vtkActor* actor)
{
  mapper->SetInputData(mesh);
  mapper->ScalarVisibilityOff();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(1, 1, 1);
}
}

void ShowComparison(vtkPolyData* inputMesh, vtkPolyData* smoothedMesh)
{
  vtkNew<vtkRenderer> left;
  vtkNew<vtkRenderer> right;
  left->SetBackground(1, 1, 1);
  right->SetBackground(1, 1, 1);
  left->SetViewport(0, 0, 0.5, 1);
  right->SetViewport(0.5, 0, 1, 1);

  vtkNew<vtkRenderWindow> window;
  window->AddRenderer(left);
  window->AddRenderer(right);
  window->SetSize(1020, 510);

  vtkNew<vtkRenderWindowInteractor> interactor;
  interactor->SetRenderWindow(window);

  vtkNew<vtkPolyDataMapper> leftMapper;
  vtkNew<vtkActor> leftActor;
  ConnectWhiteSurface(inputMesh, leftMapper, leftActor);
  vtkNew<vtkPolyDataMapper> rightMapper;
  vtkNew<vtkActor> rightActor;
  ConnectWhiteSurface(smoothedMesh, rightMapper, rightActor);

  left->AddViewProp(leftActor);
  right->AddViewProp(rightActor);

  window->Render();
  interactor->Start();
}

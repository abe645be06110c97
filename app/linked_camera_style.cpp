#include "app/linked_camera_style.h"

#include "vtkCamera.h"
#include "vtkMath.h"
#include "vtkObjectFactory.h"
#include "vtkRenderWindowInteractor.h"
#include "vtkRenderer.h"

#include <cmath>

vtkStandardNewMacro(LinkedCameraStyle);

void LinkedCameraStyle::Link(vtkRenderer* renderer)
{
  this->Linked.push_back(renderer);
}

template <typename Motion>
void LinkedCameraStyle::InEveryRenderer(Motion motion)
{
  vtkRenderer* poked = this->CurrentRenderer;
  vtkRenderWindowInteractor* interactor = this->Interactor;
  if (poked == nullptr || interactor == nullptr)
  {
    return;
  }
  const bool renderEnabled = interactor->GetEnableRender();
  interactor->EnableRenderOff();
  for (vtkRenderer* renderer : this->Linked)
  {
    this->SetCurrentRenderer(renderer);
    motion();
  }
  this->SetCurrentRenderer(poked);
  interactor->SetEnableRender(renderEnabled);
  interactor->Render();
}

void LinkedCameraStyle::Rotate()
{
  this->InEveryRenderer([this] { this->Superclass::Rotate(); });
}

void LinkedCameraStyle::Pan()
{
  this->InEveryRenderer([this] { this->Superclass::Pan(); });
}

void LinkedCameraStyle::Dolly(double factor)
{
  this->InEveryRenderer([this, factor] { this->Superclass::Dolly(factor); });
}

// The trackball style measures the turn about the centre of the renderer it
// moves; the turn is measured once, in the half under the mouse, and made in both.
void LinkedCameraStyle::Spin()
{
  vtkRenderer* poked = this->CurrentRenderer;
  vtkRenderWindowInteractor* interactor = this->Interactor;
  if (poked == nullptr || interactor == nullptr)
  {
    return;
  }
  const double* center = poked->GetCenter();
  const int* position = interactor->GetEventPosition();
  const int* last = interactor->GetLastEventPosition();
  const double newAngle =
    vtkMath::DegreesFromRadians(std::atan2(position[1] - center[1], position[0] - center[0]));
  const double oldAngle =
    vtkMath::DegreesFromRadians(std::atan2(last[1] - center[1], last[0] - center[0]));
  for (vtkRenderer* renderer : this->Linked)
  {
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->Roll(newAngle - oldAngle);
    camera->OrthogonalizeViewUp();
  }
  interactor->Render();
}

void LinkedCameraStyle::OnChar()
{
  vtkRenderWindowInteractor* interactor = this->Interactor;
  const char key = interactor ? interactor->GetKeyCode() : '\0';
  if (key != 'r' && key != 'R')
  {
    this->Superclass::OnChar();
    return;
  }
  for (vtkRenderer* renderer : this->Linked)
  {
    renderer->ResetCamera();
  }
  interactor->Render();
}

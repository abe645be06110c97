#include "app/viewer.h"

#include "app/linked_camera_style.h"
#include "app/viewer_guard.h"
#include "app/window_watch.h"

#include "vtkActor.h"
#include "vtkCallbackCommand.h"
#include "vtkCommand.h"
#include "vtkNew.h"
#include "vtkPolyDataMapper.h"
#include "vtkProperty.h"
#include "vtkRenderWindowInteractor.h"
#include "vtkRenderer.h"
#include "vtkXOpenGLRenderWindow.h"

#include <X11/Xlib.h>

#include <memory>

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

// VTK aborts when it finds no visual for its window; asking it first, with
// the same choice it makes then, lets the viewer be skipped instead.
bool HasVisual(vtkXOpenGLRenderWindow* window, std::string& reason)
{
  vtkXVisualInfo* visual = window->GetDesiredVisualInfo();
  if (visual == nullptr)
  {
    reason = ViewerGuard::LastVtkError();
    return false;
  }
  XFree(visual);
  return true;
}

// The key q or e and the window's close button end the interaction through
// the interactor's exit; the watch is told before VTK destroys the window.
struct ExitContext
{
  vtkRenderWindowInteractor* Interactor;
  WindowWatch* Watch;
};

void EndInteraction(vtkObject*, unsigned long, void* clientData, void*)
{
  auto* context = static_cast<ExitContext*>(clientData);
  if (context->Watch != nullptr)
  {
    context->Watch->ExpectEnd();
  }
  context->Interactor->TerminateApp();
}
}

bool ShowComparison(
  Display* display, vtkPolyData* inputMesh, vtkPolyData* smoothedMesh, std::string& reason)
{
  vtkNew<vtkXOpenGLRenderWindow> window;
  window->SetDisplayId(display);
  if (!HasVisual(window, reason))
  {
    return false;
  }

  vtkNew<vtkRenderer> left;
  vtkNew<vtkRenderer> right;
  left->SetBackground(1, 1, 1);
  right->SetBackground(1, 1, 1);
  left->SetViewport(0, 0, 0.5, 1);
  right->SetViewport(0.5, 0, 1, 1);

  window->AddRenderer(left);
  window->AddRenderer(right);
  window->SetSize(1020, 510);

  vtkNew<vtkRenderWindowInteractor> interactor;
  interactor->SetRenderWindow(window);
  ExitContext context{ interactor, nullptr };
  vtkNew<vtkCallbackCommand> exit;
  exit->SetCallback(EndInteraction);
  exit->SetClientData(&context);
  interactor->AddObserver(vtkCommand::ExitEvent, exit);
  vtkNew<LinkedCameraStyle> style;
  style->Link(left);
  style->Link(right);
  interactor->SetInteractorStyle(style);

  vtkNew<vtkPolyDataMapper> leftMapper;
  vtkNew<vtkActor> leftActor;
  ConnectWhiteSurface(inputMesh, leftMapper, leftActor);
  vtkNew<vtkPolyDataMapper> rightMapper;
  vtkNew<vtkActor> rightActor;
  ConnectWhiteSurface(smoothedMesh, rightMapper, rightActor);

  left->AddViewProp(leftActor);
  right->AddViewProp(rightActor);

  window->Render();
  WindowWatch watch(display, reinterpret_cast<unsigned long>(window->GetGenericWindowId()));
  context.Watch = &watch;
  interactor->Start();
  watch.ExpectEnd();
  return true;
}

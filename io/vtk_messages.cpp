#include "io/vtk_messages.h"

#include "vtkObjectFactory.h"

namespace
{
class CatchingOutputWindow : public vtkOutputWindow
{
public:
  static CatchingOutputWindow* New();
  vtkTypeMacro(CatchingOutputWindow, vtkOutputWindow);

  void DisplayText(const char*) override {}
  void DisplayErrorText(const char*) override { this->Errors = true; }
  void DisplayWarningText(const char*) override {}
  void DisplayGenericWarningText(const char*) override {}
  void DisplayDebugText(const char*) override {}

  bool Errors = false;

protected:
  CatchingOutputWindow() = default;
};
vtkStandardNewMacro(CatchingOutputWindow);
}

CaughtVtkMessages::CaughtVtkMessages()
  : Previous(vtkOutputWindow::GetInstance())
  , Catcher(vtkSmartPointer<CatchingOutputWindow>::New())
{
  vtkOutputWindow::SetInstance(this->Catcher);
}

CaughtVtkMessages::~CaughtVtkMessages()
{
  vtkOutputWindow::SetInstance(this->Previous);
}

bool CaughtVtkMessages::ErrorSeen() const
{
  return static_cast<CatchingOutputWindow*>(this->Catcher.Get())->Errors;
}

/*
 * Gathers VTK's error texts in one CatchingOutputWindow, which they reach by two routes. Errors of
 * the watched reader arrive as events through ReaderMessages; those of other objects arrive
 * through the global output window, which the constructor replaces and the destructor puts back.
 * ErrorSeen and Errors read what both routes left there.
 */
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
  void DisplayErrorText(const char* text) override
  {
    // Set apart from the text, so an error that comes with a null text still counts.
    this->Errors = true;
    this->ErrorTexts += text ? text : "";
  }
  void DisplayWarningText(const char*) override {}
  void DisplayGenericWarningText(const char*) override {}
  void DisplayDebugText(const char*) override {}

  bool Errors = false;
  std::string ErrorTexts;

protected:
  CatchingOutputWindow() = default;
};
vtkStandardNewMacro(CatchingOutputWindow);

// An observer of a reader's error and warning events; errors are noted in the
// output window's flag so that one question answers for both.
class ReaderMessages : public vtkCommand
{
public:
  static ReaderMessages* New() { return new ReaderMessages; }
  void Execute(vtkObject*, unsigned long event, void* callData) override
  {
    if (event == vtkCommand::ErrorEvent && this->Window)
    {
      this->Window->Errors = true;
      this->Window->ErrorTexts += callData ? static_cast<const char*>(callData) : "";
    }
  }
  // Not a counted reference: the window is kept alive by Catcher.
  CatchingOutputWindow* Window = nullptr;
};
}

// The initialisers take the current window and verbosity before the body replaces them. Previous
// holds a reference, so the old window survives while it is not the instance.
CaughtVtkMessages::CaughtVtkMessages(vtkObject* reader)
  : Previous(vtkOutputWindow::GetInstance())
  , Catcher(vtkSmartPointer<CatchingOutputWindow>::New())
  , LoggerVerbosity(vtkLogger::GetCurrentVerbosityCutoff())
{
  vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
  vtkOutputWindow::SetInstance(this->Catcher);
  vtkSmartPointer<ReaderMessages> observer = vtkSmartPointer<ReaderMessages>::New();
  observer->Window = static_cast<CatchingOutputWindow*>(this->Catcher.Get());
  reader->AddObserver(vtkCommand::ErrorEvent, observer);
  // Execute ignores warnings, but an object with an observer for them sends them there instead of
  // to the output window.
  reader->AddObserver(vtkCommand::WarningEvent, observer);
  this->ReaderCatcher = observer;
}

CaughtVtkMessages::~CaughtVtkMessages()
{
  vtkOutputWindow::SetInstance(this->Previous);
  vtkLogger::SetStderrVerbosity(this->LoggerVerbosity);
}

bool CaughtVtkMessages::ErrorSeen() const
{
  return static_cast<CatchingOutputWindow*>(this->Catcher.Get())->Errors;
}

std::string CaughtVtkMessages::Errors() const
{
  return static_cast<CatchingOutputWindow*>(this->Catcher.Get())->ErrorTexts;
}

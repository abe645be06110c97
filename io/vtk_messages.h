// VTK's own messages while a model is read: VTK explains a malformed file in
// several lines on standard error, where the program reports one line of its
// own instead. While a CaughtVtkMessages lives, every error and warning text
// of the reader it watches, and any other that reaches VTK's output window,
// goes to it instead, and VTK's logger writes nothing on standard error.
#ifndef VELMORA_VTK_MESSAGES_H
#define VELMORA_VTK_MESSAGES_H

#include "vtkCommand.h"
#include "vtkLogger.h"
#include "vtkOutputWindow.h"
#include "vtkSmartPointer.h"

#include <string>

class CaughtVtkMessages
{
public:
  explicit CaughtVtkMessages(vtkObject* reader);
  ~CaughtVtkMessages();
  CaughtVtkMessages(const CaughtVtkMessages&) = delete;
  CaughtVtkMessages& operator=(const CaughtVtkMessages&) = delete;

  // Whether an error was reported since construction.
  bool ErrorSeen() const;

  // The error texts reported since construction, as VTK words them
  // ("ERROR: In <file>, line <n>\n<class> (<address>): <text>\n\n").
  std::string Errors() const;

private:
  vtkSmartPointer<vtkOutputWindow> Previous;
  vtkSmartPointer<vtkOutputWindow> Catcher;
  vtkSmartPointer<vtkCommand> ReaderCatcher;
  vtkLogger::Verbosity LoggerVerbosity;
};

#endif

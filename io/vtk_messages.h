// VTK's own messages while a model is read: VTK explains a malformed file in
// several lines on standard error, where the program reports one line of its
// own instead. While a CaughtVtkMessages lives, every error and warning text
// goes to it rather than to VTK's output window.
#ifndef VELMORA_VTK_MESSAGES_H
#define VELMORA_VTK_MESSAGES_H

#include "vtkOutputWindow.h"
#include "vtkSmartPointer.h"

class CaughtVtkMessages
{
public:
  CaughtVtkMessages();
  ~CaughtVtkMessages();
  CaughtVtkMessages(const CaughtVtkMessages&) = delete;
  CaughtVtkMessages& operator=(const CaughtVtkMessages&) = delete;

  // Whether an error was reported since construction.
  bool ErrorSeen() const;

private:
  vtkSmartPointer<vtkOutputWindow> Previous;
  vtkSmartPointer<vtkOutputWindow> Catcher;
};

#endif

#include "app/display.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool DisplayAvailable(std::string& reason)
{
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0')
  {
    reason = "DISPLAY is not set";
    return false;
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr)
  {
    reason = std::string("cannot open display \"") + name + "\"";
    return false;
  }
  XCloseDisplay(display);
  reason.clear();
  return true;
}

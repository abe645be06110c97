// The connection the comparison viewer is shown on.
//
// VTK's X window aborts the whole process when no display can be opened or it
// offers no OpenGL, and waits forever on a server that does not answer, so the
// results step opens and checks the connection first and hands it to VTK.
// Keeping this one connection open also keeps the server from resetting
// between the check and the window, as a server does when its last client
// leaves: a client connecting during that reset is dropped.
#ifndef VELMORA_DISPLAY_H
#define VELMORA_DISPLAY_H

#include <string>

// Xlib's connection type, without Xlib's macros in every file that includes this.
typedef struct _XDisplay Display;

// How long the server named by DISPLAY is given to answer.
constexpr double DisplayAnswerSeconds = 5.0;

// Opens the display named by DISPLAY and checks that it offers GLX, waiting
// at most timeoutSeconds for the server's answers.
// @param[out] reason  when no connection can be had, why, for the user
// @return the open connection (the caller closes it), or nullptr
Display* OpenViewerDisplay(std::string& reason, double timeoutSeconds = DisplayAnswerSeconds);

#endif

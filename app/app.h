// The console front end: the entry point's run (run.h), the dialogue that
// yields the run parameters (dialogue.h), console reading (console_input.h),
// and, after the passes, the results report, viewer and output file.
#ifndef VELMORA_APP_H
#define VELMORA_APP_H

#include "console_input.h"
#include "dialogue.h"
#include "run.h"

#endif

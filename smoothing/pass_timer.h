// The pass timer: wall-clock seconds since the start of the current pass's
// vertex loop, as the pass line reports them.
#ifndef VELMORA_PASS_TIMER_H
#define VELMORA_PASS_TIMER_H

// Records the current millisecond tick as the start of the pass.
void StartPassTimer();

// Milliseconds since StartPassTimer (as a 32-bit count) times 0.001f.
float PassTimerSeconds();

#endif

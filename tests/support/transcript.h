// What the tests compare of a run's console output: the transcript with the
// pass times, which vary from run to run, masked; and what a terminal leaves
// on the screen of text that redraws a line.
#ifndef VELMORA_TEST_TRANSCRIPT_H
#define VELMORA_TEST_TRANSCRIPT_H

#include <string>

// Each pass line's seconds replaced by "<time>", once checked to be a number
// as the program writes floats.
std::string MaskPassTimes(const std::string& output);

// What a terminal keeps of the text: a carriage return goes back to the start
// of the line, "ESC [ K" clears the rest of it, a new line ends it.
std::string Screen(const std::string& text);

#endif

// The console dialogue of a run: the banners, the usage line, and the three
// run parameters taken from the command line or asked for at the console.
#ifndef VELMORA_DIALOGUE_H
#define VELMORA_DIALOGUE_H

#include <functional>
#include <istream>
#include <string>

struct RunParameters
{
  std::string FileName;
  int N = 0;
  int Iterations = 1;
};

// A line of asterisks, the program's name and version, another line of asterisks.
void WriteStartBanner();

// Writes the usage line and a line of asterisks unless four or more arguments
// follow the program name, then takes each parameter from the command line
// (echoing it) or asks for it at the console. fileNameKnown, when given, is
// called with the file name as soon as it is known, before N is asked for,
// and may refuse it by throwing. The number of iterations keeps
// its preset 1 when the console cannot give it.
// \throw RunError when input ends before the file name or N is given, the
//        typed file name is refused (longer than 255 characters, or a NUL in it),
//        or N or the number of iterations is not a whole number in the int
//        range (app/console_input.h): one line naming the parameter and the text
RunParameters ObtainRunParameters(int argc, const char* const* argv, std::istream& in,
  const std::function<void(const std::string&)>& fileNameKnown = {});

// A line of asterisks, the parting words, another line of asterisks.
void WriteFarewellBanner();

#endif

#include "app/dialogue.h"

#include "console/console.h"
#include "app/console_input.h"

namespace
{
const std::string Asterisks(51, '*');

std::string ReadTypedFileName(std::istream& in)
{
  char buffer[FileNameBufferSize];
  switch (ReadFileNameWord(in, buffer))
  {
    case WordRead::Taken:
      return buffer;
    case WordRead::Ended:
      throw RunError("No model file name: standard input ended before one was typed");
    case WordRead::TooLong:
      throw RunError("Model file name typed is longer than the 255 characters allowed");
    case WordRead::HasNul:
      throw RunError("Model file name typed contains a NUL character");
  }
  throw RunError("Model file name could not be read");
}
}

void WriteStartBanner()
{
  WriteLine(Asterisks);
  WriteLine("Velmora");
  WriteLine("Information:");
  WriteLine("Version 0.0 ");
  WriteLine(Asterisks);
}

RunParameters ObtainRunParameters(int argc, const char* const* argv, std::istream& in,
  const std::function<void(const std::string&)>& fileNameKnown)
{
  RunParameters parameters;
  const int given = argc > 1 ? argc - 1 : 0;

  if (given <= 3)
  {
    const char* programName = argc > 0 && argv[0] ? argv[0] : "";
    WriteLine(std::string("Usage: ") + programName + " <filename> <N> <number_of_iterations>");
    WriteLine(Asterisks);
  }

  if (given >= 1)
  {
    parameters.FileName = argv[1];
    WriteLine("File name: " + parameters.FileName);
  }
  else
  {
    WriteLine("Enter file name for the model");
    WritePrompt();
    parameters.FileName = ReadTypedFileName(in);
  }
  if (fileNameKnown)
  {
    fileNameKnown(parameters.FileName);
  }

  if (given >= 2)
  {
    parameters.N = ConvertCommandLineInt(argv[2]);
    WriteLine("Number of local points N: " + FormatInt(parameters.N));
  }
  else
  {
    WriteLine("Enter number of local points N");
    WritePrompt();
    if (ReadConsoleInt(in, parameters.N) == NumberRead::Ended)
    {
      throw RunError("No number of local points N: standard input ended before one was typed");
    }
  }

  if (given >= 3)
  {
    parameters.Iterations = ConvertCommandLineInt(argv[3]);
    WriteLine("Number of iterations: " + FormatInt(parameters.Iterations));
  }
  else
  {
    WriteLine("Enter number of iterations ");
    WritePrompt();
    ReadConsoleInt(in, parameters.Iterations);
  }

  return parameters;
}

void WriteFarewellBanner()
{
  WriteLine(Asterisks);
  WriteLine("Thank you for using our application");
  WriteLine(Asterisks);
}

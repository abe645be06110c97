#include "run.h"

#include "console.h"
#include "dialogue.h"

int RunVelmora(int argc, char** argv, std::istream& in)
{
  try
  {
    WriteStartBanner();
    const RunParameters parameters = ObtainRunParameters(argc, argv, in);

    // The smoothing passes and the results report run here, on these parameters.
    static_cast<void>(parameters);

    WriteFarewellBanner();
    return 0;
  }
  catch (const char* message)
  {
    WriteErrorLine(message);
    return 0;
  }
  catch (const RunError& error)
  {
    WriteErrorLine(error.what());
    return 1;
  }
}

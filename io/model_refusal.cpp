#include "io/model_refusal.h"

#include "console/console.h"

void RefuseModel(const std::string& fileName, const std::string& problem)
{
  throw RunError("Cannot smooth \"" + EscapeControlCharacters(fileName) + "\": " + problem);
}

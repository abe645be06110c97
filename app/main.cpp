#include "app/run.h"

#include <iostream>

int main(int argc, char** argv)
{
  return RunVelmora(argc, argv, std::cin);
}

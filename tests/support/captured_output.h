// Standard output redirected into a string while the object lives, for tests
// of what a function prints.
#ifndef VELMORA_TEST_CAPTURED_OUTPUT_H
#define VELMORA_TEST_CAPTURED_OUTPUT_H

#include <iostream>
#include <sstream>
#include <string>

class CapturedOutput
{
public:
  CapturedOutput()
    : Saved(std::cout.rdbuf(this->Out.rdbuf()))
  {
  }
  ~CapturedOutput() { std::cout.rdbuf(this->Saved); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  std::string Text() const { return this->Out.str(); }

private:
  std::ostringstream Out;
  std::streambuf* Saved;
};

#endif

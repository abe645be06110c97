#include "support/transcript.h"

#include <regex>
#include <sstream>

std::string MaskPassTimes(const std::string& output)
{
  static const std::regex passLine(
    R"(^(Iteration number \d+ compleated in )(\d+(\.\d+)?(e[-+]\d{3})?)( sec\.)$)");
  std::istringstream lines(output);
  std::string line;
  std::string masked;
  while (std::getline(lines, line))
  {
    masked += std::regex_replace(line, passLine, "$1<time>$5") + "\n";
  }
  if (!output.empty() && output.back() != '\n')
  {
    masked.pop_back();
  }
  return masked;
}

std::string Screen(const std::string& text)
{
  std::string screen;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    if (text.compare(i, 3, "\033[K") == 0)
    {
      i += 2;
      continue;
    }
    if (text[i] == '\r')
    {
      line.clear();
    }
    else if (text[i] == '\n')
    {
      screen += line + "\n";
      line.clear();
    }
    else
    {
      line += text[i];
    }
  }
  return screen + line;
}

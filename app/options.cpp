#include "app/options.h"

#include "io/model_format.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

const char* const DefaultOutputFile = "smoothed_shape.vtk";

namespace
{
bool IsOption(const std::string& word)
{
  return word.compare(0, 2, "--") == 0 || word == "-h" || word == "-o";
}

// The option's own name and, for "--name=value", the value after "=".
struct OptionWord
{
  std::string Name;
  bool HasValue = false;
  std::string Value;
};

OptionWord SplitOption(const std::string& word)
{
  OptionWord option;
  const std::size_t equals = word.find('=');
  if (word.compare(0, 2, "--") == 0 && equals != std::string::npos)
  {
    option.Name = word.substr(0, equals);
    option.HasValue = true;
    option.Value = word.substr(equals + 1);
    return option;
  }
  option.Name = word;
  return option;
}

std::string OutputFileOf(const std::string& name, const std::string& value)
{
  if (value.empty())
  {
    throw CommandLineError(name + " needs a file name");
  }
  if (FormatOfFileName(value) == ModelFormat::Unknown)
  {
    throw CommandLineError(name + " " + value +
      ": the output format is chosen by the extension, one of " + KnownExtensions());
  }
  return value;
}

int ThreadsOf(const std::string& name, const std::string& value)
{
  const char* text = value.c_str();
  char* end = nullptr;
  errno = 0;
  const long threads = std::strtol(text, &end, 10);
  if (value.empty() || *end != '\0' || errno == ERANGE || threads < 0 || threads > INT_MAX ||
    !(value[0] >= '0' && value[0] <= '9'))
  {
    throw CommandLineError(name + " " + value + ": the number of threads must be a whole number, " +
      "1 or more (0 for every core)");
  }
  return static_cast<int>(threads);
}
}

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i)
  {
    const std::string word = argv[i] ? argv[i] : "";
    if (optionsEnded || !IsOption(word))
    {
      line.Parameters.push_back(word);
      continue;
    }
    if (word == "--")
    {
      optionsEnded = true;
      continue;
    }
    OptionWord option = SplitOption(word);
    const auto takeValue = [&]()
    {
      if (!option.HasValue)
      {
        if (i + 1 >= argc || !argv[i + 1])
        {
          throw CommandLineError(option.Name + " needs a value");
        }
        option.Value = argv[++i];
      }
      return option.Value;
    };
    const auto noValue = [&]()
    {
      if (option.HasValue)
      {
        throw CommandLineError(option.Name + " takes no value");
      }
    };
    if (option.Name == "--help" || option.Name == "-h")
    {
      noValue();
      line.Help = true;
    }
    else if (option.Name == "--version")
    {
      noValue();
      line.Version = true;
    }
    else if (option.Name == "--no-viewer")
    {
      noValue();
      line.ShowViewer = false;
    }
    else if (option.Name == "--output" || option.Name == "-o")
    {
      line.OutputFile = OutputFileOf(option.Name, takeValue());
    }
    else if (option.Name == "--threads")
    {
      line.Threads = ThreadsOf(option.Name, takeValue());
    }
    else
    {
      throw CommandLineError("unknown option " + option.Name);
    }
  }
  return line;
}

// Runs a program as a child process for a test: feeds its standard input,
// captures its standard output and standard error apart, and kills it when it
// outlives a time limit, so that a hanging program fails its test instead of
// stalling the suite.
#ifndef VELMORA_RUN_PROCESS_H
#define VELMORA_RUN_PROCESS_H

#include <string>
#include <utility>
#include <vector>

struct ProcessOptions
{
  std::string Input;            // written to standard input
  bool KeepInputOpen = false;   // leave standard input open after Input, so a
                                // child that waits for more runs into the time limit
  std::string WorkingDirectory; // the child's current directory; empty keeps ours
  std::vector<std::pair<std::string, std::string>> Environment; // set in the child
  double TimeoutSeconds = 30.0;
};

struct ProcessResult
{
  std::string Out;
  std::string Err;
  int ExitCode = -1; // the exit status when the child exited, else -1
  int Signal = 0;    // the signal that ended the child, else 0
  bool TimedOut = false;
  long PeakKilobytes = 0; // the child's peak resident memory
};

// The C view of strings for exec and spawn calls: a pointer to each, then null.
// The strings must outlive the pointers.
std::vector<char*> CStringPointers(std::vector<std::string>& strings);

// Starts program with the argument vector argv (argv[0] included, as the child
// sees it) and waits for it to end or for the time limit.
// \throw std::runtime_error when the child cannot be started
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& argv,
  const ProcessOptions& options = ProcessOptions());

#endif

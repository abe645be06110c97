// What --help and --version print.
#ifndef VELMORA_HELP_TEXT_H
#define VELMORA_HELP_TEXT_H

#include <string>

// The usage line of the whole command line, options included.
std::string UsageLine(const std::string& programName);

// What the program does, the usage, the parameters with sensible values, the
// options, the formats and the exit codes.
std::string HelpText(const std::string& programName);

// "Velmora 0.0"
std::string VersionLine();

#endif

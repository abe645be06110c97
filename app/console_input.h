// Reading the run parameters: a word or a number typed at the console, and a
// number given on the command line.
//
// Console reads follow the stream's state as the standard streams do: once
// input has ended or failed, every later read returns at once and leaves its
// variable as it was. A typed number with no digit where it should begin, or
// one that does not fit an int, leaves the stream failed.
#ifndef VELMORA_CONSOLE_INPUT_H
#define VELMORA_CONSOLE_INPUT_H

#include <cstddef>
#include <istream>

// Room for a typed file name: 255 characters and the terminating zero.
constexpr std::size_t FileNameBufferSize = 256;

// At most this many characters (sign and base prefix included) make a typed number.
constexpr int ConsoleNumberWidth = 15;

enum class WordRead
{
  Taken,   // the word is in the buffer, zero-terminated
  Ended,   // input had ended or failed before a word began; buffer untouched
  TooLong, // the word has more than 255 characters; refused, stream failed
  HasNul   // the word holds a NUL byte and would name another file; refused, stream failed
};

// Skips white space and takes the characters up to the next white space, which
// stays in the input with whatever follows it.
WordRead ReadFileNameWord(std::istream& in, char (&buffer)[FileNameBufferSize]);

enum class NumberRead
{
  Taken,     // value holds the number
  Ended,     // input had ended or failed before the number began; value untouched
  NoDigits,  // no digit where the number should begin; value is 0, stream failed
  OutOfRange // value is INT_MAX or INT_MIN, stream failed
};

// Skips white space, takes an optional sign, then digits in the base they
// select: 0x or 0X hexadecimal, another leading 0 octal, decimal otherwise.
// Stops at the first character that cannot continue the number or after
// ConsoleNumberWidth characters; the rest stays in the input.
NumberRead ReadConsoleInt(std::istream& in, int& value);

// What became of a run parameter that must be a whole number.
enum class WholeNumber
{
  Taken,      // value holds it
  Ended,      // typed: input had ended or failed before a word began; value untouched
  NotWhole,   // not an optional sign followed by digits only
  OutOfRange, // whole, but outside the int range
  TooLong     // typed: longer than ConsoleNumberWidth characters; refused, never split
};

// A number given on the command line: an optional sign, then decimal digits
// and nothing else ("010" is 10; "", " 5", "0x10", "12abc" and "2.5" are not
// whole numbers), within the int range.
WholeNumber ParseCommandLineInt(const std::string& text, int& value);

// A number typed at the console: the next word (up to white space, which stays
// in the input), read in the bases of ReadConsoleInt ("0x14" is 20, "024" is
// 20) and held to the same rule: the whole word is the number ("20abc",
// "2.5", "08" and "0x" are not whole numbers). A word of more than
// ConsoleNumberWidth characters is refused, its rest left unread.
// @param[out] word  the word as typed, at most ConsoleNumberWidth + 1 characters
WholeNumber ReadTypedInt(std::istream& in, int& value, std::string& word);

#endif

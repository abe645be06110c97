// Reading typed words and numbers, and converting command-line numbers.

#include "app/console_input.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

namespace
{
// What is left in the stream's buffer after a read, whatever the stream's state.
std::string Rest(std::istream& in)
{
  return std::string(std::istreambuf_iterator<char>(in.rdbuf()), std::istreambuf_iterator<char>());
}

constexpr int Untouched = 77;

struct NumberCase
{
  std::string Input;
  NumberRead Outcome;
  int Value;
  std::string Rest;
  bool Ended; // the read met the end of input
};

void PrintTo(const NumberCase& row, std::ostream* out)
{
  *out << testing::PrintToString(row.Input);
}

const NumberCase NumberCases[] = {
  { "42", NumberRead::Taken, 42, "", true },
  { "  \t\n 42 x", NumberRead::Taken, 42, " x", false },
  { "-42\n", NumberRead::Taken, -42, "\n", false },
  { "+7\n", NumberRead::Taken, 7, "\n", false },
  { "12 3\n", NumberRead::Taken, 12, " 3\n", false },
  { "12abc", NumberRead::Taken, 12, "abc", false },
  { "010\n", NumberRead::Taken, 8, "\n", false },
  { "-010\n", NumberRead::Taken, -8, "\n", false },
  { "08\n", NumberRead::Taken, 0, "8\n", false },
  { "0\n", NumberRead::Taken, 0, "\n", false },
  { "0x10\n", NumberRead::Taken, 16, "\n", false },
  { "0X1f\n", NumberRead::Taken, 31, "\n", false },
  { "-0xFF\n", NumberRead::Taken, -255, "\n", false },
  { "0x", NumberRead::Taken, 0, "", true },
  { "0xg", NumberRead::Taken, 0, "g", false },
  { "-", NumberRead::NoDigits, 0, "", true },
  { "- 5", NumberRead::NoDigits, 0, " 5", false },
  { "+-5", NumberRead::NoDigits, 0, "-5", false },
  { "x10", NumberRead::NoDigits, 0, "x10", false },
  { ".5", NumberRead::NoDigits, 0, ".5", false },
  { std::string("\0" "5", 2), NumberRead::NoDigits, 0, std::string("\0" "5", 2), false },
  { "\xff" "5", NumberRead::NoDigits, 0, "\xff" "5", false },
  { "", NumberRead::Ended, Untouched, "", true },
  { " \t\r\n", NumberRead::Ended, Untouched, "", true },
  { "2147483647\n", NumberRead::Taken, INT_MAX, "\n", false },
  { "2147483648\n", NumberRead::OutOfRange, INT_MAX, "\n", false },
  { "-2147483648\n", NumberRead::Taken, INT_MIN, "\n", false },
  { "-2147483649\n", NumberRead::OutOfRange, INT_MIN, "\n", false },
  { "0x7fffffff\n", NumberRead::Taken, INT_MAX, "\n", false },
  { "0x80000000\n", NumberRead::OutOfRange, INT_MAX, "\n", false },
  { "-0x80000000\n", NumberRead::Taken, INT_MIN, "\n", false },
  // Fifteen characters at most, sign and prefix included; skipped blanks do not count.
  { "000000000000012", NumberRead::Taken, 10, "", false },
  { "          000000000000012\n", NumberRead::Taken, 10, "\n", false },
  { "0000000000000012", NumberRead::Taken, 1, "2", false },
  { "-000000000000012", NumberRead::Taken, -1, "2", false },
  { "0x0000000000001F", NumberRead::Taken, 1, "F", false },
  { "1234567890123456", NumberRead::OutOfRange, INT_MAX, "6", false },
  { std::string(40, '1'), NumberRead::OutOfRange, INT_MAX, std::string(25, '1'), false },
  { "-" + std::string(39, '9'), NumberRead::OutOfRange, INT_MIN, std::string(25, '9'), false },
};

class ConsoleNumber : public testing::TestWithParam<NumberCase>
{
};

TEST_P(ConsoleNumber, ReadsAsTyped)
{
  const NumberCase& row = GetParam();
  std::istringstream in(row.Input);
  int value = Untouched;
  EXPECT_EQ(ReadConsoleInt(in, value), row.Outcome);
  EXPECT_EQ(value, row.Value);
  EXPECT_EQ(in.fail(), row.Outcome != NumberRead::Taken);
  EXPECT_EQ(in.eof(), row.Ended);
  EXPECT_EQ(Rest(in), row.Rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleNumber, testing::ValuesIn(NumberCases));

TEST(ConsoleReads, EveryReadAfterAFailureReturnsAtOnce)
{
  const std::pair<std::string, std::string> cases[] = {
    { "x 5 6\n", "x 5 6\n" },
    { "99999999999 5 6\n", " 5 6\n" },
    { "", "" },
  };
  for (const auto& [input, rest] : cases)
  {
    SCOPED_TRACE(input);
    std::istringstream in(input);
    int first = Untouched;
    ASSERT_NE(ReadConsoleInt(in, first), NumberRead::Taken);
    int second = Untouched;
    char word[FileNameBufferSize] = "kept";
    EXPECT_EQ(ReadConsoleInt(in, second), NumberRead::Ended);
    EXPECT_EQ(ReadFileNameWord(in, word), WordRead::Ended);
    EXPECT_EQ(second, Untouched);
    EXPECT_STREQ(word, "kept");
    EXPECT_EQ(Rest(in), rest);
  }
}

TEST(ConsoleReads, NumbersFollowOneAnotherOnALine)
{
  std::istringstream in("model.vtk\r\n12 0x1A\r\n-3");
  char word[FileNameBufferSize];
  int n = 0;
  int iterations = 0;
  int third = 0;
  ASSERT_EQ(ReadFileNameWord(in, word), WordRead::Taken);
  ASSERT_EQ(ReadConsoleInt(in, n), NumberRead::Taken);
  ASSERT_EQ(ReadConsoleInt(in, iterations), NumberRead::Taken);
  ASSERT_EQ(ReadConsoleInt(in, third), NumberRead::Taken);
  EXPECT_STREQ(word, "model.vtk");
  EXPECT_EQ(n, 12);
  EXPECT_EQ(iterations, 26);
  EXPECT_EQ(third, -3);
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(ReadConsoleInt(in, third), NumberRead::Ended);
  EXPECT_EQ(third, -3);
}

struct WordCase
{
  std::string Input;
  WordRead Outcome;
  std::string Word;
  std::string Rest;
};

void PrintTo(const WordCase& row, std::ostream* out)
{
  *out << testing::PrintToString(row.Input.substr(0, 40));
}

const WordCase WordCases[] = {
  { "model.vtk", WordRead::Taken, "model.vtk", "" },
  { "  \n\tmodel.vtk 5\n", WordRead::Taken, "model.vtk", " 5\n" },
  { "my model.vtk\n", WordRead::Taken, "my", " model.vtk\n" },
  { "dir/mod\xc3\xa8le.vtk\n", WordRead::Taken, "dir/mod\xc3\xa8le.vtk", "\n" },
  { "", WordRead::Ended, "kept", "" },
  { " \t\n", WordRead::Ended, "kept", "" },
  { std::string(255, 'a'), WordRead::Taken, std::string(255, 'a'), "" },
  { std::string(255, 'a') + " 5", WordRead::Taken, std::string(255, 'a'), " 5" },
  { std::string(256, 'a'), WordRead::TooLong, "", "a" },
  { std::string(1000, 'a') + " 5", WordRead::TooLong, "", std::string(745, 'a') + " 5" },
  { std::string("ab\0cd 5", 7), WordRead::HasNul, "", std::string("\0cd 5", 5) },
};

class FileNameWord : public testing::TestWithParam<WordCase>
{
};

TEST_P(FileNameWord, ReadsOneWordIntoTheBuffer)
{
  const WordCase& row = GetParam();
  std::istringstream in(row.Input);
  char buffer[FileNameBufferSize] = "kept";
  EXPECT_EQ(ReadFileNameWord(in, buffer), row.Outcome);
  EXPECT_EQ(std::string(buffer), row.Word);
  EXPECT_EQ(in.fail(), row.Outcome != WordRead::Taken);
  EXPECT_EQ(Rest(in), row.Rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNameWord, testing::ValuesIn(WordCases));

struct CommandLineCase
{
  const char* Text;
  int Value;
};

const CommandLineCase CommandLineCases[] = {
  { "12", 12 },
  { "", 0 },
  { "abc", 0 },
  { "010", 10 },
  { "0x10", 0 },
  { " \t\n42", 42 },
  { "-5", -5 },
  { "+5", 5 },
  { "12abc", 12 },
  { "1 2", 1 },
  { "- 5", 0 },
  { "--5", 0 },
  { "2147483647", INT_MAX },
  { "-2147483648", INT_MIN },
  // Past 32 bits the value wraps around modulo 2^32.
  { "2147483648", INT_MIN },
  { "4294967297", 1 },
  { "-4294967295", 1 },
  { "99999999999999999999", 1661992959 },
  { "10000000000000000000000000000000000000000", 0 },
};

class CommandLineNumber : public testing::TestWithParam<CommandLineCase>
{
};

TEST_P(CommandLineNumber, ConvertsInDecimal)
{
  EXPECT_EQ(ConvertCommandLineInt(GetParam().Text), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineNumber, testing::ValuesIn(CommandLineCases));
}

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
  // Going through rdbuf() passes by the stream's state flags; extraction with the stream's own
  // operators would give nothing once a read has failed or met the end. The call also empties the
  // buffer, so a second call on the same stream returns an empty string.
  return std::string(std::istreambuf_iterator<char>(in.rdbuf()), std::istreambuf_iterator<char>());
}

// Preset in an output variable to show whether a read wrote to it. No row expects 77 as a number
// read, so finding it afterwards means the variable was left alone.
constexpr int Untouched = 77;

// One input and everything a single ReadConsoleInt call must leave behind. Value is checked for
// failed reads too: 0 when there are no digits, the nearer int limit when out of range, Untouched
// when the input ended first.
struct NumberCase
{
  std::string Input;
  NumberRead Outcome;
  int Value;
  std::string Rest;
  // An empty Rest does not imply this. "42" is read until the end is met, but fifteen digits stop
  // the read at the width limit before it looks further, so that row expects false with nothing
  // left.
  bool Ended; // the read met the end of input
};

// GoogleTest finds this by argument type and uses it to name the row in its output. PrintToString
// escapes the NUL and 0xff bytes that some inputs hold.
void PrintTo(const NumberCase& row, std::ostream* out)
{
  *out << testing::PrintToString(row.Input);
}

// The prefix picks the base, so "010" gives 8, and "08" gives 0 with the 8 left unread because it
// is no octal digit. Of the sixteen characters in "0000000000000012" the first fifteen are taken,
// giving 1 and leaving "2". The literals with "\0" and "\xff" are split so that the 5 is not
// absorbed into the escape, and the explicit length 2 keeps the string from ending at the NUL.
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
  { std::string("\0"
                "5",
      2),
    NumberRead::NoDigits, 0,
    std::string("\0"
                "5",
      2),
    false },
  { "\xff"
    "5",
    NumberRead::NoDigits, 0,
    "\xff"
    "5",
    false },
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
  // Every outcome but Taken must leave the stream failed, out of range included; that is what
  // stops the reads that follow.
  EXPECT_EQ(in.fail(), row.Outcome != NumberRead::Taken);
  EXPECT_EQ(in.eof(), row.Ended);
  EXPECT_EQ(Rest(in), row.Rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleNumber, testing::ValuesIn(NumberCases));

TEST(ConsoleReads, EveryReadAfterAFailureReturnsAtOnce)
{
  // The three ways a first read can fail: no digits, out of range, and no input. The eleven nines
  // fit in the width, so they are consumed whole and only " 5 6\n" remains.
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
    // Digits may still be waiting in the buffer, yet the outcome is Ended, because the stream is
    // already in a failed state. Neither read may consume anything or write to its output.
    EXPECT_EQ(ReadConsoleInt(in, second), NumberRead::Ended);
    EXPECT_EQ(ReadFileNameWord(in, word), WordRead::Ended);
    EXPECT_EQ(second, Untouched);
    EXPECT_STREQ(word, "kept");
    EXPECT_EQ(Rest(in), rest);
  }
}

TEST(ConsoleReads, NumbersFollowOneAnotherOnALine)
{
  // The carriage return counts as white space: it ends the name and is skipped before the 12. The
  // last number runs up to the end of input, which sets eof without failing that read; only the
  // next one reports Ended.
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

// Word is the buffer's content after the call. The test presets "kept", which survives only when
// no word was found; a word that is too long or holds a NUL leaves an empty string.
struct WordCase
{
  std::string Input;
  WordRead Outcome;
  std::string Word;
  std::string Rest;
};

// Cut to 40 characters because some inputs run to a thousand.
void PrintTo(const WordCase& row, std::ostream* out)
{
  *out << testing::PrintToString(row.Input.substr(0, 40));
}

// The longest word taken has 255 characters. A longer one is consumed only that far, so 1000
// letters leave 745. A NUL stops the read and stays in the stream: "ab" is consumed and the rest
// begins at the NUL.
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

// Shared by the command-line and typed tables. Value is compared only for Taken, so the zeros in
// the refused rows are never used.
struct WholeNumberCase
{
  std::string Text;
  WholeNumber Outcome;
  int Value; // when taken
};

std::ostream& operator<<(std::ostream& out, const WholeNumberCase& row)
{
  return out << '"' << row.Text << '"';
}

// Decimal only: an optional sign, digits, nothing else, within an int.
const WholeNumberCase CommandLineCases[] = {
  { "12", WholeNumber::Taken, 12 },
  { "010", WholeNumber::Taken, 10 },
  { "-5", WholeNumber::Taken, -5 },
  { "+5", WholeNumber::Taken, 5 },
  { "2147483647", WholeNumber::Taken, INT_MAX },
  { "-2147483648", WholeNumber::Taken, INT_MIN },
  { "", WholeNumber::NotWhole, 0 },
  { "abc", WholeNumber::NotWhole, 0 },
  { "0x10", WholeNumber::NotWhole, 0 },
  { " 42", WholeNumber::NotWhole, 0 },
  { "42 ", WholeNumber::NotWhole, 0 },
  { "12abc", WholeNumber::NotWhole, 0 },
  { "2.9e3", WholeNumber::NotWhole, 0 },
  { "1 2", WholeNumber::NotWhole, 0 },
  { "-", WholeNumber::NotWhole, 0 },
  { "--5", WholeNumber::NotWhole, 0 },
  { "+-5", WholeNumber::NotWhole, 0 },
  { "2147483648", WholeNumber::OutOfRange, 0 },
  { "-2147483649", WholeNumber::OutOfRange, 0 },
  { "4294967316", WholeNumber::OutOfRange, 0 },
  { "10000000000000000000000000000000000000000", WholeNumber::OutOfRange, 0 },
};

class CommandLineNumber : public testing::TestWithParam<WholeNumberCase>
{
};

// A refused text must leave the variable as it was, unlike ReadConsoleInt, which stores 0 or a
// limit. The row 4294967316 is 2^32 + 20, which would pass for 20 if it were cut to 32 bits.
TEST_P(CommandLineNumber, IsWholeOrRefused)
{
  int value = -77;
  EXPECT_EQ(ParseCommandLineInt(GetParam().Text, value), GetParam().Outcome);
  EXPECT_EQ(value, GetParam().Outcome == WholeNumber::Taken ? GetParam().Value : -77);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineNumber, testing::ValuesIn(CommandLineCases));

// Typed: the word after white space, in the typed reader's bases, whole.
const WholeNumberCase TypedCases[] = {
  { "  20\n", WholeNumber::Taken, 20 },
  { "0x14", WholeNumber::Taken, 20 },
  { "024", WholeNumber::Taken, 20 },
  { "-0X1f", WholeNumber::Taken, -31 },
  { "000000000000003", WholeNumber::Taken, 3 },
  { "20abc", WholeNumber::NotWhole, 0 },
  { "2.5", WholeNumber::NotWhole, 0 },
  { "twenty", WholeNumber::NotWhole, 0 },
  { "08", WholeNumber::NotWhole, 0 },
  { "0x", WholeNumber::NotWhole, 0 },
  { "-", WholeNumber::NotWhole, 0 },
  { "+-5", WholeNumber::NotWhole, 0 },
  { std::string("2\0", 2), WholeNumber::NotWhole, 0 },
  { "2147483648", WholeNumber::OutOfRange, 0 },
  { "0x80000000", WholeNumber::OutOfRange, 0 },
  { "0000000000000002", WholeNumber::TooLong, 0 },
  { "00000000000000000000020", WholeNumber::TooLong, 0 },
  { " \t\n", WholeNumber::Ended, 0 },
};

class TypedNumber : public testing::TestWithParam<WholeNumberCase>
{
};

// Where ReadConsoleInt takes the leading part of "20abc" or "08", this reader refuses the word as
// a whole. Fifteen characters are still accepted, sixteen are TooLong even when the value is
// small.
TEST_P(TypedNumber, IsWholeOrRefused)
{
  std::istringstream in(GetParam().Text);
  int value = -77;
  std::string word;
  EXPECT_EQ(ReadTypedInt(in, value, word), GetParam().Outcome);
  EXPECT_EQ(value, GetParam().Outcome == WholeNumber::Taken ? GetParam().Value : -77);
  // One character past the width is enough to tell that a word is too long, so the word handed
  // back stays bounded however much was typed.
  EXPECT_LE(word.size(), static_cast<std::size_t>(ConsoleNumberWidth + 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedNumber, testing::ValuesIn(TypedCases));

TEST(TypedNumbers, FollowOneAnotherOnALineAndLeaveTheRest)
{
  std::istringstream in("20 3\nrest");
  int n = 0;
  int iterations = 0;
  std::string word;
  ASSERT_EQ(ReadTypedInt(in, n, word), WholeNumber::Taken);
  ASSERT_EQ(ReadTypedInt(in, iterations, word), WholeNumber::Taken);
  EXPECT_EQ(n, 20);
  EXPECT_EQ(iterations, 3);
  // The second read stops at the white space after the 3 without consuming it, so the line break
  // is the next character.
  EXPECT_EQ(in.get(), '\n');
}
}

#include "app/console_input.h"

#include <climits>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>

namespace
{
using Traits = std::istream::traits_type;

bool IsWhiteSpace(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and returns the stream's buffer positioned on the first
// other character, or null when input has ended or failed before one.
std::streambuf* StartRead(std::istream& in)
{
  std::streambuf* buffer = in.rdbuf();
  if (!buffer)
  {
    in.setstate(std::ios_base::badbit);
    return nullptr;
  }
  if (!in.good())
  {
    in.setstate(std::ios_base::failbit);
    return nullptr;
  }
  int c = buffer->sgetc();
  while (c != Traits::eof() && IsWhiteSpace(c))
  {
    c = buffer->snextc();
  }
  if (c == Traits::eof())
  {
    in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return nullptr;
  }
  return buffer;
}

int DigitValue(int c, int base)
{
  int digit = base;
  if (c >= '0' && c <= '9')
  {
    digit = c - '0';
  }
  else if (c >= 'a' && c <= 'f')
  {
    digit = c - 'a' + 10;
  }
  else if (c >= 'A' && c <= 'F')
  {
    digit = c - 'A' + 10;
  }
  return digit < base ? digit : -1;
}

// The characters of one typed number, at most ConsoleNumberWidth of them.
class NumberField
{
public:
  explicit NumberField(std::streambuf* buffer)
    : Buffer(buffer)
  {
  }

  // The next character, or eof when input ends or the field is full.
  int Peek()
  {
    if (this->Taken >= ConsoleNumberWidth)
    {
      return Traits::eof();
    }
    const int c = this->Buffer->sgetc();
    if (c == Traits::eof())
    {
      this->InputEnded = true;
    }
    return c;
  }

  void Take()
  {
    this->Buffer->sbumpc();
    ++this->Taken;
  }

  bool Ended() const { return this->InputEnded; }

private:
  std::streambuf* Buffer;
  int Taken = 0;
  bool InputEnded = false;
};
}

WordRead ReadFileNameWord(std::istream& in, char (&buffer)[FileNameBufferSize])
{
  std::streambuf* input = StartRead(in);
  if (!input)
  {
    return WordRead::Ended;
  }

  std::size_t length = 0;
  int c = input->sgetc();
  while (c != Traits::eof() && !IsWhiteSpace(c))
  {
    if (length == FileNameBufferSize - 1 || c == '\0')
    {
      buffer[0] = '\0';
      in.setstate(std::ios_base::failbit);
      return c == '\0' ? WordRead::HasNul : WordRead::TooLong;
    }
    buffer[length++] = Traits::to_char_type(c);
    c = input->snextc();
  }
  buffer[length] = '\0';
  if (c == Traits::eof())
  {
    in.setstate(std::ios_base::eofbit);
  }
  return WordRead::Taken;
}

NumberRead ReadConsoleInt(std::istream& in, int& value)
{
  std::streambuf* input = StartRead(in);
  if (!input)
  {
    return NumberRead::Ended;
  }

  NumberField field(input);
  bool negative = false;
  int c = field.Peek();
  if (c == '+' || c == '-')
  {
    negative = c == '-';
    field.Take();
    c = field.Peek();
  }

  // A leading zero counts as a digit even when the prefix "0x" ends the
  // number: the value is then 0, as the standard streams read it.
  int base = 10;
  bool anyDigit = false;
  if (c == '0')
  {
    field.Take();
    anyDigit = true;
    base = 8;
    c = field.Peek();
    if (c == 'x' || c == 'X')
    {
      field.Take();
      base = 16;
      c = field.Peek();
    }
  }

  // Fifteen characters hold at most 15 decimal digits, far inside 64 bits.
  long long magnitude = 0;
  for (int digit = DigitValue(c, base); digit >= 0; digit = DigitValue(c, base))
  {
    field.Take();
    anyDigit = true;
    magnitude = magnitude * base + digit;
    c = field.Peek();
  }

  if (field.Ended())
  {
    in.setstate(std::ios_base::eofbit);
  }
  if (!anyDigit)
  {
    value = 0;
    in.setstate(std::ios_base::failbit);
    return NumberRead::NoDigits;
  }
  const long long number = negative ? -magnitude : magnitude;
  if (number > INT_MAX || number < INT_MIN)
  {
    value = number > 0 ? INT_MAX : INT_MIN;
    in.setstate(std::ios_base::failbit);
    return NumberRead::OutOfRange;
  }
  value = static_cast<int>(number);
  return NumberRead::Taken;
}

WholeNumber ParseCommandLineInt(const std::string& text, int& value)
{
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size())
  {
    return WholeNumber::NotWhole;
  }
  long long magnitude = 0;
  bool outOfRange = false;
  for (; i < text.size(); ++i)
  {
    if (text[i] < '0' || text[i] > '9')
    {
      return WholeNumber::NotWhole;
    }
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > std::int64_t{ INT_MAX } + 1)
    {
      outOfRange = true;
      magnitude = std::int64_t{ INT_MAX } + 1;
    }
  }
  const long long number = text[0] == '-' ? -magnitude : magnitude;
  if (outOfRange || number > INT_MAX || number < INT_MIN)
  {
    return WholeNumber::OutOfRange;
  }
  value = static_cast<int>(number);
  return WholeNumber::Taken;
}

WholeNumber ReadTypedInt(std::istream& in, int& value, std::string& word)
{
  word.clear();
  std::streambuf* input = StartRead(in);
  if (!input)
  {
    return WholeNumber::Ended;
  }
  int c = input->sgetc();
  while (c != Traits::eof() && !IsWhiteSpace(c))
  {
    word += Traits::to_char_type(c);
    if (word.size() > static_cast<std::size_t>(ConsoleNumberWidth))
    {
      in.setstate(std::ios_base::failbit);
      return WholeNumber::TooLong;
    }
    c = input->snextc();
  }
  if (c == Traits::eof())
  {
    in.setstate(std::ios_base::eofbit);
  }

  // A base prefix alone has no digit of its base.
  const std::size_t digits = (word[0] == '+' || word[0] == '-') ? 1 : 0;
  const std::string unsignedPart = word.substr(digits);
  if (unsignedPart == "0x" || unsignedPart == "0X")
  {
    return WholeNumber::NotWhole;
  }
  std::istringstream typed(word);
  int number = 0;
  const NumberRead read = ReadConsoleInt(typed, number);
  if (read == NumberRead::OutOfRange && typed.rdbuf()->sgetc() == Traits::eof())
  {
    return WholeNumber::OutOfRange;
  }
  if (read != NumberRead::Taken || typed.rdbuf()->sgetc() != Traits::eof())
  {
    return WholeNumber::NotWhole;
  }
  value = number;
  return WholeNumber::Taken;
}

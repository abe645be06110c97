#include "io/layout_scan.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

std::string LayoutScan::Lower(std::string word)
{
  for (char& c : word)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

bool LayoutScan::StartsWith(const std::string& word, const char* prefix)
{
  return word.compare(0, std::strlen(prefix), prefix) == 0;
}

int LayoutScan::BinaryValueSize(const std::string& type)
{
  static const struct
  {
    const char* Name;
    int Size;
  } sizes[] = { { "bit", 0 }, { "char", 1 }, { "signed_char", 1 }, { "unsigned_char", 1 },
    { "short", 2 }, { "unsigned_short", 2 }, { "int", 4 }, { "unsigned_int", 4 }, { "float", 4 },
    { "long", 8 }, { "unsigned_long", 8 }, { "double", 8 }, { "vtkidtype", 4 },
    { "vtktypeint64", 8 }, { "vtktypeuint64", 8 } };
  for (const auto& entry : sizes)
  {
    if (type == entry.Name)
    {
      return entry.Size;
    }
  }
  return -1;
}

std::string LayoutScan::Shown(const std::string& word)
{
  std::string shown;
  for (char c : word.substr(0, 40))
  {
    shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  }
  return word.size() > 40 ? shown + "..." : shown;
}

bool LayoutScan::ParseInt(const std::string& word, long long& value)
{
  if (word.empty() || word.size() > 12)
  {
    return false;
  }
  std::size_t i = (word[0] == '+' || word[0] == '-') ? 1 : 0;
  if (i == word.size())
  {
    return false;
  }
  value = 0;
  for (; i < word.size(); ++i)
  {
    if (!std::isdigit(static_cast<unsigned char>(word[i])))
    {
      return false;
    }
    value = value * 10 + (word[i] - '0');
  }
  if (word[0] == '-')
  {
    value = -value;
  }
  return value >= INT_MIN && value <= INT_MAX;
}

bool LayoutScan::IsNumberWord(const std::string& word, ValueKind kind)
{
  std::size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
  const auto digits = [&word, &i]
  {
    const std::size_t from = i;
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])))
    {
      ++i;
    }
    return i - from;
  };
  std::size_t mantissa = digits();
  if (kind == ValueKind::Whole)
  {
    return mantissa > 0 && i == word.size() && mantissa <= 18;
  }
  if (i < word.size() && word[i] == '.')
  {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0)
  {
    return false;
  }
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E'))
  {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
    {
      ++i;
    }
    if (digits() == 0)
    {
      return false;
    }
  }
  return i == word.size() &&
    (kind == ValueKind::Float ? std::isfinite(std::strtof(word.c_str(), nullptr))
                              : std::isfinite(std::strtod(word.c_str(), nullptr)));
}

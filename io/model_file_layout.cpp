#include "io/model_file_layout.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace
{
std::string Lower(std::string word)
{
  for (char& c : word)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

bool StartsWith(const std::string& word, const char* prefix)
{
  return word.compare(0, std::strlen(prefix), prefix) == 0;
}

// Bytes of one binary value of a legacy data type name; 0 for "bit" (packed)
// and -1 for a name the reader does not know. The format keeps vtkIdType
// values as 32-bit ints.
int BinaryValueSize(const std::string& type)
{
  static const struct
  {
    const char* Name;
    int Size;
  } sizes[] = { { "bit", 0 }, { "char", 1 }, { "signed_char", 1 }, { "unsigned_char", 1 },
    { "short", 2 }, { "unsigned_short", 2 }, { "int", 4 }, { "unsigned_int", 4 },
    { "float", 4 }, { "long", 8 }, { "unsigned_long", 8 }, { "double", 8 },
    { "vtkidtype", 4 }, { "vtktypeint64", 8 }, { "vtktypeuint64", 8 } };
  for (const auto& entry : sizes)
  {
    if (type == entry.Name)
    {
      return entry.Size;
    }
  }
  return -1;
}

// A word of the file as it can be shown on one line of an error.
std::string Shown(const std::string& word)
{
  std::string shown;
  for (char c : word.substr(0, 40))
  {
    shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  }
  return word.size() > 40 ? shown + "..." : shown;
}

// Parses a whole word as a decimal int, as the reader's int extraction would.
bool ParseInt(const std::string& word, long long& value)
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

enum class ValueKind
{
  Whole,
  Float,
  Double
};

// Whether the whole word is a number the reader's stream extraction takes to
// its end: digits with an optional sign, for reals also a point and an
// exponent, and no overflow of the type. Anything else ("nan", "0x10", "1.5f")
// stops the extraction inside or at the word, and the reader with it.
bool IsNumberWord(const std::string& word, ValueKind kind)
{
  std::size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
  const auto digits = [&word, &i] {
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

// Walks the file the way VTK's legacy polydata reader reads it.
class LayoutScan
{
public:
  LayoutScan(const std::string& fileName, std::ifstream& in, long long fileSize)
    : FileName(fileName)
    , In(in)
    , FileSize(fileSize)
  {
  }

  void Run()
  {
    if (!this->ReadHeader())
    {
      return;
    }
    std::string word;
    if (!this->NextString(word) || !StartsWith(Lower(word), "dataset") ||
      !this->NextString(word) || !StartsWith(Lower(word), "polydata"))
    {
      return;
    }
    while (this->NextString(word))
    {
      const std::string keyword = Lower(word);
      if (StartsWith(keyword, "field"))
      {
        if (!this->ScanField())
        {
          return;
        }
      }
      else if (StartsWith(keyword, "points"))
      {
        this->ScanPoints();
      }
      else if (StartsWith(keyword, "vertices"))
      {
        this->ScanCells("vertices");
      }
      else if (StartsWith(keyword, "lines"))
      {
        this->ScanCells("lines");
      }
      else if (StartsWith(keyword, "polygons"))
      {
        this->ScanCells("polygons");
      }
      else if (StartsWith(keyword, "triangle_strips"))
      {
        this->ScanCells("triangle strips");
      }
      else
      {
        return;
      }
    }
  }

private:
  // The version line (a version that cannot be read counts as 3.0), the title
  // line and the ASCII or BINARY word.
  bool ReadHeader()
  {
    static const char prefix[] = "# vtk DataFile Version";
    char line[256];
    if (!this->ReadLine(line) || std::strncmp(line, prefix, sizeof prefix - 1) != 0)
    {
      return false;
    }
    int minor = 0;
    if (std::sscanf(line + sizeof prefix - 1, "%d.%d", &this->MajorVersion, &minor) != 2)
    {
      this->MajorVersion = 3;
    }
    if (!this->ReadLine(line))
    {
      return false;
    }
    std::string format;
    if (!this->NextString(format))
    {
      return false;
    }
    format = Lower(format);
    if (StartsWith(format, "binary"))
    {
      this->Binary = true;
    }
    else if (!StartsWith(format, "ascii"))
    {
      return false;
    }
    return true;
  }

  // As the reader does: 255 characters kept, the rest of a longer line dropped.
  bool ReadLine(char (&line)[256])
  {
    this->In.getline(line, 256);
    if (this->In.fail())
    {
      if (this->In.eof() || this->In.gcount() != 255)
      {
        return false;
      }
      this->In.clear();
      this->In.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return true;
  }

  // A value: the whole word up to the next white space.
  bool NextWord(std::string& word) { return static_cast<bool>(this->In >> word); }

  // A keyword, name or type: the reader takes at most 255 characters of a
  // word and the rest of a longer one as the next word.
  bool NextString(std::string& word)
  {
    this->In.width(255);
    return static_cast<bool>(this->In >> word);
  }

  long long Remaining()
  {
    const long long at = static_cast<long long>(this->In.tellg());
    return at < 0 ? 0 : this->FileSize - at;
  }

  long long NextCount(const char* section)
  {
    std::string word;
    long long value = 0;
    if (!this->NextWord(word))
    {
      RefuseModel(this->FileName, std::string("the file ends in the header of the ") + section);
    }
    if (!ParseInt(word, value) || value < 0)
    {
      RefuseModel(this->FileName, std::string("the ") + section + " header has \"" + Shown(word) +
          "\" where a count from 0 to " + FormatInt(INT_MAX) + " should be");
    }
    return value;
  }

  // Refuses a declared number of values the rest of the file cannot hold: an
  // ASCII value takes at least a digit and a separator, a binary one its size.
  void CheckFits(long long values, int binarySize, const char* section)
  {
    const long long remaining = this->Remaining();
    const bool fits = !this->Binary ? values <= remaining / 2 + 1
      : binarySize == 0             ? values / 8 <= remaining
                                    : values <= remaining / binarySize;
    if (!fits)
    {
      RefuseModel(this->FileName, std::string("the ") + section + " section declares " +
          FormatInt(values) + " values, more than the rest of the file (" +
          FormatInt(remaining) + " bytes) can hold");
    }
  }

  void SkipAsciiValues(long long values, ValueKind kind, const char* section)
  {
    std::string word;
    for (long long i = 0; i < values; ++i)
    {
      if (!this->NextWord(word))
      {
        RefuseModel(this->FileName, std::string("the file ends inside the ") + section + " section");
      }
      if (!IsNumberWord(word, kind))
      {
        RefuseModel(this->FileName, std::string("the ") + section + " section has \"" + Shown(word) +
            "\" where " + (kind == ValueKind::Whole ? "a whole number" : "a number") +
            " should be");
      }
    }
  }

  // A binary block starts after the rest of the line that announced it; an
  // empty one is not there at all.
  void SkipBinaryValues(long long values, int binarySize, const char* section)
  {
    if (values == 0)
    {
      return;
    }
    char rest[256];
    this->In.getline(rest, 256);
    this->In.clear();
    const long long bytes = binarySize == 0 ? (values + 7) / 8 : values * binarySize;
    if (bytes > this->Remaining())
    {
      RefuseModel(this->FileName, std::string("the file ends inside the ") + section + " section");
    }
    this->In.seekg(bytes, std::ios::cur);
  }

  // A typed block of values (the point coordinates, the offsets and the
  // connectivity of the cell layout since version 5).
  void ScanValues(long long values, const char* section)
  {
    std::string type;
    if (!this->NextString(type))
    {
      RefuseModel(this->FileName, std::string("the file ends before the type of the ") + section);
    }
    this->ScanTypedValues(values, type, section);
  }

  void ScanTypedValues(long long values, const std::string& type, const char* section)
  {
    const int binarySize = BinaryValueSize(Lower(type));
    if (binarySize < 0)
    {
      RefuseModel(this->FileName, std::string("the ") + section + " have the unknown data type \"" +
          Shown(type) + "\"");
    }
    this->CheckFits(values, binarySize, section);
    if (this->Binary)
    {
      this->SkipBinaryValues(values, binarySize, section);
    }
    else
    {
      const std::string lowerType = Lower(type);
      this->SkipAsciiValues(values,
        lowerType == "float"    ? ValueKind::Float
          : lowerType == "double" ? ValueKind::Double
                                  : ValueKind::Whole,
        section);
    }
  }

  // Field data of the whole model: a name, the number of arrays, and per array
  // its name, components, tuples, type and values. The reader crashes when any
  // of it cannot be read. Arrays of strings are not followed; the scan ends
  // there.
  bool ScanField()
  {
    std::string word;
    if (!this->NextString(word))
    {
      RefuseModel(this->FileName, "the file ends in the header of the field data");
    }
    const long long arrayCount = this->NextCount("field data");
    if (arrayCount > this->Remaining() / 2 + 1)
    {
      RefuseModel(this->FileName, "the field data declares " + FormatInt(arrayCount) +
          " arrays, more than the rest of the file can hold");
    }
    for (long long i = 0; i < arrayCount; ++i)
    {
      if (!this->NextString(word))
      {
        RefuseModel(this->FileName, "the file ends inside the field data");
      }
      if (word == "NULL_ARRAY")
      {
        continue;
      }
      const long long components = this->NextCount("field data");
      const long long tuples = this->NextCount("field data");
      std::string type;
      if (!this->NextString(type))
      {
        RefuseModel(this->FileName, "the file ends inside the field data");
      }
      const std::string lowerType = Lower(type);
      if (lowerType == "string" || lowerType == "utf8_string")
      {
        return false;
      }
      if (BinaryValueSize(lowerType) < 0)
      {
        RefuseModel(this->FileName, "the field data array \"" + Shown(word) +
            "\" has the unknown data type \"" + Shown(type) + "\"");
      }
      this->ScanTypedValues(components * tuples, type, "field data");
    }
    return true;
  }

  void ScanPoints()
  {
    const long long count = this->NextCount("points");
    this->ScanValues(3 * count, "points");
  }

  void ScanCells(const char* section)
  {
    const long long cellCount = this->NextCount(section);
    const long long size = this->NextCount(section);
    if (this->MajorVersion >= 5)
    {
      this->ScanCellBlocks(cellCount, size, section);
    }
    else
    {
      this->ScanLegacyCells(cellCount, size, section);
    }
  }

  // Since version 5: "OFFSETS type" and its values, "CONNECTIVITY type" and
  // its values. Whether the offsets fit together is checked on the cells read.
  void ScanCellBlocks(long long offsetCount, long long connectivitySize, const char* section)
  {
    if (offsetCount < 1)
    {
      return;
    }
    const char* blocks[] = { "offsets", "connectivity" };
    const long long counts[] = { offsetCount, connectivitySize };
    for (int b = 0; b < 2; ++b)
    {
      std::string word;
      if (!this->NextString(word) || Lower(word) != blocks[b])
      {
        return;
      }
      this->ScanValues(counts[b], section);
    }
  }

  // Before version 5: size ints, each cell its point count then its point ids.
  // The reader goes on from a stream it has closed when one of them is missing
  // or unreadable, so every one is checked here, and how they group.
  void ScanLegacyCells(long long cellCount, long long size, const char* section)
  {
    this->CheckFits(size, 4, section);
    if (cellCount > size)
    {
      RefuseModel(this->FileName, std::string("the ") + section + " section declares " +
          FormatInt(cellCount) + " cells in only " + FormatInt(size) + " numbers");
    }
    if (this->Binary)
    {
      char rest[256];
      this->In.getline(rest, 256);
      this->In.clear();
      if (size * 4 > this->Remaining())
      {
        RefuseModel(this->FileName, std::string("the file ends inside the ") + section + " section");
      }
    }
    long long cellsSeen = 0;
    long long idsLeft = 0;
    for (long long i = 0; i < size; ++i)
    {
      const long long value = this->Binary ? this->NextBinaryInt() : this->NextAsciiInt(section);
      if (idsLeft > 0)
      {
        --idsLeft;
        continue;
      }
      if (value < 0 || value > size - i - 1)
      {
        RefuseModel(this->FileName, std::string("the ") + section + " section has a cell of " +
            FormatInt(value) + " points where " + FormatInt(size - i - 1) +
            " numbers are left in it");
      }
      idsLeft = value;
      ++cellsSeen;
    }
    if (cellsSeen != cellCount)
    {
      RefuseModel(this->FileName, std::string("the ") + section + " section declares " +
          FormatInt(cellCount) + " cells but lists " + FormatInt(cellsSeen));
    }
  }

  long long NextAsciiInt(const char* section)
  {
    std::string word;
    long long value = 0;
    if (!this->NextWord(word))
    {
      RefuseModel(this->FileName, std::string("the file ends inside the ") + section + " section");
    }
    if (!ParseInt(word, value))
    {
      RefuseModel(this->FileName, std::string("the ") + section + " section has \"" + Shown(word) +
          "\" where a whole number should be");
    }
    return value;
  }

  long long NextBinaryInt()
  {
    unsigned char bytes[4];
    this->In.read(reinterpret_cast<char*>(bytes), 4);
    const std::uint32_t bits = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
      (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
    return static_cast<std::int32_t>(bits);
  }

  const std::string& FileName;
  std::ifstream& In;
  const long long FileSize;
  int MajorVersion = 0;
  bool Binary = false;
};
}

void CheckModelFileLayout(const std::string& fileName)
{
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
  {
    return;
  }
  in.seekg(0, std::ios::end);
  const long long fileSize = static_cast<long long>(in.tellg());
  in.seekg(0, std::ios::beg);
  if (fileSize <= 0)
  {
    return;
  }
  LayoutScan(fileName, in, fileSize).Run();
}

#include "io/ply_layout.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
enum class Encoding
{
  Ascii,
  LittleEndian,
  BigEndian
};

struct Property
{
  std::string Name;
  bool IsList = false;
  int CountSize = 0; // bytes of a list's count
  int ValueSize = 0; // bytes of a value (the list's items for a list)
  bool CountIsInteger = true;
  bool CountIsSigned = false;
  bool ValueIsInteger = true;
  bool ValueIsSigned = false;
};

struct Element
{
  std::string Name;
  unsigned long long Count = 0;
  std::vector<Property> Properties;
};

// Bytes of a PLY scalar type; 0 for a name the reader does not know.
int TypeSize(const std::string& type, bool& integer)
{
  static const struct
  {
    const char* Name;
    int Size;
    bool Integer;
  } types[] = { { "char", 1, true }, { "int8", 1, true }, { "uchar", 1, true },
    { "uint8", 1, true }, { "short", 2, true }, { "int16", 2, true }, { "ushort", 2, true },
    { "uint16", 2, true }, { "int", 4, true }, { "int32", 4, true }, { "uint", 4, true },
    { "uint32", 4, true }, { "float", 4, false }, { "float32", 4, false }, { "double", 8, false },
    { "float64", 8, false } };
  for (const auto& entry : types)
  {
    if (type == entry.Name)
    {
      integer = entry.Integer;
      return entry.Size;
    }
  }
  return 0;
}

// A number as a text PLY file writes one: digits with an optional sign,
// point and exponent, or inf and nan.
bool IsNumber(const std::string& word)
{
  if (word.empty())
  {
    return false;
  }
  bool digit = false;
  for (char c : word)
  {
    const bool isDigit = c >= '0' && c <= '9';
    digit = digit || isDigit;
    if (!isDigit && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
    {
      return word == "inf" || word == "-inf" || word == "nan" || word == "-nan";
    }
  }
  return digit;
}

class PlyWalk
{
public:
  PlyWalk(const std::string& fileName, std::ifstream& in)
    : FileName(fileName)
    , In(in)
  {
  }

  void ReadHeader()
  {
    std::string line;
    if (!this->NextHeaderLine(line) || line != "ply")
    {
      this->Refuse("it does not start with the line \"ply\"");
    }
    while (this->NextHeaderLine(line))
    {
      std::istringstream words(line);
      std::string keyword;
      words >> keyword;
      if (keyword == "end_header")
      {
        this->CheckFormatGiven();
        this->CheckEveryElementHasProperties();
        this->CheckVertexElement();
        return;
      }
      if (keyword == "format")
      {
        this->ReadFormat(words);
      }
      else if (keyword == "element")
      {
        this->ReadElement(words);
      }
      else if (keyword == "property")
      {
        this->ReadProperty(words);
      }
      else if (keyword.empty())
      {
        // VTK 9.1's reader gives up on it, and leaks the comments read before.
        this->Refuse("its header has an empty line");
      }
      else if (keyword != "comment" && keyword != "obj_info")
      {
        this->Refuse("its header has a line the reader does not know (\"" + keyword + "\")");
      }
    }
    this->Refuse("its header does not end with \"end_header\"");
  }

  void WalkData()
  {
    for (const Element& element : this->Elements)
    {
      for (unsigned long long i = 0; i < element.Count; ++i)
      {
        if (this->Format == Encoding::Ascii)
        {
          this->WalkAsciiInstance(element, i);
        }
        else
        {
          this->WalkBinaryInstance(element, i);
        }
      }
    }
  }

private:
  [[noreturn]] void Refuse(const std::string& problem) { RefuseModel(this->FileName, problem); }

  [[noreturn]] void RefuseShort(const Element& element, unsigned long long i)
  {
    this->Refuse("the file ends, or a line is short, in " + element.Name + " " +
      FormatInt(static_cast<long long>(i)) + " of the " +
      FormatInt(static_cast<long long>(element.Count)) + " its header declares");
  }

  bool NextHeaderLine(std::string& line)
  {
    // The reader takes header lines of at most 4096 characters.
    if (!std::getline(this->In, line) || line.size() > 4096)
    {
      return false;
    }
    if (!line.empty() && line.back() == '\r')
    {
      line.pop_back();
    }
    this->CheckText(line, "its header", true);
    return true;
  }

  // The reader splits a line into words in place and, at a NUL byte or
  // another control character, reads on past the line's end; it takes the
  // byte 0xFF for the end of the file; a text line longer than its 4096-byte
  // buffer is split. Text PLY has none of these, and its data no byte past
  // ASCII (a header's comment may hold UTF-8, which has no 0xFF).
  void CheckText(const std::string& line, const std::string& where, bool header = false)
  {
    if (line.size() > 4000)
    {
      this->Refuse(where + " has a line longer than 4000 characters");
    }
    for (char c : line)
    {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 && c != '\t' && c != '\r' && c != '\n')
      {
        this->Refuse(where + " has a control character in a line of text");
      }
      if (byte == 0xFF || (!header && byte >= 0x80))
      {
        this->Refuse(where + " has a byte that is not text in a line of text");
      }
    }
  }

  void ReadFormat(std::istringstream& words)
  {
    if (this->FormatGiven)
    {
      this->Refuse("its header has a second format line");
    }
    std::string name;
    words >> name;
    if (name == "ascii")
    {
      this->Format = Encoding::Ascii;
    }
    else if (name == "binary_little_endian")
    {
      this->Format = Encoding::LittleEndian;
    }
    else if (name == "binary_big_endian")
    {
      this->Format = Encoding::BigEndian;
    }
    else
    {
      this->Refuse("its header names an unknown format (\"" + name + "\")");
    }
    this->FormatGiven = true;
  }

  void CheckFormatGiven()
  {
    if (!this->FormatGiven)
    {
      this->Refuse("its header has no format line");
    }
  }

  // The reader frees what it read of each element's properties on closing
  // the file, and frees a wild pointer for an element that has none.
  void CheckEveryElementHasProperties()
  {
    for (const Element& element : this->Elements)
    {
      if (element.Properties.empty())
      {
        this->Refuse("its element " + element.Name + " has no properties");
      }
    }
  }

  // The reader looks up the vertex element and its coordinates, and a face
  // element's list of vertex indices, without checking that they are there.
  void CheckVertexElement()
  {
    for (const Element& element : this->Elements)
    {
      if (element.Name == "face")
      {
        bool found = false;
        for (const Property& property : element.Properties)
        {
          found = found || (property.IsList && property.Name == "vertex_indices");
        }
        if (!found)
        {
          this->Refuse("its face element has no list property vertex_indices");
        }
      }
    }
    for (const Element& element : this->Elements)
    {
      if (element.Name != "vertex")
      {
        continue;
      }
      for (const char* coordinate : { "x", "y", "z" })
      {
        bool found = false;
        for (const Property& property : element.Properties)
        {
          found = found || (!property.IsList && property.Name == coordinate);
        }
        if (!found)
        {
          this->Refuse(std::string("its vertex element has no property ") + coordinate);
        }
      }
      this->VertexCount = element.Count;
      return;
    }
    this->Refuse("its header declares no vertex element");
  }

  void ReadElement(std::istringstream& words)
  {
    Element element;
    std::string count;
    words >> element.Name >> count;
    char* end = nullptr;
    element.Count = std::strtoull(count.c_str(), &end, 10);
    if (element.Name.empty() || count.empty() || *end != '\0' || count[0] == '-' ||
      element.Count > (1ull << 40))
    {
      this->Refuse("its header has an element line without a count the reader can take");
    }
    this->Elements.push_back(element);
  }

  void ReadProperty(std::istringstream& words)
  {
    if (this->Elements.empty())
    {
      this->Refuse("its header has a property before any element");
    }
    Property property;
    std::string type;
    words >> type;
    bool integer = true;
    if (type == "list")
    {
      std::string countType;
      std::string valueType;
      words >> countType >> valueType >> property.Name;
      property.IsList = true;
      property.CountSize = TypeSize(countType, property.CountIsInteger);
      property.CountIsSigned = countType[0] != 'u';
      property.ValueSize = TypeSize(valueType, property.ValueIsInteger);
      property.ValueIsSigned = valueType[0] != 'u';
      if (property.CountSize == 0 || property.ValueSize == 0)
      {
        this->Refuse("its header has a list property of an unknown type");
      }
    }
    else
    {
      words >> property.Name;
      property.ValueSize = TypeSize(type, integer);
      if (property.ValueSize == 0)
      {
        this->Refuse("its header has a property of an unknown type (\"" + type + "\")");
      }
    }
    if (property.Name.empty())
    {
      this->Refuse("its header has a property without a name");
    }
    this->Elements.back().Properties.push_back(property);
  }

  // One line as the reader takes it: through the new line, split into words
  // at spaces and tabs only.
  bool ReadAsciiWords(std::vector<std::string>& words)
  {
    std::string line;
    int c = 0;
    while (line.size() < 4095 && (c = this->In.get()) != std::char_traits<char>::eof())
    {
      line += static_cast<char>(c);
      if (c == '\n')
      {
        break;
      }
    }
    if (line.empty())
    {
      return false;
    }
    if (c == std::char_traits<char>::eof())
    {
      // VTK 9.1's reader frees a line's words twice when the file ends in it.
      this->Refuse("its data ends in a line without a new line");
    }
    this->CheckText(line, "the data");
    line = line.substr(0, line.find('\n'));
    words.clear();
    std::string word;
    for (char character : line + " ")
    {
      if (character == ' ' || character == '\t')
      {
        if (!word.empty())
        {
          words.push_back(word);
        }
        word.clear();
      }
      else
      {
        word += character;
      }
    }
    return true;
  }

  void WalkAsciiInstance(const Element& element, unsigned long long i)
  {
    std::vector<std::string> words;
    if (!this->ReadAsciiWords(words))
    {
      this->RefuseShort(element, i);
    }
    for (const std::string& word : words)
    {
      if (!IsNumber(word))
      {
        this->Refuse(element.Name + " " + FormatInt(static_cast<long long>(i)) +
          " has a value that is not a number");
      }
    }
    std::size_t next = 0;
    for (const Property& property : element.Properties)
    {
      if (next >= words.size())
      {
        this->RefuseShort(element, i);
      }
      const std::string& word = words[next++];
      if (!property.IsList)
      {
        continue;
      }
      const long long count = std::atoi(word.c_str());
      if (count < 0 || static_cast<unsigned long long>(count) > words.size() - next)
      {
        this->Refuse(element.Name + " " + FormatInt(static_cast<long long>(i)) + " has a list of " +
          FormatInt(count) + " values, more than its line holds");
      }
      if (this->NamesVertices(element, property))
      {
        for (long long k = 0; k < count; ++k)
        {
          this->CheckVertexIndex(
            element, i, std::atoi(words[next + static_cast<std::size_t>(k)].c_str()));
        }
      }
      next += static_cast<std::size_t>(count);
    }
  }

  // The reader looks up the points of a face of more than three corners
  // (to cut it into triangles) without checking that they are there.
  bool NamesVertices(const Element& element, const Property& property) const
  {
    return element.Name == "face" && property.Name == "vertex_indices";
  }

  void CheckVertexIndex(const Element& element, unsigned long long i, long long index)
  {
    if (index < 0 || static_cast<unsigned long long>(index) >= this->VertexCount)
    {
      this->Refuse(element.Name + " " + FormatInt(static_cast<long long>(i)) + " names vertex " +
        FormatInt(index) + ", but the file has " +
        FormatInt(static_cast<long long>(this->VertexCount)));
    }
  }

  bool ReadBytes(char* bytes, std::size_t size)
  {
    return static_cast<bool>(this->In.read(bytes, static_cast<std::streamsize>(size)));
  }

  long long ListCount(const char* bytes, int size, bool integer, bool isSigned)
  {
    unsigned char ordered[8];
    for (int k = 0; k < size; ++k)
    {
      ordered[k] = static_cast<unsigned char>(
        this->Format == Encoding::LittleEndian ? bytes[k] : bytes[size - 1 - k]);
    }
    if (!integer)
    {
      if (size == 4)
      {
        float value;
        std::memcpy(&value, ordered, 4);
        return value >= 0 && value < 1e12f ? static_cast<long long>(value) : -1;
      }
      double value;
      std::memcpy(&value, ordered, 8);
      return value >= 0 && value < 1e12 ? static_cast<long long>(value) : -1;
    }
    unsigned long long magnitude = 0;
    for (int k = size - 1; k >= 0; --k)
    {
      magnitude = (magnitude << 8) | ordered[k];
    }
    // Counts are taken as the reader takes them, into an int: a signed
    // type's top bit, or the top bit of four bytes, makes a negative count.
    const bool top = (ordered[size - 1] & 0x80) != 0;
    return top && (isSigned || size == 4) ? -1 : static_cast<long long>(magnitude);
  }

  void WalkBinaryInstance(const Element& element, unsigned long long i)
  {
    char bytes[8];
    for (const Property& property : element.Properties)
    {
      if (!property.IsList)
      {
        if (!this->ReadBytes(bytes, static_cast<std::size_t>(property.ValueSize)))
        {
          this->RefuseShort(element, i);
        }
        continue;
      }
      if (!this->ReadBytes(bytes, static_cast<std::size_t>(property.CountSize)))
      {
        this->RefuseShort(element, i);
      }
      const long long count =
        ListCount(bytes, property.CountSize, property.CountIsInteger, property.CountIsSigned);
      const std::streamoff here = this->In.tellg();
      const long long left = static_cast<long long>(this->FileSize - here);
      if (count < 0 || count > left / property.ValueSize)
      {
        this->Refuse(element.Name + " " + FormatInt(static_cast<long long>(i)) + " has a list of " +
          FormatInt(count) + " values, more than the rest of the file holds");
      }
      if (!this->NamesVertices(element, property))
      {
        this->In.seekg(count * property.ValueSize, std::ios::cur);
        continue;
      }
      for (long long k = 0; k < count; ++k)
      {
        if (!this->ReadBytes(bytes, static_cast<std::size_t>(property.ValueSize)))
        {
          this->RefuseShort(element, i);
        }
        this->CheckVertexIndex(element, i,
          ListCount(bytes, property.ValueSize, property.ValueIsInteger, property.ValueIsSigned));
      }
    }
  }

public:
  std::streamoff FileSize = 0;

private:
  const std::string& FileName;
  std::ifstream& In;
  Encoding Format = Encoding::Ascii;
  bool FormatGiven = false;
  std::vector<Element> Elements;
  unsigned long long VertexCount = 0;
};
}

void CheckPlyLayout(const std::string& fileName)
{
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
  {
    return;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  PlyWalk walk(fileName, in);
  walk.FileSize = size;
  walk.ReadHeader();
  walk.WalkData();
}

/*
 * Turns the bytes of a PLY file, ASCII or binary, into a vtkPolyData. HeaderReader parses the
 * header into elements and properties; PrepareFaces and PrepareVertices then size the VTK arrays
 * and note in each property they use its role and a raw pointer to where its values go. DataReader
 * walks the elements in file order, writing through those pointers and gathering face lists in
 * Polygons. The ids are checked against the vertex count before the cell array is built. Input
 * that breaks a rule ends in RefuseModel, which does not return.
 */
#include "io/ply_reader.h"

#include "io/grown_array.h"
#include "io/model_refusal.h"
#include "io/slice_threads.h"
#include "io/text_numbers.h"

#include "console/console.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkFloatArray.h"
#include "vtkIdTypeArray.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkUnsignedCharArray.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// The order of the values is the index into the names of NameOf, so a type added or moved here
// must be added or moved there too.
enum class Type : std::uint8_t
{
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Float32,
  Float64
};

// The final 4 covers Int32, UInt32 and Float32. The size is used both to step through binary data
// and to bound how many values can still follow.
constexpr int SizeOf(Type type)
{
  return type == Type::Int8 || type == Type::UInt8 ? 1
    : type == Type::Int16 || type == Type::UInt16  ? 2
    : type == Type::Float64                        ? 8
                                                   : 4;
}

bool IsWhole(Type type)
{
  return type != Type::Float32 && type != Type::Float64;
}

const char* NameOf(Type type)
{
  static const char* const names[] = { "char", "uchar", "short", "ushort", "int", "uint", "float",
    "double" };
  return names[static_cast<int>(type)];
}

// Both spellings of a type, such as uchar and uint8, give the same Type. On an unknown word, type
// is left as it was and the result is false.
bool TypeNamed(const std::string& word, Type& type)
{
  static const struct
  {
    const char* Name;
    Type Kind;
  } known[] = { { "char", Type::Int8 }, { "int8", Type::Int8 }, { "uchar", Type::UInt8 },
    { "uint8", Type::UInt8 }, { "short", Type::Int16 }, { "int16", Type::Int16 },
    { "ushort", Type::UInt16 }, { "uint16", Type::UInt16 }, { "int", Type::Int32 },
    { "int32", Type::Int32 }, { "uint", Type::UInt32 }, { "uint32", Type::UInt32 },
    { "float", Type::Float32 }, { "float32", Type::Float32 }, { "double", Type::Float64 },
    { "float64", Type::Float64 } };
  for (const auto& entry : known)
  {
    if (word == entry.Name)
    {
      type = entry.Kind;
      return true;
    }
  }
  return false;
}

// What a property becomes in the mesh.
enum class Role : std::uint8_t
{
  // The value is still read, since the next one starts where it ends, but it is stored nowhere.
  Skip,
  Float, // a float of the points, normals or texture coordinates
  Byte,  // an unsigned char of the colours or the intensity
  // The list of a face's vertex numbers, pushed to Polygons instead of being written through a
  // pointer.
  Indices
};

// One property line of the header. The first four fields come from the header; the role, pointer
// and stride are filled in by Assign or PrepareFaces before the data is read.
struct Property
{
  std::string Name;
  Type Kind = Type::Float32;
  bool IsList = false;
  // Has a meaning only when IsList is true; PropertyOf has then made sure that it is a
  // whole-number type.
  Type CountKind = Type::UInt8;
  Role Use = Role::Skip;
  // Where a Float or Byte value of instance i goes: Out + i * Stride.
  float* FloatOut = nullptr;
  unsigned char* ByteOut = nullptr;
  // Counted in values, not bytes. For the second component of a three-component float array,
  // FloatOut is the array's start + 1 and Stride is 3, so instance 2 goes to float 1 + 2 * 3 = 7.
  int Stride = 0;
};

struct Element
{
  std::string Name;
  std::uint64_t Count = 0;
  std::vector<Property> Properties;
  // Kept for refusals made after the header is read, which name the element's line and not the
  // property's own.
  long HeaderLine = 0;

  // The pointer goes into Properties and lasts until that vector grows, so it may be kept once the
  // header is complete. HeaderReader refuses a repeated name, so there is at most one match.
  Property* Find(const char* name)
  {
    for (Property& property : this->Properties)
    {
      if (property.Name == name)
      {
        return &property;
      }
    }
    return nullptr;
  }
};

enum class Encoding
{
  Ascii,
  BinaryLittleEndian,
  BinaryBigEndian
};

struct Header
{
  Encoding Format = Encoding::Ascii;
  std::vector<Element> Elements;
  // The offset of the first byte after the end_header line and its newline. It is at most the size
  // of the file.
  std::size_t DataStart = 0;
};

// Splits at runs of spaces and tabs, so leading, trailing or doubled blanks give no empty words,
// and a blank line gives an empty vector.
std::vector<std::string> Words(const char* begin, const char* end)
{
  std::vector<std::string> words;
  while (begin != end)
  {
    while (begin != end && (*begin == ' ' || *begin == '\t'))
    {
      ++begin;
    }
    const char* start = begin;
    while (begin != end && *begin != ' ' && *begin != '\t')
    {
      ++begin;
    }
    if (begin != start)
    {
      words.emplace_back(start, begin);
    }
  }
  return words;
}

class HeaderReader
{
public:
  HeaderReader(const std::string& fileName, const char* bytes, std::size_t size)
    : FileName(fileName)
    , Bytes(bytes)
    , Size(size)
  {
  }

  // Goes line by line up to end_header. The three keywords that build the header check their own
  // words; the rules on the order of lines are kept here.
  Header Read()
  {
    Header header;
    bool formatSeen = false;
    bool ended = false;
    std::size_t at = 0;
    long line = 0;
    while (!ended)
    {
      if (at >= this->Size)
      {
        this->Refuse("its header has no end_header line");
      }
      // The test above leaves at least one byte to search. A last line without a newline runs to
      // the end of the file, and unless it is end_header the next turn refuses the header.
      const char* begin = this->Bytes + at;
      const char* newline = static_cast<const char*>(std::memchr(begin, '\n', this->Size - at));
      const char* end = newline ? newline : this->Bytes + this->Size;
      at = static_cast<std::size_t>(end - this->Bytes) + (newline ? 1 : 0);
      // Accepts lines ending in CR LF. The step to the next line was taken from the newline, so
      // dropping the CR here does not shift where the data starts.
      if (end != begin && end[-1] == '\r')
      {
        --end;
      }
      ++line;
      if (line == 1)
      {
        if (std::string(begin, end) != "ply")
        {
          this->Refuse("it does not start with the line \"ply\"");
        }
        continue;
      }
      const std::vector<std::string> words = Words(begin, end);
      if (words.empty())
      {
        continue;
      }
      const std::string& keyword = words[0];
      if (keyword == "comment" || keyword == "obj_info")
      {
        continue;
      }
      // Comes after the skip of comment and obj_info lines, so these may hold any bytes, while
      // names and types that go into messages or comparisons may not hold control characters.
      for (const char* c = begin; c != end; ++c)
      {
        if (static_cast<unsigned char>(*c) < 0x20 && *c != '\t')
        {
          this->Refuse(line, "a control character in the line");
        }
      }
      if (keyword == "format")
      {
        if (formatSeen || words.size() != 3)
        {
          this->Refuse(line,
            formatSeen ? "a second format line" : "the format line needs a format and a version");
        }
        formatSeen = true;
        if (words[1] == "ascii")
        {
          header.Format = Encoding::Ascii;
        }
        else if (words[1] == "binary_little_endian")
        {
          header.Format = Encoding::BinaryLittleEndian;
        }
        else if (words[1] == "binary_big_endian")
        {
          header.Format = Encoding::BinaryBigEndian;
        }
        else
        {
          this->Refuse(line, "unknown format \"" + EscapeControlCharacters(words[1]) + "\"");
        }
      }
      else if (keyword == "element")
      {
        header.Elements.push_back(this->ElementOf(words, line));
      }
      else if (keyword == "property")
      {
        if (header.Elements.empty())
        {
          this->Refuse(line, "a property before any element");
        }
        Element& element = header.Elements.back();
        Property property = this->PropertyOf(words, line);
        // Checked before the push, since later lookups by name take the first match and would
        // never see a second property of that name.
        if (element.Find(property.Name.c_str()))
        {
          this->Refuse(line,
            "element " + EscapeControlCharacters(element.Name) + " declares property " +
              EscapeControlCharacters(property.Name) + " twice");
        }
        element.Properties.push_back(std::move(property));
      }
      else if (keyword == "end_header")
      {
        ended = true;
      }
      else
      {
        this->Refuse(line, "unknown keyword \"" + EscapeControlCharacters(keyword) + "\"");
      }
      // Tested after the line is handled, so both an element line and end_header fail here when no
      // format line came first.
      if (!formatSeen && (ended || !header.Elements.empty()))
      {
        this->Refuse(line, "no format line before it");
      }
    }
    header.DataStart = at;
    return header;
  }

private:
  [[noreturn]] void Refuse(const std::string& problem) const
  {
    RefuseModel(this->FileName, problem);
  }

  [[noreturn]] void Refuse(long line, const std::string& problem) const
  {
    RefuseModel(this->FileName, "PLY header line " + FormatInt(line) + ": " + problem);
  }

  Element ElementOf(const std::vector<std::string>& words, long line) const
  {
    if (words.size() != 3)
    {
      this->Refuse(line, "an element needs a name and a count");
    }
    Element element;
    element.Name = words[1];
    element.HeaderLine = line;
    const std::string& count = words[2];
    std::int64_t value = 0;
    // The count is parsed as a signed 64-bit number and refused below zero, so the unsigned Count
    // can be cast back to a signed type later without changing its value.
    if (!ParseWholeWord(count.data(), count.data() + count.size(), value) || value < 0)
    {
      this->Refuse(line,
        "the count \"" + EscapeControlCharacters(count) + "\" of element " +
          EscapeControlCharacters(element.Name) + " is not a whole number, 0 or more");
    }
    element.Count = static_cast<std::uint64_t>(value);
    return element;
  }

  // Reads either "property float x", three words with the type second, or "property list uchar int
  // vertex_indices", five words with the count type third and the value type fourth.
  Property PropertyOf(const std::vector<std::string>& words, long line) const
  {
    Property property;
    const bool list = words.size() > 1 && words[1] == "list";
    if (words.size() != (list ? 5u : 3u))
    {
      this->Refuse(line,
        list ? "a list property needs a count type, a value type and a name"
             : "a property needs a type and a name");
    }
    property.IsList = list;
    property.Name = words.back();
    const std::string& typeName = words[list ? 3 : 1];
    if (!TypeNamed(typeName, property.Kind))
    {
      this->Refuse(line, "unknown type \"" + EscapeControlCharacters(typeName) + "\"");
    }
    if (list)
    {
      if (!TypeNamed(words[2], property.CountKind))
      {
        this->Refuse(line, "unknown type \"" + EscapeControlCharacters(words[2]) + "\"");
      }
      // ReadElement takes the length of a list from Value::Whole, which stays 0 for a real type,
      // so a list counted by floats would be read as empty and what follows it misread.
      if (!IsWhole(property.CountKind))
      {
        this->Refuse(line,
          "the list " + EscapeControlCharacters(property.Name) + " is counted by " + words[2] +
            ", not by a whole-number type");
      }
    }
    return property;
  }

  // A reference, so the string passed to the constructor must outlive the reader.
  const std::string& FileName;
  const char* Bytes;
  std::size_t Size;
};

// A value as read: whole-number types in Whole, the others in Real.
struct Value
{
  std::int64_t Whole = 0;
  double Real = 0;
};

// The step through double is exact for whole numbers of up to 32 bits, so a value is rounded once,
// on the way to float: 16777217 becomes 16777216.
float AsFloat(Type type, const Value& value)
{
  return IsWhole(type) ? static_cast<float>(static_cast<double>(value.Whole))
                       : static_cast<float>(value.Real);
}

// As vtkPLYReader stores a value in an unsigned char: the low byte of a whole
// number; a real number clamped to the unsigned ints first.
unsigned char AsByte(Type type, const Value& value)
{
  // The conversion to unsigned wraps, so 300 gives 44 and -1 gives 255.
  if (IsWhole(type))
  {
    return static_cast<unsigned char>(static_cast<std::uint32_t>(value.Whole));
  }
  // The limit for floats is the largest float below 2 to the 32nd. Converting a real number
  // outside the range of the unsigned type is undefined, hence the clamp, and NaN is made 0
  // because min and max would not reliably remove it. A value of 300.7 becomes 300 and then 44.
  const double high = type == Type::Float32 ? 4294967040.0 : 4294967295.0;
  const double real = std::isnan(value.Real) ? 0.0 : std::min(std::max(value.Real, 0.0), high);
  return static_cast<unsigned char>(static_cast<std::uint32_t>(real));
}

// Needed for ASCII words, which are parsed as 64-bit numbers whatever type the header declares.
// Binary values cannot leave the range of their type.
bool InRange(Type type, std::int64_t value)
{
  switch (type)
  {
    case Type::Int8:
      return value >= -128 && value <= 127;
    case Type::UInt8:
      return value >= 0 && value <= 255;
    case Type::Int16:
      return value >= -32768 && value <= 32767;
    case Type::UInt16:
      return value >= 0 && value <= 65535;
    case Type::Int32:
      return value >= INT32_MIN && value <= INT32_MAX;
    case Type::UInt32:
      return value >= 0 && value <= UINT32_MAX;
    default:
      return true;
  }
}

template <typename T>
T Load(const char* at, bool swap)
{
  // Copied byte by byte because values in the file need not be aligned: after the one-byte count
  // of a face, its 4-byte ids start at offset 1. With swap, the bytes 00 00 00 05 are reversed and
  // read as 5 on a little-endian machine.
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, at, sizeof(T));
  if (swap)
  {
    std::reverse(raw, raw + sizeof(T));
  }
  T value;
  std::memcpy(&value, raw, sizeof(T));
  return value;
}

// The polygons as they are read: offsets and point ids.
struct Polygons
{
  // Starts with a 0 pushed by ReadPlyBytes and gains the end of each face, so n faces make n + 1
  // entries and the ids of face f lie from Offsets[f] up to, but not including, Offsets[f + 1].
  GrownArray<vtkIdTypeArray> Offsets;
  GrownArray<vtkIdTypeArray> Ids;
  vtkIdType Vertices = 0;  // the vertex element's count
  bool IdsChecked = false; // every id found in [0, Vertices) on the way
};

// The data after the header, element after element.
class DataReader
{
public:
  DataReader(const std::string& fileName, const Header& header, const char* bytes, std::size_t size,
    int threads)
    : FileName(fileName)
    , Threads(threads)
    , Format(header.Format)
    , At(bytes + header.DataStart)
    , End(bytes + size)
    , Swap(
        (header.Format == Encoding::BinaryBigEndian) == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__))
  {
  }

  // Reads every instance of element, storing its values as its properties'
  // roles say; the face's index lists into polygons.
  void ReadElement(const Element& element, Polygons* polygons)
  {
    // An element without properties takes no data, whatever count it declares, so it is left
    // before the loop. The two block readers return true only when they have consumed the whole
    // element; on false, At has not moved and the loop below starts at the element's first byte.
    if (element.Properties.empty() || this->ReadPlainPoints(element) ||
      this->ReadPlainFaces(element, polygons))
    {
      return;
    }
    this->Current = &element;
    std::vector<Property> properties = element.Properties;
    for (std::uint64_t i = 0; i < element.Count; ++i)
    {
      // Read by Refuse, together with Current, to say which instance was at fault, so both must be
      // set before the first Read.
      this->Instance = i;
      for (Property& property : properties)
      {
        if (!property.IsList)
        {
          const Value value = this->Read(property.Kind, property);
          if (property.Use == Role::Float)
          {
            property.FloatOut[i * static_cast<std::uint64_t>(property.Stride)] =
              AsFloat(property.Kind, value);
          }
          else if (property.Use == Role::Byte)
          {
            property.ByteOut[i * static_cast<std::uint64_t>(property.Stride)] =
              AsByte(property.Kind, value);
          }
          continue;
        }
        // Count types may be signed, so a binary char of 0xFF arrives as -1 and has to be caught
        // before the cast to unsigned below.
        const std::int64_t count = this->Read(property.CountKind, property).Whole;
        if (count < 0)
        {
          this->Refuse(property, "a list of " + FormatInt(count) + " values");
        }
        // Tested before anything is pushed, so a wrong count cannot make Ids grow beyond what the
        // file could fill. With 400 bytes left in a binary file, a list of ints may have at most
        // 100 values.
        if (static_cast<std::uint64_t>(count) > this->LeftFor(property.Kind))
        {
          this->Refuse(property,
            "a list of " + FormatInt(count) + " values, more than the rest of the file holds");
        }
        if (property.Use == Role::Indices)
        {
          for (std::int64_t k = 0; k < count; ++k)
          {
            // polygons is not null here: PrepareFaces gives this role to the face element alone,
            // and ReadPlyBytes passes polygons for that same element.
            polygons->Ids.Push(static_cast<vtkIdType>(this->Read(property.Kind, property).Whole));
          }
          // Pushed for an empty list too, which repeats the previous offset and keeps face numbers
          // in step with the file and with the cell data.
          polygons->Offsets.Push(static_cast<vtkIdType>(polygons->Ids.Size()));
        }
        else
        {
          // The values of an unused list are read one by one, so that At ends up behind them and a
          // malformed one is still refused.
          for (std::int64_t k = 0; k < count; ++k)
          {
            this->Read(property.Kind, property);
          }
        }
      }
    }
  }

  std::size_t Left() const { return static_cast<std::size_t>(this->End - this->At); }

private:
  // Binary data in the machine's byte order, as the writers of scans and VTK
  // write it, is read a block at a time where the element is laid out as most
  // files lay it out: vertices of x, y and z floats alone, faces of an
  // unsigned char count and int indices alone. Where such an element does not
  // fit in the data, nothing of it is kept and it is read value by value, so
  // that the refusal is the one that reading gives.
  bool IsPlainBinary() const { return this->Format != Encoding::Ascii && !this->Swap; }

  bool ReadPlainPoints(const Element& element)
  {
    const std::vector<Property>& p = element.Properties;
    if (!this->IsPlainBinary() || p.size() != 3)
    {
      return false;
    }
    float* out = p[0].FloatOut;
    for (int a = 0; a < 3; ++a)
    {
      // The pointers must lie one float apart in the order of the file. If the header declares z,
      // y, x, the first pointer is the array's start + 2 and the second is not one beyond it, so
      // the element goes to the general loop.
      if (p[a].IsList || p[a].Kind != Type::Float32 || p[a].Use != Role::Float ||
        p[a].Stride != 3 || p[a].FloatOut != out + a)
      {
        return false;
      }
    }
    constexpr std::size_t record = 3 * sizeof(float);
    // Written as a division so that a huge count cannot overflow a product.
    if (element.Count > this->Left() / record)
    {
      return false;
    }
    const char* data = this->At;
    // Each slice copies its own range of 12-byte records to the same range of the output, so the
    // slices do not write to each other's memory.
    ForSlices(static_cast<std::int64_t>(element.Count), this->Threads,
      [data, out](std::int64_t begin, std::int64_t end)
      {
        std::memcpy(out + 3 * begin, data + record * static_cast<std::size_t>(begin),
          record * static_cast<std::size_t>(end - begin));
      });
    this->At += element.Count * record;
    return true;
  }

  // Faces that all have the first one's corner count lie at a fixed stride,
  // as scanners and VTK write triangle meshes: copied a slice at a time on
  // the reader's threads, their ids checked against the vertex count on the
  // way. False, with nothing kept, when a face has another count.
  bool ReadUniformFaces(std::uint64_t count, bool isSigned, Polygons* polygons)
  {
    // The first byte is read just below, so there must be one. An element of no faces is finished
    // by the loop in ReadPlainFaces.
    if (count == 0 || this->Left() == 0)
    {
      return false;
    }
    // The first face's count is taken for the others and tested in each slice. Triangles give
    // records of 1 + 3 * 4 = 13 bytes, so face i starts at byte 13 * i.
    const std::size_t corners = static_cast<unsigned char>(*this->At);
    const std::size_t record = 1 + corners * sizeof(std::int32_t);
    if (count > this->Left() / record)
    {
      return false;
    }
    const std::size_t offsetsBefore = polygons->Offsets.Size();
    const std::size_t idsBefore = polygons->Ids.Size();
    // Both arrays get their full size before the slices start, so the pointers hold while the
    // slices write. If a face breaks the pattern, the sizes saved above are restored.
    vtkIdType* offsets = polygons->Offsets.Extend(static_cast<std::size_t>(count));
    vtkIdType* ids = polygons->Ids.Extend(static_cast<std::size_t>(count) * corners);
    const char* data = this->At;
    const vtkIdType vertices = polygons->Vertices;
    std::atomic<bool> uniform(true);
    std::atomic<bool> inRange(true);
    ForSlices(static_cast<std::int64_t>(count), this->Threads,
      [&](std::int64_t begin, std::int64_t end)
      {
        bool within = true;
        for (std::int64_t i = begin; i < end; ++i)
        {
          const char* at = data + static_cast<std::size_t>(i) * record;
          if (static_cast<unsigned char>(*at) != corners)
          {
            // The slice stops at once, since a face with another count means that the records
            // after it are not where the stride says.
            uniform = false;
            return;
          }
          ++at;
          vtkIdType* out = ids + static_cast<std::size_t>(i) * corners;
          for (std::size_t k = 0; k < corners; ++k, at += sizeof(std::int32_t))
          {
            const vtkIdType id = isSigned ? static_cast<vtkIdType>(Load<std::int32_t>(at, false))
                                          : static_cast<vtkIdType>(Load<std::uint32_t>(at, false));
            // Collected in a local variable and written to the shared flag at most once per slice.
            // An id out of range does not stop the copy, because CheckIndices has to find it again
            // to name it.
            within = within && id >= 0 && id < vertices;
            out[k] = id;
          }
          // The end of face i, worked out from its number so that slices need not wait for each
          // other. With triangles and no ids before them, faces 0 and 1 end at 3 and 6.
          offsets[i] =
            static_cast<vtkIdType>(idsBefore + static_cast<std::size_t>(i + 1) * corners);
        }
        if (!within)
        {
          inRange = false;
        }
      });
    if (!uniform)
    {
      polygons->Offsets.Truncate(offsetsBefore);
      polygons->Ids.Truncate(idsBefore);
      return false;
    }
    this->At += static_cast<std::size_t>(count) * record;
    // The flag speaks for the whole of Ids, and this pass has seen only the ids it added, hence
    // the test that there were none before. When it stays false, ReadPlyBytes runs CheckIndices.
    polygons->IdsChecked = inRange && idsBefore == 0;
    return true;
  }

  // Tries the fixed stride first, then walks the faces one after another, since with mixed corner
  // counts the start of a face is known only from the one before it.
  bool ReadPlainFaces(const Element& element, Polygons* polygons)
  {
    const std::vector<Property>& p = element.Properties;
    if (!this->IsPlainBinary() || polygons == nullptr || p.size() != 1 || !p[0].IsList ||
      p[0].Use != Role::Indices || p[0].CountKind != Type::UInt8 ||
      (p[0].Kind != Type::Int32 && p[0].Kind != Type::UInt32))
    {
      return false;
    }
    const bool isSigned = p[0].Kind == Type::Int32;
    if (this->ReadUniformFaces(element.Count, isSigned, polygons))
    {
      return true;
    }
    const std::size_t offsetsBefore = polygons->Offsets.Size();
    const std::size_t idsBefore = polygons->Ids.Size();
    // A local cursor; At is moved only once the last face has been read, which is what lets the
    // caller start over when this returns false.
    const char* at = this->At;
    for (std::uint64_t i = 0; i < element.Count; ++i)
    {
      const std::size_t left = static_cast<std::size_t>(this->End - at);
      const std::size_t count = left == 0 ? 0 : static_cast<unsigned char>(*at);
      // Covers both a missing count byte and a list cut short. A quad needs 1 + 4 * 4 = 17 bytes,
      // so with 16 left what was pushed is taken back and the general loop makes the refusal.
      if (left == 0 || left < 1 + count * sizeof(std::int32_t))
      {
        polygons->Offsets.Truncate(offsetsBefore);
        polygons->Ids.Truncate(idsBefore);
        return false;
      }
      ++at;
      for (std::size_t k = 0; k < count; ++k, at += sizeof(std::int32_t))
      {
        polygons->Ids.Push(isSigned ? static_cast<vtkIdType>(Load<std::int32_t>(at, false))
                                    : static_cast<vtkIdType>(Load<std::uint32_t>(at, false)));
      }
      polygons->Offsets.Push(static_cast<vtkIdType>(polygons->Ids.Size()));
    }
    this->At = at;
    return true;
  }

  // The most values of a type the rest of the data could hold.
  std::uint64_t LeftFor(Type type) const
  {
    // An ASCII value takes at least one character and a separator, except that the last may have
    // no separator, hence the + 1. This is an upper bound; reading still finds the real end.
    const std::uint64_t left = this->Left();
    return this->Format == Encoding::Ascii ? left / 2 + 1 : left / SizeOf(type);
  }

  [[noreturn]] void Refuse(const Property& property, const std::string& problem) const
  {
    RefuseModel(this->FileName,
      "PLY " + EscapeControlCharacters(this->Current->Name) + " " +
        FormatInt(static_cast<long long>(this->Instance)) + " of " +
        FormatInt(static_cast<long long>(this->Current->Count)) + ", property " +
        EscapeControlCharacters(property.Name) + ": " + problem);
  }

  Value Read(Type type, const Property& property)
  {
    return this->Format == Encoding::Ascii ? this->ReadWord(type, property)
                                           : this->ReadBinary(type, property);
  }

  // Takes the next run of characters that are not word spaces and moves At behind it before
  // parsing. An empty run means that the data has ended.
  Value ReadWord(Type type, const Property& property)
  {
    const char* at = this->At;
    while (at != this->End && IsWordSpace(*at))
    {
      ++at;
    }
    const char* begin = at;
    while (at != this->End && !IsWordSpace(*at))
    {
      ++at;
    }
    this->At = at;
    if (begin == at)
    {
      this->Refuse(property, "the data ends before it");
    }
    Value value;
    if (IsWhole(type))
    {
      if (!ParseWholeWord(begin, at, value.Whole))
      {
        this->Refuse(property, QuotedWord(begin, at) + " is not a whole number");
      }
      // Keeps ASCII to what the binary form could hold: 256 in a uchar property is refused, not
      // wrapped.
      if (!InRange(type, value.Whole))
      {
        this->Refuse(property, QuotedWord(begin, at) + " is outside the range of " + NameOf(type));
      }
    }
    else if (!ParseRealWord(begin, at, value.Real))
    {
      this->Refuse(property, QuotedWord(begin, at) + " is not a number");
    }
    return value;
  }

  Value ReadBinary(Type type, const Property& property)
  {
    const int size = SizeOf(type);
    // Comes before At moves, so At never passes End and Left, which casts the difference to
    // unsigned, cannot wrap.
    if (this->Left() < static_cast<std::size_t>(size))
    {
      this->Refuse(property, "the data ends before it");
    }
    const char* at = this->At;
    this->At += size;
    Value value;
    switch (type)
    {
      case Type::Int8:
        value.Whole = static_cast<signed char>(*at);
        break;
      case Type::UInt8:
        value.Whole = static_cast<unsigned char>(*at);
        break;
      case Type::Int16:
        value.Whole = Load<std::int16_t>(at, this->Swap);
        break;
      case Type::UInt16:
        value.Whole = Load<std::uint16_t>(at, this->Swap);
        break;
      case Type::Int32:
        value.Whole = Load<std::int32_t>(at, this->Swap);
        break;
      case Type::UInt32:
        value.Whole = Load<std::uint32_t>(at, this->Swap);
        break;
      case Type::Float32:
        value.Real = Load<float>(at, this->Swap);
        break;
      case Type::Float64:
        value.Real = Load<double>(at, this->Swap);
        break;
    }
    return value;
  }

  const std::string& FileName;
  int Threads;
  Encoding Format;
  // The next unread byte, carried from one element to the next; elements must therefore be read in
  // header order, with none left out.
  const char* At;
  const char* End;
  // True when the file's byte order differs from the machine's: a big-endian file on a
  // little-endian machine gives true == true, a little-endian one false == true. It has no meaning
  // for ASCII.
  bool Swap;
  const Element* Current = nullptr;
  std::uint64_t Instance = 0;
};

// The least bytes one instance of the element takes in the data.
std::uint64_t LeastBytes(const Element& element, Encoding format)
{
  // ASCII counts a character and a separator for each value. A list counts for its length alone,
  // since it may be empty: a binary face with a uchar count needs at least 1 byte.
  std::uint64_t bytes = 0;
  for (const Property& property : element.Properties)
  {
    bytes +=
      format == Encoding::Ascii ? 2 : SizeOf(property.IsList ? property.CountKind : property.Kind);
  }
  return bytes;
}

// The first element of that name, refusing a second.
Element* OnlyElement(const std::string& fileName, Header& header, const char* name)
{
  // The result points into header.Elements, so that roles set through it are seen when the data is
  // read, and its address tells the face element from the others.
  Element* found = nullptr;
  for (Element& element : header.Elements)
  {
    if (element.Name == name)
    {
      if (found)
      {
        RefuseModel(fileName, std::string("it has two PLY ") + name + " elements");
      }
      found = &element;
    }
  }
  return found;
}

// The element's name goes in unescaped because callers pass the elements found as "vertex" or
// "face".
[[noreturn]] void RefuseProperty(const std::string& fileName, const Element& element,
  const Property& property, const char* problem)
{
  RefuseModel(fileName,
    "PLY header line " + FormatInt(element.HeaderLine) + ": property " +
      EscapeControlCharacters(property.Name) + " of element " + element.Name + " " + problem);
}

// The scalar property of that name, refused when it is a list.
Property* ScalarProperty(const std::string& fileName, Element& element, const char* name)
{
  Property* property = element.Find(name);
  if (property && property->IsList)
  {
    RefuseProperty(fileName, element, *property, "is a list, not one value");
  }
  return property;
}

// Properties a, b, c (and d, when asked) all there, or none of them used.
bool AllOf(const std::string& fileName, Element& element, std::initializer_list<const char*> names,
  std::vector<Property*>& found)
{
  // Whatever an earlier call left is dropped, so one vector can serve several groups of names in
  // turn, and after a false result it is empty.
  found.clear();
  for (const char* name : names)
  {
    Property* property = element.Find(name);
    if (!property)
    {
      found.clear();
      return false;
    }
    found.push_back(property);
  }
  // Looked at only once the whole group is there: a list named red is refused beside green and
  // blue, but is skipped like any unused property when one of them is missing.
  for (Property* property : found)
  {
    if (property->IsList)
    {
      RefuseProperty(fileName, element, *property, "is a list, not one value");
    }
  }
  return true;
}

// Property k of the list becomes component k of the array at out, whatever its place in the file.
// The memory at out must be floats for Role::Float and unsigned chars otherwise, as the void
// pointer hides the type from the compiler.
void Assign(const std::vector<Property*>& properties, Role use, void* out, int stride)
{
  for (std::size_t k = 0; k < properties.size(); ++k)
  {
    Property& property = *properties[k];
    // An element of no instances has no values to put anywhere.
    property.Use = out ? use : Role::Skip;
    property.Stride = stride;
    if (!out)
    {
      continue;
    }
    if (use == Role::Float)
    {
      property.FloatOut = static_cast<float*>(out) + k;
    }
    else
    {
      property.ByteOut = static_cast<unsigned char*>(out) + k;
    }
  }
}

// The vertex element's roles and the point data they fill, added to the mesh
// in the order vtkPLYReader adds them.
// The colours of the count instances of element, whose red, green and blue
// properties are found, with its alpha if it has one, as VTK's reader makes
// them: bytes named "RGB" or "RGBA".
vtkSmartPointer<vtkUnsignedCharArray> Colours(
  const std::string& fileName, Element& element, std::vector<Property*>& found, vtkIdType count)
{
  // Appended last, so alpha becomes the fourth component wherever the file declares it. For
  // instance 2 it is byte 2 * 4 + 3 = 11.
  Property* alpha = ScalarProperty(fileName, element, "alpha");
  if (alpha)
  {
    found.push_back(alpha);
  }
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName(alpha ? "RGBA" : "RGB");
  colours->SetNumberOfComponents(alpha ? 4 : 3);
  colours->SetNumberOfTuples(count);
  Assign(found, Role::Byte, colours->GetPointer(0), alpha ? 4 : 3);
  return colours;
}

// The arrays are sized here and handed to the mesh, which keeps them alive; the properties hold
// raw pointers into them, so they must not be resized before the data has been read.
void PrepareVertices(const std::string& fileName, Element& vertices, vtkPolyData* mesh)
{
  std::vector<Property*> found;
  if (!AllOf(fileName, vertices, { "x", "y", "z" }, found))
  {
    RefuseModel(fileName, "its PLY vertex element has no x, y or z");
  }
  const vtkIdType count = static_cast<vtkIdType>(vertices.Count);
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(count);
  Assign(found, Role::Float, static_cast<vtkFloatArray*>(points->GetData())->GetPointer(0), 3);
  mesh->SetPoints(points);

  // The diffuse names are tried only when the plain ones are incomplete, and found then holds the
  // group that matched.
  const bool rgb = AllOf(fileName, vertices, { "red", "green", "blue" }, found) ||
    AllOf(fileName, vertices, { "diffuse_red", "diffuse_green", "diffuse_blue" }, found);
  if (rgb)
  {
    mesh->GetPointData()->SetScalars(Colours(fileName, vertices, found, count));
  }
  if (AllOf(fileName, vertices, { "nx", "ny", "nz" }, found))
  {
    vtkNew<vtkFloatArray> normals;
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(count);
    Assign(found, Role::Float, normals->GetPointer(0), 3);
    mesh->GetPointData()->SetNormals(normals);
  }
  if (AllOf(fileName, vertices, { "u", "v" }, found) ||
    AllOf(fileName, vertices, { "texture_u", "texture_v" }, found))
  {
    vtkNew<vtkFloatArray> coordinates;
    coordinates->SetName("TCoords");
    coordinates->SetNumberOfComponents(2);
    coordinates->SetNumberOfTuples(count);
    Assign(found, Role::Float, coordinates->GetPointer(0), 2);
    mesh->GetPointData()->SetTCoords(coordinates);
  }
}

void PrepareFaces(const std::string& fileName, Element& faces, vtkPolyData* mesh)
{
  // When both names are present vertex_indices wins, and the other list is read but not kept.
  Property* indices = faces.Find("vertex_indices");
  if (!indices)
  {
    indices = faces.Find("vertex_index");
  }
  if (!indices)
  {
    RefuseModel(fileName, "its PLY face element has no vertex_indices list");
  }
  if (!indices->IsList)
  {
    RefuseProperty(fileName, faces, *indices, "is one value, not a list");
  }
  // Reading takes ids from Value::Whole, which a real type leaves at 0, so each corner would
  // silently name vertex 0.
  if (!IsWhole(indices->Kind))
  {
    RefuseProperty(fileName, faces, *indices,
      (std::string("holds ") + NameOf(indices->Kind) + " values, not whole numbers").c_str());
  }
  indices->Use = Role::Indices;

  const vtkIdType count = static_cast<vtkIdType>(faces.Count);
  std::vector<Property*> found;
  if (Property* intensity = ScalarProperty(fileName, faces, "intensity"))
  {
    vtkNew<vtkUnsignedCharArray> values;
    values->SetName("intensity");
    values->SetNumberOfComponents(1);
    values->SetNumberOfTuples(count);
    Assign({ intensity }, Role::Byte, values->GetPointer(0), 1);
    mesh->GetCellData()->AddArray(values);
    mesh->GetCellData()->SetActiveScalars("intensity");
  }
  if (AllOf(fileName, faces, { "red", "green", "blue" }, found))
  {
    mesh->GetCellData()->AddArray(Colours(fileName, faces, found, count));
    mesh->GetCellData()->SetActiveScalars("RGB");
  }
}

// Every index names a vertex of the file; the first that does not is named.
void CheckIndices(const std::string& fileName, const Polygons& polygons, vtkIdType points)
{
  // A plain scan settles the usual case. The slower walk below, which also tracks the face, runs
  // only when there is an id to report.
  const vtkIdType* ids = polygons.Ids.Data();
  const std::size_t count = polygons.Ids.Size();
  const bool inside =
    std::all_of(ids, ids + count, [points](vtkIdType id) { return id >= 0 && id < points; });
  if (inside)
  {
    return;
  }
  const vtkIdType* offsets = polygons.Offsets.Data();
  std::size_t face = 0;
  for (std::size_t k = 0; k < count; ++k)
  {
    // A loop and not a single step, because empty faces repeat an offset: with offsets 0, 3, 3, 7,
    // id 3 belongs to face 2. The last offset equals the number of ids, so face stays within the
    // array.
    while (static_cast<std::size_t>(offsets[face + 1]) <= k)
    {
      ++face;
    }
    if (ids[k] < 0 || ids[k] >= points)
    {
      RefuseModel(fileName,
        "PLY face " + FormatInt(static_cast<long long>(face)) + " names vertex " +
          FormatInt(ids[k]) + ", but the file has " + FormatInt(points) + " vertices");
    }
  }
}
}

// The values are copied out of bytes, so the buffer need only last for the call. threads matters
// just for the block reads of points and of faces with equal corner counts.
vtkSmartPointer<vtkPolyData> ReadPlyBytes(
  const std::string& fileName, const char* bytes, std::size_t size, int threads)
{
  Header header = HeaderReader(fileName, bytes, size).Read();

  // Every instance declared takes bytes of the data; what it cannot hold is
  // refused before anything is sized for it.
  const std::uint64_t dataBytes = size - header.DataStart;
  // The running total of the elements passed so far. It never exceeds dataBytes + 1, which keeps
  // the sum in the test below from overflowing.
  std::uint64_t needed = 0;
  for (const Element& element : header.Elements)
  {
    const std::uint64_t least = LeastBytes(element, header.Format);
    // The division comes first so that the product cannot overflow. The + 1 allows for an ASCII
    // file without a final separator: ten vertices of x, y and z count as 60 bytes and fit in 59.
    // A binary file one byte short also passes here and is refused when it is read.
    if (least != 0 &&
      (element.Count > (dataBytes + 1) / least || needed + element.Count * least > dataBytes + 1))
    {
      RefuseModel(fileName,
        "PLY element " + EscapeControlCharacters(element.Name) + " declares " +
          FormatInt(static_cast<long long>(element.Count)) +
          " instances, more than the rest of the file holds");
    }
    needed += element.Count * least;
  }

  Element* vertices = OnlyElement(fileName, header, "vertex");
  Element* faces = OnlyElement(fileName, header, "face");
  if (!vertices)
  {
    RefuseModel(fileName, "it has no PLY vertex element");
  }
  vtkNew<vtkPolyData> mesh;
  // Roles and pointers must be in place before DataReader starts, since a property left at Skip is
  // read and dropped.
  if (faces)
  {
    PrepareFaces(fileName, *faces, mesh);
  }
  PrepareVertices(fileName, *vertices, mesh);

  Polygons polygons;
  if (faces)
  {
    polygons.Offsets.Reserve(static_cast<std::size_t>(faces->Count) + 1);
    // The start of the first face. The readers push only the ends, so this must come before any of
    // them runs.
    polygons.Offsets.Push(0);
    // Taken from the header, so the ids can be checked even when the face element comes before the
    // vertex element.
    polygons.Vertices = static_cast<vtkIdType>(vertices->Count);
    // Room for three corners a face, but for no more ids than the data can hold: 1000 faces
    // reserve 3000 ids, or fewer if an ASCII file has under 6000 bytes of data.
    polygons.Ids.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
      3 * faces->Count, dataBytes / (header.Format == Encoding::Ascii ? 2 : 1))));
  }
  DataReader data(fileName, header, bytes, size, threads);
  // Elements that give nothing to the mesh are read as well, because the next one starts where
  // they end. The loop variable must be a reference, as faces is compared by address.
  for (const Element& element : header.Elements)
  {
    data.ReadElement(element, &element == faces ? &polygons : nullptr);
  }

  if (faces)
  {
    // Must be done before Release hands the arrays over, and before the cells exist, since code
    // that follows an id outside the points would read beyond them.
    if (!polygons.IdsChecked)
    {
      CheckIndices(fileName, polygons, static_cast<vtkIdType>(vertices->Count));
    }
    vtkSmartPointer<vtkIdTypeArray> offsets = polygons.Offsets.Release();
    vtkSmartPointer<vtkIdTypeArray> connectivity = polygons.Ids.Release();
    vtkNew<vtkCellArray> cells;
    cells->SetData(offsets, connectivity);
    mesh->SetPolys(cells);
  }
  // The smart pointer returned takes its own reference before vtkNew gives up its one, so the mesh
  // outlives the function.
  return mesh.Get();
}

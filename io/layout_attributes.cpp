#include "io/layout_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

void LayoutScan::ScanDataSections(bool pointData)
{
  long long count = this->NextCount(pointData ? "point data" : "cell data");
  for (int depth = 1;; ++depth)
  {
    if (depth > MaxDataSectionDepth)
    {
      RefuseModel(this->FileName,
        "the point and cell data sections follow each other more than " +
          FormatInt(MaxDataSectionDepth) + " times");
    }
    const std::string section = pointData ? "point data" : "cell data";
    std::string word;
    while (this->NextString(word))
    {
      const std::string keyword = Lower(word);
      if (StartsWith(keyword, pointData ? "cell_data" : "point_data"))
      {
        break;
      }
      this->ScanAttribute(keyword, word, count, pointData, section);
    }
    if (!this->In)
    {
      return;
    }
    pointData = !pointData;
    count = this->NextCount(pointData ? "point data" : "cell data");
  }
}

std::string LayoutScan::NextName(const std::string& section)
{
  std::string name;
  if (!this->NextString(name))
  {
    RefuseModel(this->FileName, "the file ends in a header of the " + section);
  }
  return name;
}

void LayoutScan::ScanAttribute(const std::string& keyword, const std::string& word, long long count,
  bool pointData, const std::string& section)
{
  static const struct
  {
    const char* Keyword;
    int Components;
  } fixedArrays[] = { { "vectors", 3 }, { "normals", 3 }, { "tensors6", 6 }, { "tensors", 9 },
    { "global_ids", 1 }, { "pedigree_ids", 1 }, { "edge_flags", 1 } };
  if (StartsWith(keyword, "scalars"))
  {
    this->ScanScalars(count, section);
    return;
  }
  for (const auto& fixed : fixedArrays)
  {
    if (StartsWith(keyword, fixed.Keyword) &&
      (pointData || std::strcmp(fixed.Keyword, "edge_flags") != 0))
    {
      const std::string name = this->NextName(section);
      const std::string type = this->NextName(section);
      this->ScanDataArray(type, count, fixed.Components,
        section + " " + Lower(fixed.Keyword) + " \"" + Shown(name) + "\"",
        std::strcmp(fixed.Keyword, "pedigree_ids") != 0);
      return;
    }
  }
  if (StartsWith(keyword, "texture_coordinates"))
  {
    const std::string name = this->NextName(section);
    const int dimension = this->NextHeaderValue<int>(section + " texture coordinates' dimension");
    const std::string type = this->NextName(section);
    if (dimension < 1 || dimension > 3)
    {
      RefuseModel(this->FileName,
        "the " + section + " texture coordinates \"" + Shown(name) + "\" have " +
          FormatInt(dimension) + " dimensions; 1 to 3 are read");
    }
    this->ScanDataArray(
      type, count, dimension, section + " texture coordinates \"" + Shown(name) + "\"");
  }
  else if (StartsWith(keyword, "color_scalars"))
  {
    const std::string name = this->NextName(section);
    const int components = this->NextHeaderValue<int>(section + " color scalars' components");
    if (components < 1)
    {
      RefuseModel(this->FileName,
        "the " + section + " color scalars \"" + Shown(name) + "\" have " + FormatInt(components) +
          " components; at least 1 is needed");
    }
    this->ScanDataArray(this->Binary ? "unsigned_char" : "float", count, components,
      section + " color scalars \"" + Shown(name) + "\"");
  }
  else if (StartsWith(keyword, "lookup_table"))
  {
    const std::string name = this->NextName(section);
    const int size = this->NextHeaderValue<int>(section + " lookup table's size");
    if (size < 0)
    {
      RefuseModel(this->FileName,
        "the " + section + " lookup table \"" + Shown(name) + "\" has a size of " +
          FormatInt(size));
    }
    this->ScanLookupTable(size, section + " lookup table \"" + Shown(name) + "\"");
  }
  else if (StartsWith(keyword, "field"))
  {
    this->ScanField(section + " field");
  }
  else
  {
    RefuseModel(
      this->FileName, "the " + section + " has the unknown section \"" + Shown(word) + "\"");
  }
}

void LayoutScan::ScanScalars(long long count, const std::string& section)
{
  const std::string name = this->NextName(section);
  const std::string type = this->NextName(section);
  std::string key = Lower(this->NextName(section));
  long long components = 1;
  if (key != "lookup_table")
  {
    components = static_cast<int>(std::strtol(key.c_str(), nullptr, 10));
    if (components < 1)
    {
      RefuseModel(this->FileName,
        "the " + section + " scalars \"" + Shown(name) + "\" have \"" + Shown(key) +
          "\" where a number of components from 1 should be");
    }
    key = Lower(this->NextName(section));
  }
  if (key != "lookup_table")
  {
    RefuseModel(
      this->FileName, "the " + section + " scalars \"" + Shown(name) + "\" name no LOOKUP_TABLE");
  }
  this->NextName(section);
  this->ScanDataArray(type, count, components, section + " scalars \"" + Shown(name) + "\"");
}

void LayoutScan::ScanLookupTable(long long size, const std::string& section)
{
  this->CheckFits(4 * size, 1, section.c_str());
  if (this->Binary)
  {
    // Even an empty table is read as a block; the reader leaks the table when
    // the file ends before it.
    this->SkipToBinaryBlock(section.c_str());
    if (4 * size > this->Remaining())
    {
      RefuseModel(this->FileName, "the file ends inside the " + section);
    }
    this->In.seekg(4 * size, std::ios::cur);
    return;
  }
  this->SkipTypedAscii<float>(4 * size, section, "float");
}

void LayoutScan::ScanDataArray(const std::string& type, long long tuples, long long components,
  const std::string& section, bool numbersOnly)
{
  const std::string lowerType = Lower(type);
  const long long values = tuples * components;
  if (StartsWith(lowerType, "string") || StartsWith(lowerType, "utf8_string"))
  {
    if (numbersOnly)
    {
      RefuseModel(this->FileName,
        "the " + section + " are of the data type \"" + Shown(type) +
          "\"; only numbers are read there");
    }
    this->ScanStrings(values, section);
    this->ScanArrayEnd(components, section);
    return;
  }
  const int binarySize = BinaryValueSize(lowerType);
  if (binarySize < 0)
  {
    RefuseModel(
      this->FileName, "the " + section + " has the unknown data type \"" + Shown(type) + "\"");
  }
  this->CheckFits(values, binarySize, section.c_str());
  if (this->Binary)
  {
    this->SkipBinaryValues(values, binarySize, section.c_str());
  }
  else
  {
    this->SkipAsciiAs(lowerType, values, section);
  }
  this->ScanArrayEnd(components, section);
}

void LayoutScan::SkipAsciiAs(const std::string& type, long long values, const std::string& section)
{
  if (type == "float")
    this->SkipTypedAscii<float>(values, section, type);
  else if (type == "double")
    this->SkipTypedAscii<double>(values, section, type);
  else if (type == "short")
    this->SkipTypedAscii<short>(values, section, type);
  else if (type == "unsigned_short")
    this->SkipTypedAscii<unsigned short>(values, section, type);
  else if (type == "unsigned_int")
    this->SkipTypedAscii<unsigned int>(values, section, type);
  else if (type == "long")
    this->SkipTypedAscii<long>(values, section, type);
  else if (type == "unsigned_long")
    this->SkipTypedAscii<unsigned long>(values, section, type);
  else if (type == "bit" || type == "vtktypeint64")
    this->SkipTypedAscii<long long>(values, section, type);
  else if (type == "vtktypeuint64")
    this->SkipTypedAscii<unsigned long long>(values, section, type);
  else
    this->SkipTypedAscii<int>(values, section, type);
}

void LayoutScan::SkipRestOfLine()
{
  char rest[256];
  this->In.getline(rest, 256);
  this->In.clear();
}

void LayoutScan::ScanStrings(long long values, const std::string& section)
{
  const long long remaining = this->Remaining();
  if (values > remaining / 4 + 1)
  {
    RefuseModel(this->FileName,
      "the " + section + " declares " + FormatInt(values) +
        " strings, more than the rest of the file (" + FormatInt(remaining) + " bytes) can hold");
  }
  if (this->Binary)
  {
    this->SkipRestOfLine();
  }
  else
  {
    this->In.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  for (long long i = 0; i < values; ++i)
  {
    if (this->In.peek() == std::istream::traits_type::eof())
    {
      RefuseModel(this->FileName, "the file ends inside the " + section);
    }
    if (this->Binary)
    {
      this->SkipBinaryString(section);
    }
    else
    {
      this->In.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
  }
}

void LayoutScan::SkipBinaryString(const std::string& section)
{
  const int first = this->In.get();
  const int headerBytes[] = { 8, 4, 2, 1 };
  const int size = headerBytes[(first >> 6) & 3];
  unsigned long long length = static_cast<unsigned long long>(first) & (size == 8 ? 0xffu : 0x3fu);
  for (int k = 1; k < size; ++k)
  {
    const int next = this->In.get();
    if (next == std::istream::traits_type::eof())
    {
      RefuseModel(this->FileName, "the file ends inside the " + section);
    }
    length = (length << 8) | static_cast<unsigned long long>(next);
  }
  if (size == 8)
  {
    // Some releases of the reader swap only the first four bytes of an
    // eight-byte length; the larger reading is the one that must fit.
    const unsigned long long swappedHalf = (length >> 32) | ((length & 0xff) << 56) |
      ((length & 0xff00) << 40) | ((length & 0xff0000) << 24) | ((length & 0xff000000) << 8);
    length = std::max(length, swappedHalf);
  }
  if (length > static_cast<unsigned long long>(this->Remaining()))
  {
    RefuseModel(this->FileName,
      "the " + section + " has a string of " + std::to_string(length) +
        " bytes, more than the rest of the file holds");
  }
  this->In.seekg(static_cast<std::streamoff>(length), std::ios::cur);
}

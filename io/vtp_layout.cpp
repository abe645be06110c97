#include "io/vtp_layout.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace
{
// Uncompressed data may be this many times the file's size (plus a mebibyte).
constexpr std::uint64_t ExpansionLimit = 64;

std::string AttributeOf(const std::string& tag, const std::string& name)
{
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos)
  {
    return std::string();
  }
  const std::size_t start = at + key.size();
  const std::size_t end = tag.find('"', start);
  return end == std::string::npos ? std::string() : tag.substr(start, end - start);
}

// The tag that starts at the first "<name" from position at, up to its ">".
std::string TagAt(const std::string& text, const std::string& name, std::size_t& at)
{
  at = text.find("<" + name, at);
  if (at == std::string::npos)
  {
    return std::string();
  }
  const std::size_t end = text.find('>', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

int Base64Value(char c)
{
  if (c >= 'A' && c <= 'Z')
  {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z')
  {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9')
  {
    return c - '0' + 52;
  }
  return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The appended data from one array's offset on, as bytes: for base64 data,
// the given number of bytes decoded from the characters there.
class AppendedData
{
public:
  AppendedData(const std::string& text, std::size_t start, bool base64)
    : Text(text)
    , Start(start)
    , Base64(base64)
  {
  }

  // Characters (raw: bytes) left from offset to the end of the appended data.
  std::uint64_t Left(std::uint64_t offset) const
  {
    const std::size_t end = this->Text.rfind("</AppendedData>");
    const std::uint64_t stop =
      end == std::string::npos || end < this->Start ? this->Text.size() : end;
    return this->Start + offset >= stop ? 0 : stop - this->Start - offset;
  }

  // Bytes at offset, decoded when base64; false when the data ends first
  // or, in base64, a character that carries them is padding or not base64
  // (the reader's decoder stops there and leaves the rest unset).
  bool Bytes(std::uint64_t offset, std::size_t count, std::vector<unsigned char>& bytes) const
  {
    const std::uint64_t chars = this->Base64 ? 4 * ((count + 2) / 3) : count;
    if (chars > this->Left(offset))
    {
      return false;
    }
    const char* at = this->Text.data() + this->Start + offset;
    bytes.assign(count, 0);
    if (!this->Base64)
    {
      std::copy(at, at + count, bytes.begin());
      return true;
    }
    for (std::size_t i = 0; i < count; ++i)
    {
      const char* group = at + 4 * (i / 3);
      const std::size_t first = i % 3;
      if (Base64Value(group[first]) < 0 || Base64Value(group[first + 1]) < 0)
      {
        return false;
      }
      std::uint32_t word = 0;
      for (int k = 0; k < 4; ++k)
      {
        word = word << 6 | static_cast<std::uint32_t>(std::max(Base64Value(group[k]), 0));
      }
      bytes[i] = static_cast<unsigned char>(word >> (8 * (2 - first)));
    }
    return true;
  }

  // Characters that count bytes take in this encoding.
  std::uint64_t Encoded(std::uint64_t count) const
  {
    return this->Base64 ? 4 * ((count + 2) / 3) : count;
  }

private:
  const std::string& Text;
  std::size_t Start;
  bool Base64;
};

std::uint64_t Word(
  const std::vector<unsigned char>& bytes, std::size_t index, int size, bool bigEndian)
{
  std::uint64_t value = 0;
  for (int k = 0; k < size; ++k)
  {
    const std::size_t at = index * size + (bigEndian ? k : size - 1 - k);
    value = (value << 8) | bytes[at];
  }
  return value;
}

struct FileHeader
{
  int WordSize = 4;
  bool BigEndian = false;
  bool Compressed = false;
  std::uint64_t Limit = 0;
};

void CheckArray(const std::string& fileName, const AppendedData& data, std::uint64_t offset,
  const FileHeader& header)
{
  const auto refuse = [&](const std::string& problem)
  {
    RefuseModel(fileName,
      "the appended array at offset " + FormatInt(static_cast<long long>(offset)) + " " + problem);
  };
  std::vector<unsigned char> bytes;
  const int size = header.WordSize;
  if (!header.Compressed)
  {
    if (!data.Bytes(offset, size, bytes))
    {
      refuse("has no size header");
    }
    const std::uint64_t length = Word(bytes, 0, size, header.BigEndian);
    if (length > header.Limit || data.Encoded(size + length) > data.Left(offset) + 4)
    {
      refuse("declares more bytes than the file holds");
    }
    return;
  }
  if (!data.Bytes(offset, 3 * size, bytes))
  {
    refuse("has no compression header");
  }
  const std::uint64_t blocks = Word(bytes, 0, size, header.BigEndian);
  const std::uint64_t blockSize = Word(bytes, 1, size, header.BigEndian);
  const std::uint64_t lastSize = Word(bytes, 2, size, header.BigEndian);
  // VTK divides by the block size whenever it reads the array, even one of
  // no blocks (its own writer always puts its compressor's block size
  // there), and takes a last block's size with no blocks for data before it
  // (the uncompressed size it works out wraps round).
  if (blocks > data.Left(offset) || blockSize == 0 || lastSize > blockSize ||
    (blocks == 0 && lastSize != 0) || blocks * blockSize > header.Limit)
  {
    refuse("has a compression header that does not hold together");
  }
  const std::size_t headerBytes = static_cast<std::size_t>((3 + blocks) * size);
  if (!data.Bytes(offset, headerBytes, bytes))
  {
    refuse("has a compression header longer than the file");
  }
  std::uint64_t compressed = 0;
  for (std::uint64_t block = 0; block < blocks; ++block)
  {
    const std::uint64_t blockBytes =
      Word(bytes, static_cast<std::size_t>(3 + block), size, header.BigEndian);
    if (blockBytes > header.Limit)
    {
      refuse("declares a compressed block larger than the file");
    }
    compressed += blockBytes;
  }
  if (data.Encoded(headerBytes) + data.Encoded(compressed) > data.Left(offset) + 4)
  {
    refuse("declares more compressed bytes than the file holds");
  }
}

// An array's NumberOfComponents, read as VTK's reader reads it, must be at
// least 1 and no more than the file's bytes: VTK sizes a block of doubles by
// it, and a negative count or one past an int ends the program (a length
// error thrown through VTK, or gigabytes asked for).
void CheckComponents(const std::string& fileName, const std::string& tag, std::size_t fileSize)
{
  if (tag.find(" NumberOfComponents=\"") == std::string::npos)
  {
    return;
  }
  const std::string text = AttributeOf(tag, "NumberOfComponents");
  std::istringstream in(text);
  long long components = 0;
  in >> components;
  if (in.fail() || components < 1 || static_cast<unsigned long long>(components) > fileSize)
  {
    RefuseModel(fileName,
      "an array's NumberOfComponents \"" + text.substr(0, 20) +
        "\" is not a count of at least 1 that the file can hold");
  }
}
}

void CheckVtpLayout(const std::string& fileName)
{
  std::ifstream in(fileName, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  const std::string fileTag = TagAt(text, "VTKFile", at);
  FileHeader header;
  header.WordSize = AttributeOf(fileTag, "header_type") == "UInt64" ? 8 : 4;
  header.BigEndian = AttributeOf(fileTag, "byte_order") == "BigEndian";
  header.Compressed = !AttributeOf(fileTag, "compressor").empty();
  header.Limit = ExpansionLimit * text.size() + (1u << 20);

  std::size_t appendedAt = 0;
  const std::string appendedTag = TagAt(text, "AppendedData", appendedAt);
  // Every array's tag, inline or appended, in the XML before any appended data.
  for (std::size_t arrayAt = 0; arrayAt < std::min(appendedAt, text.size());)
  {
    const std::string tag = TagAt(text, "DataArray", arrayAt);
    if (tag.empty() || arrayAt >= appendedAt)
    {
      break;
    }
    arrayAt += tag.size();
    CheckComponents(fileName, tag, text.size());
  }
  if (appendedTag.empty())
  {
    return;
  }
  // VTK's reader skips the white space after the tag and then one character,
  // the start mark "_" in any file it wrote, whatever that character is.
  const std::size_t underscore = text.find_first_not_of(" \t\n\r", appendedAt + appendedTag.size());
  if (underscore == std::string::npos || text[underscore] != '_')
  {
    RefuseModel(fileName, "its appended data does not start with the mark \"_\"");
  }
  const AppendedData data(text, underscore + 1, AttributeOf(appendedTag, "encoding") != "raw");

  for (std::size_t arrayAt = 0; arrayAt < appendedAt;)
  {
    const std::string tag = TagAt(text, "DataArray", arrayAt);
    if (tag.empty() || arrayAt >= appendedAt)
    {
      break;
    }
    arrayAt += tag.size();
    const std::string format = AttributeOf(tag, "format");
    if (format == "ascii" || format == "binary")
    {
      continue;
    }
    if (format != "appended")
    {
      // VTK 9.1's reader takes an array of another format for appended data
      // and reads past its buffer.
      RefuseModel(fileName,
        "an array's format \"" + format.substr(0, 20) + "\" is none of ascii, binary and appended");
    }
    const std::string offsetText = AttributeOf(tag, "offset");
    char* end = nullptr;
    const unsigned long long offset = std::strtoull(offsetText.c_str(), &end, 10);
    if (offsetText.empty() || *end != '\0' || offset > text.size())
    {
      RefuseModel(fileName,
        "an appended array's offset \"" + offsetText.substr(0, 20) + "\" is not in the file");
    }
    CheckArray(fileName, data, offset, header);
  }
}

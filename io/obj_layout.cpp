#include "io/obj_layout.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
struct NamedIndex
{
  long long Line = 0;
  long long Value = 0;
};

// The largest and smallest number of one kind (texture coordinate or normal)
// that an element names, with the line that names each.
struct IndexRange
{
  bool Any = false;
  NamedIndex Smallest;
  NamedIndex Largest;
  bool HasZero = false;
  NamedIndex Zero;

  void Add(long long line, long long value)
  {
    if (value == 0 && !this->HasZero)
    {
      this->HasZero = true;
      this->Zero = { line, value };
    }
    if (!this->Any || value < this->Smallest.Value)
    {
      this->Smallest = { line, value };
    }
    if (!this->Any || value > this->Largest.Value)
    {
      this->Largest = { line, value };
    }
    this->Any = true;
  }
};

void AddCorner(const std::string& corner, long long line, IndexRange& vertices,
  IndexRange& textures, IndexRange& normals)
{
  const std::size_t first = corner.find('/');
  const std::string vertex = corner.substr(0, first);
  vertices.Add(line, vertex.empty() ? 0 : std::strtoll(vertex.c_str(), nullptr, 10));
  if (first == std::string::npos)
  {
    return;
  }
  const std::size_t second = corner.find('/', first + 1);
  const std::string texture =
    corner.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (!texture.empty())
  {
    textures.Add(line, std::strtoll(texture.c_str(), nullptr, 10));
  }
  if (second != std::string::npos && second + 1 < corner.size())
  {
    normals.Add(line, std::strtoll(corner.c_str() + second + 1, nullptr, 10));
  }
}

// The words of a line as the reader takes them: any byte up to the space
// character separates two.
std::vector<std::string> Words(const std::string& line)
{
  std::vector<std::string> words;
  std::string word;
  for (char character : line + " ")
  {
    if (static_cast<unsigned char>(character) <= ' ')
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
  return words;
}

// Vertices may be numbered back from the last one (-1 the last), and are
// allowed that here; texture coordinates and normals only from 1.
void CheckRange(const std::string& fileName, const IndexRange& range, long long count,
  const char* kind, bool relative = false)
{
  if (!range.Any)
  {
    return;
  }
  const long long lowest = relative ? -count : 1;
  if (range.HasZero)
  {
    RefuseModel(fileName,
      "line " + FormatInt(range.Zero.Line) + " names " + kind + " 0; they are numbered from 1");
  }
  for (const NamedIndex& index : { range.Smallest, range.Largest })
  {
    if (index.Value < lowest || index.Value > count)
    {
      RefuseModel(fileName,
        "line " + FormatInt(index.Line) + " names " + kind + " " + FormatInt(index.Value) +
          ", but the file has " + FormatInt(count) + " numbered from 1");
    }
  }
}
}

bool IsNumber(const std::string& word)
{
  char* end = nullptr;
  std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0';
}

bool IsInteger(const std::string& text)
{
  std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (start == text.size())
  {
    return false;
  }
  for (std::size_t k = start; k < text.size(); ++k)
  {
    if (text[k] < '0' || text[k] > '9')
    {
      return false;
    }
  }
  return true;
}

// A corner as "v", "v/t", "v//n" or "v/t/n", each number an integer.
bool IsCorner(const std::string& word)
{
  const std::size_t first = word.find('/');
  if (first == std::string::npos)
  {
    return IsInteger(word);
  }
  const std::size_t second = word.find('/', first + 1);
  const std::string texture =
    word.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  const std::string normal =
    second == std::string::npos ? std::string("0") : word.substr(second + 1);
  // "v/" with nothing after the slash is none of them; VTK 9.1's reader then
  // frees its arrays with the wrong deallocator.
  const bool textureOk = texture.empty() ? second != std::string::npos : IsInteger(texture);
  return IsInteger(word.substr(0, first)) && textureOk && IsInteger(normal) &&
    (second == std::string::npos || word.find('/', second + 1) == std::string::npos);
}

// The reader fills its coordinate arrays from as many numbers as a line
// has; a vertex or normal of fewer than three (a texture coordinate of fewer
// than two) leaves the arrays out of step with the elements that name them.
void CheckNumbers(const std::string& fileName, const std::vector<std::string>& words,
  std::size_t least, long long line)
{
  if (words.size() < least + 1)
  {
    RefuseModel(fileName,
      "line " + FormatInt(line) + " (" + words[0] + ") has fewer than " +
        FormatInt(static_cast<long long>(least)) + " numbers");
  }
  for (std::size_t k = 1; k < words.size(); ++k)
  {
    if (!IsNumber(words[k]))
    {
      RefuseModel(fileName,
        "line " + FormatInt(line) + " (" + words[0] + ") has a word that is not a number");
    }
  }
}

void CheckObjLayout(const std::string& fileName)
{
  std::ifstream in(fileName, std::ios::binary);
  long long textureCount = 0;
  long long normalCount = 0;
  long long vertexCount = 0;
  IndexRange vertices;
  IndexRange textures;
  IndexRange normals;
  std::string text;
  for (long long line = 1; std::getline(in, text); ++line)
  {
    const std::vector<std::string> words = Words(text.substr(0, text.find('#')));
    const std::string keyword = words.empty() ? std::string() : words[0];
    if (keyword == "v")
    {
      CheckNumbers(fileName, words, 3, line);
      ++vertexCount;
    }
    else if (keyword == "vt")
    {
      CheckNumbers(fileName, words, 2, line);
      ++textureCount;
    }
    else if (keyword == "vn")
    {
      CheckNumbers(fileName, words, 3, line);
      ++normalCount;
    }
    else if (keyword == "f" || keyword == "l" || keyword == "p")
    {
      for (std::size_t k = 1; k < words.size(); ++k)
      {
        if (!IsCorner(words[k]))
        {
          RefuseModel(fileName,
            "line " + FormatInt(line) + " (" + keyword +
              ") names a corner that is not "
              "v, v/t, v//n or v/t/n");
        }
        AddCorner(words[k], line, vertices, textures, normals);
      }
    }
  }
  CheckRange(fileName, vertices, vertexCount, "vertex", true);
  CheckRange(fileName, textures, textureCount, "texture coordinate");
  CheckRange(fileName, normals, normalCount, "normal");
}

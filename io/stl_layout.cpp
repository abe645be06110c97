/*
 * Weighs the triangle count a binary STL file declares against its size, without reading any
 * triangle. CheckStlLayout lets LooksBinary sample the start, then measures the same stream. A
 * file that cannot be opened, is empty or looks like text passes unrefused.
 */
#include "io/stl_layout.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include <cstdint>
#include <fstream>

namespace
{
// Header, triangle count, and the bytes of one triangle: a normal, three
// corners and an attribute word.
constexpr std::streamoff HeaderBytes = 84;
constexpr std::streamoff TriangleBytes = 50;

bool LooksBinary(std::ifstream& in)
{
  char bytes[256];
  in.read(bytes, sizeof bytes);
  const std::streamsize length = in.gcount();
  // A file under 256 bytes sets the fail bit here; left set, it would make the caller's tellg
  // return -1.
  in.clear();
  if (length <= 0)
  {
    return false;
  }
  std::streamsize text = 0;
  for (std::streamsize i = 0; i < length; ++i)
  {
    // Signed, so bytes from 0x80 up turn negative and count as not text.
    const signed char c = static_cast<signed char>(bytes[i]);
    text += (c >= 0x20 || c == '\n' || c == '\r' || c == '\t') ? 1 : 0;
  }
  return static_cast<double>(length - text) / static_cast<double>(length) >= 0.05;
}
}

void CheckStlLayout(const std::string& fileName)
{
  std::ifstream in(fileName, std::ios::binary);
  if (!in || !LooksBinary(in))
  {
    return;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < HeaderBytes)
  {
    RefuseModel(fileName, "the binary STL file is shorter than its 84-byte header");
  }
  unsigned char countBytes[4];
  in.seekg(80);
  in.read(reinterpret_cast<char*>(countBytes), 4);
  const std::uint32_t declared = static_cast<std::uint32_t>(countBytes[0]) |
    static_cast<std::uint32_t>(countBytes[1]) << 8 |
    static_cast<std::uint32_t>(countBytes[2]) << 16 |
    static_cast<std::uint32_t>(countBytes[3]) << 24;
  // Rounds down, so a partial triangle does not count: 200 bytes hold (200 - 84) / 50 = 2.
  const std::streamoff held = (size - HeaderBytes) / TriangleBytes;
  // The reader takes the count as an int: one past INT_MAX is negative and ignored.
  if (declared <= 0x7fffffffu && static_cast<std::streamoff>(declared) > held)
  {
    RefuseModel(fileName,
      "the binary STL file declares " + FormatInt(declared) + " triangles but holds " +
        FormatInt(held));
  }
}

// Bit-level float helpers for the solver tests: exact expectations are written
// as bit patterns, and results are compared bit for bit.
#ifndef VELMORA_TESTS_FLOAT_BITS_H
#define VELMORA_TESTS_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

inline float FromBits(std::uint32_t bits)
{
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline std::uint32_t ToBits(float value)
{
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

#endif

// The fixed samples of value 0 that every fit of the relocation includes.
#ifndef VELMORA_ANCHORS_H
#define VELMORA_ANCHORS_H

// Number of anchors at the head of every sample set.
constexpr int AnchorCount = 12;

// Anchor 4's y, where its corner would have -1.1: the method places it so, and
// every smoothed point depends on it to the bit.
constexpr double AnchorFourY = -1.0;

// Three layers (z = -1.1, 0.5, 1.1) over the corners of the square of
// half-side 1.1, stored as floats. Without layers at different heights the z
// column of the polynomial would be all zero and every system singular.
constexpr double Anchors[AnchorCount][3] = {
  { -1.1, -1.1, -1.1 },
  { -1.1, 1.1, -1.1 },
  { 1.1, 1.1, -1.1 },
  { 1.1, -1.1, -1.1 },
  { -1.1, AnchorFourY, 0.5 },
  { -1.1, 1.1, 0.5 },
  { 1.1, 1.1, 0.5 },
  { 1.1, -1.1, 0.5 },
  { -1.1, -1.1, 1.1 },
  { -1.1, 1.1, 1.1 },
  { 1.1, 1.1, 1.1 },
  { 1.1, -1.1, 1.1 },
};

#endif

// The ratio below which the LU solve refuses a pivot as negligible.
#ifndef VELMORA_SINGULARITY_RATIO_H
#define VELMORA_SINGULARITY_RATIO_H

// A pivot magnitude below this times the largest pivot magnitude met so far
// makes the system singular: 1e-15 rounded to float, bit pattern 0x26901D7D.
constexpr float SingularityRatio = 1.0e-15f;

#endif

// A look at a model file of a non-legacy format before VTK's reader is let at
// it. The readers believe the counts a file declares and allocate for them
// first, so a file of a few bytes could claim gigabytes; these checks refuse a
// file whose declared counts, or list lengths, cannot fit in the bytes it
// has, so that what is read stays within a small multiple of the file's size.
#ifndef VELMORA_FORMAT_GUARDS_H
#define VELMORA_FORMAT_GUARDS_H

#include "io/model_format.h"

#include <string>

// \throw RunError naming the file and what cannot fit
void CheckFormatLayout(const std::string& fileName, ModelFormat format);

#endif

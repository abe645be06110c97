// A model file read once, whole, into memory: a regular file, a pipe or a
// named pipe alike. Everything after this (the layout guard, VTK's reader)
// works on these bytes, so a file changed on disk while it is read cannot make
// the two disagree.
#ifndef VELMORA_MODEL_BYTES_H
#define VELMORA_MODEL_BYTES_H

#include <cstddef>
#include <string>

// The largest model read: 1 GiB, a binary model of some 40 million triangles.
// A longer file, or a pipe that does not end before it (/dev/zero through cat,
// an endless generator), is refused once this much has come.
constexpr std::size_t MaxModelBytes = std::size_t{ 1 } << 30;

// How long a named pipe may wait for a program to open it for writing.
constexpr int NamedPipeWriterWaitSeconds = 10;

// @param[in] fileName  the model file, a pipe (/dev/fd/N) or a named pipe
// @param[in] maxBytes  the most bytes taken
// \return the file's bytes
// \throw RunError naming the file when it cannot be opened, is a directory or
//        a device, is empty, is longer than maxBytes, or is a named pipe that
//        no program opens for writing within NamedPipeWriterWaitSeconds
std::string ReadModelBytes(const std::string& fileName, std::size_t maxBytes = MaxModelBytes);

#endif

// A look at a VTK XML polygonal data file before VTK's XML reader: the size
// headers of its appended data. VTK 9.1's reader believes the block counts
// and sizes a header declares and reads past its buffers on one that does not
// fit the data (vtkXMLDataParser::ReadBlock), so every appended array's header
// must describe data that is there, and no more than a small multiple of the
// file's size once uncompressed. Arrays written inline (format "ascii" or
// "binary") are left to VTK.
#ifndef VELMORA_VTP_LAYOUT_H
#define VELMORA_VTP_LAYOUT_H

#include <string>

// \throw RunError naming the file and the array offset at fault
void CheckVtpLayout(const std::string& fileName);

#endif

// Fuzz target: bmp image files through NiBMPReader over a memory stream, then what it read converted
// to RGBA32 with mipmaps by the standard converter.
#include "engine/main/NiImageReaders.h"
#include "FuzzPictureReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    static NiBMPReader s_kReader;
    return fn_iFuzzPictureReader(s_kReader, _pucData, _uiSize);
}

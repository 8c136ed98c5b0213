// Fuzz target: png image files through NiPngPictureReader over a memory stream, then what it read converted
// to RGBA32 with mipmaps by the standard converter.
#include "engine/main/NiPngPictureReader.h"
#include "FuzzPictureReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    static NiPngPictureReader s_kReader;
    return fn_iFuzzPictureReader(s_kReader, _pucData, _uiSize);
}

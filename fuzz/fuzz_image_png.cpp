// Fuzz target: png image files through NiPngPictureReader over a memory stream, then what it read converted
// to RGBA32 with mipmaps by the standard converter.
#include "engine/main/NiPngPictureReader.h"
#include "engine/main/NiMemStream.h"
#include "engine/main/NiStandardPictureConverter.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    static NiPngPictureReader s_kReader;
    static NiStandardPictureConverter *s_pkConverter = [] {
        NiStandardPictureConverter *pkConverter = new NiStandardPictureConverter;
        pkConverter->AddReference();
        return pkConverter;
    }();
    NiMemStream kStream(_pucData, ui32x(_uiSize));
    ui32x uiWidth, uiHeight, uiFaces;
    NiPixelLayout kFormat;
    bool bMipmap;
    s_kReader.ReadPictureHeader(kStream, uiWidth, uiHeight, kFormat, bMipmap, uiFaces);
    NiMemStream kBody(_pucData, ui32x(_uiSize));
    NiPixelDataPtr spData = s_kReader.ReadPictureFile(kBody, nullptr);
    if (spData)
        s_pkConverter->ConvertPixels(spData, NiPixelLayout::RGBA32, nullptr, true);
    return 0;
}

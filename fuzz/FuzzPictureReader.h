// What every image fuzz target does with its reader: the header and the whole file read from
// the bytes over memory streams, then what was read converted to RGBA32 with mipmaps by the
// standard converter.
#pragma once
#include "engine/main/NiMemStream.h"
#include "engine/main/NiPictureReader.h"
#include "engine/main/NiStandardPictureConverter.h"
#include <cstddef>
#include <cstdint>

inline int fn_iFuzzPictureReader(NiPictureReader &_rkReader, const uint8_t *_pucData, size_t _uiSize)
{
    static NiStandardPictureConverter *s_pkConverter = [] {
        NiStandardPictureConverter *pkConverter = new NiStandardPictureConverter;
        pkConverter->AddReference();
        return pkConverter;
    }();
    NiMemStream kStream(_pucData, ui32x(_uiSize));
    ui32x uiWidth, uiHeight, uiFaces;
    NiPixelLayout kFormat;
    bool bMipmap;
    _rkReader.ReadPictureHeader(kStream, uiWidth, uiHeight, kFormat, bMipmap, uiFaces);
    NiMemStream kBody(_pucData, ui32x(_uiSize));
    NiPixelDataPtr spData = _rkReader.ReadPictureFile(kBody, nullptr);
    if (spData)
        s_pkConverter->ConvertPixels(spData, NiPixelLayout::RGBA32, nullptr, true);
    return 0;
}

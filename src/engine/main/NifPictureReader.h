// NifPictureReader: reads image files that are scene files holding one NiPixelData, through
// a scene stream of its own.
#pragma once
#include "engine/main/NiPictureReader.h"

class NiStream;

class NifPictureReader : public NiPictureReader
{
public:
    NifPictureReader();
    ~NifPictureReader() override;

    bool AcceptsFile(const char *_pcExtension) override;
    // The given pixel data is not reused. Null while this reader is loading already (a
    // texture in the file that names the file itself).
    NiPixelDataPtr ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest) override;
    bool ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                           ui32x &_ruiFaces) override;

private:
    NiStream *m_pkStream;
    bool m_bLoading;
};

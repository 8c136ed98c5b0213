// NiPictureReader: the interface of one image-file reader (a recursive lock serialises its
// header and file reads), and NiImageInput, the checked byte source every reader reads
// through: it knows how many bytes are left, so declared sizes are tested before allocation.
#pragma once
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiPixelData.h"
#include "platform/Types.h"
#include <vector>

class NiBinaryStream;

class NiImageInput
{
public:
    // Reads from the stream's current position; a memory stream is read in place, any other
    // is pulled into memory as far as a read needs.
    explicit NiImageInput(NiBinaryStream &_rkStream);
    NiImageInput(const NiImageInput &) = delete;
    NiImageInput &operator=(const NiImageInput &) = delete;

    // All or nothing: false (nothing consumed) when fewer bytes are left.
    bool Read(void *_pvBuffer, ui64x _ulBytes);
    bool Skip(ui64x _ulBytes);
    // At most the bytes left; returns how many were copied.
    ui64x ReadSome(void *_pvBuffer, ui64x _ulBytes);
    bool ReadU8(ui8x &_rucValue) { return Read(&_rucValue, 1); }
    bool ReadU16LE(ui16x &_rusValue);
    bool ReadU32LE(ui32x &_ruiValue);
    bool ReadU16BE(ui16x &_rusValue);
    bool ReadU32BE(ui32x &_ruiValue);
    ui64x BytesLeft();
    // Back to where the input started.
    void Rewind() { m_ulPos = 0; }
    ui64x GetPosition() const { return m_ulPos; }

private:
    // Makes _ulBytes past the position available when the stream has them.
    bool Pull(ui64x _ulBytes);

    NiBinaryStream &m_rkStream;
    const ui8x *m_pucMem;
    ui64x m_ulMemSize;
    std::vector<ui8x> m_kPulled;
    bool m_bEnded;
    ui64x m_ulPos;
};

class NiPictureReader
{
public:
    NiPictureReader() = default;
    virtual ~NiPictureReader() = default;
    NiPictureReader(const NiPictureReader &) = delete;
    NiPictureReader &operator=(const NiPictureReader &) = delete;

    // The extension includes its dot (".tga"); compared without case.
    virtual bool AcceptsFile(const char *_pcExtension) = 0;
    // Pixel data (new, or the given one refilled when its size and format fit) or null. The
    // caller holds a reference on the pixel data it hands in.
    virtual NiPixelDataPtr ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest) = 0;
    virtual bool ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                                   ui32x &_ruiFaces) = 0;

    NiCriticalSection &GetReadLock() { return m_kReadLock; }

    // Case-insensitive equality of an extension with one of a reader's.
    static bool ExtensionIs(const char *_pcExtension, const char *_pcWanted);
    // The given data when it has this size, format and level count, else new data (null when
    // the image is over the pixel cap).
    static NiPixelDataPtr ReuseOrCreate(NiPixelData *_pkOptDest, ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat, ui32x _uiLevels = 1);

protected:
    NiCriticalSection m_kReadLock;
};

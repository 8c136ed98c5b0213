// NiPixelData: an image in memory: a pixel format, a chain of mipmap levels in one block
// (pixels, then level widths, heights and offsets) and, for palettised formats, a palette.
// Sizes come from outside input: every size is computed in 64 bits and held under one cap.
#pragma once
#include "engine/main/NiObject.h"
#include "engine/main/NiPalette.h"
#include "engine/main/NiPixelLayout.h"
#include "platform/Types.h"

class NiPixelData : public NiObject
{
    NiDeclareRTTI;

public:
    // The most pixel bytes (all levels) one pixel data may hold; readers and loads refuse
    // larger images before they allocate.
    static constexpr ui64x MAX_PIXEL_BYTES = 0x10000000; // 256 MiB
    static constexpr ui32x MAX_LEVELS = 32;

    // Level count 0 gives the full chain. An image over the cap is left empty (no levels).
    NiPixelData(ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat, ui32x _uiLevels = 1);
    NiPixelData(const NiPixelData &_rkOther);
    NiPixelData &operator=(const NiPixelData &) = delete;
    ~NiPixelData() override;

    static NiObject *CreateObject();

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // Full chain: max(log2 w, log2 h) + 1 for power-of-two sizes, 1 for other sizes, 0 for none.
    static ui32x ComputeFullChain(ui32x _uiWidth, ui32x _uiHeight);
    // Bytes of one level of the format (4-bit levels hold their last odd nibble too).
    static ui64x ComputeLevelBytes(const NiPixelLayout &_rkFormat, ui32x _uiWidth, ui32x _uiHeight);
    // Bytes of every level; above MAX_PIXEL_BYTES (or with too many levels) the result is
    // MAX_PIXEL_BYTES + 1.
    static ui64x ComputeTotalBytes(const NiPixelLayout &_rkFormat, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiLevels);
    static bool FitsCap(const NiPixelLayout &_rkFormat, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiLevels)
    {
        return ComputeTotalBytes(_rkFormat, _uiWidth, _uiHeight, _uiLevels) <= MAX_PIXEL_BYTES;
    }
    static bool IsPowerOfTwo(ui32x _uiValue) { return _uiValue && !(_uiValue & (_uiValue - 1)); }

    const NiPixelLayout &GetPixelFormat() const { return m_kPixelFormat; }
    NiPalette *GetPalette() const { return m_spPalette; }
    void SetPalette(NiPalette *_pkPalette) { m_spPalette = _pkPalette; }

    ui32x GetNumMipmapLevels() const { return m_uiMipmapLevels; }
    ui32x GetPixelStride() const { return m_uiPixelStride; }
    ui32x GetWidth(ui32x _uiLevel = 0) const { return _uiLevel < m_uiMipmapLevels ? m_puiWidth[_uiLevel] : 0; }
    ui32x GetHeight(ui32x _uiLevel = 0) const { return _uiLevel < m_uiMipmapLevels ? m_puiHeight[_uiLevel] : 0; }
    ui32x GetOffset(ui32x _uiLevel) const { return _uiLevel <= m_uiMipmapLevels && m_puiOffsetInBytes ? m_puiOffsetInBytes[_uiLevel] : 0; }
    ui32x GetSizeInBytes(ui32x _uiLevel = 0) const
    {
        return _uiLevel < m_uiMipmapLevels ? m_puiOffsetInBytes[_uiLevel + 1] - m_puiOffsetInBytes[_uiLevel] : 0;
    }
    ui32x GetTotalSizeInBytes() const { return m_puiOffsetInBytes ? m_puiOffsetInBytes[m_uiMipmapLevels] : 0; }
    ui8x *GetPixels(ui32x _uiLevel = 0) const { return _uiLevel < m_uiMipmapLevels ? m_pucPixels + m_puiOffsetInBytes[_uiLevel] : nullptr; }
    // Address of pixel (x, y) of the level; null for compressed or 4-bit formats and outside the level.
    ui8x *GetPixel(ui32x _uiX, ui32x _uiY, ui32x _uiLevel = 0) const;

    ui32x GetRevisionID() const { return m_uiRevisionID; }
    void MarkAsChanged() { m_uiRevisionID++; }

    // One block: the pixels (rounded up to 4 bytes), L widths, L heights, L + 1 offsets.
    // Returns the offsets.
    ui32x *AllocateStorage(ui32x _uiLevels, ui32x _uiPixelBytes);
    static size_t ComputeStorageBytes(ui32x _uiLevels, ui32x _uiPixelBytes)
    {
        return ((size_t(_uiPixelBytes) + 3) & ~size_t(3)) + 12 * size_t(_uiLevels) + 4;
    }
    void FreeStorage();

protected:
    NiPixelData();
    // Fills widths, heights and offsets of a chain (the storage exists already).
    void FillLevels(ui32x _uiWidth, ui32x _uiHeight);

    NiPixelLayout m_kPixelFormat;
    NiPalettePtr m_spPalette;
    ui8x *m_pucPixels;
    ui32x *m_puiWidth;
    ui32x *m_puiHeight;
    ui32x *m_puiOffsetInBytes;
    ui32x m_uiMipmapLevels;
    ui32x m_uiPixelStride;
    ui32x m_uiRevisionID;
};

typedef NiPointer<NiPixelData> NiPixelDataPtr;

// The stream classes of images (pixel data, palettes, blt sources), for the scene library's
// start-up and shutdown.
void NiRegisterImageClasses();
void NiUnregisterImageClasses();

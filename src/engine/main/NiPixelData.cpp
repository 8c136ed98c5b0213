// NiPixelData: the one-block storage, level sizes, equality and the stream form, whose
// levels and offsets are checked against the format and size before the data is trusted.
#include "engine/main/NiPixelData.h"
#include "engine/main/NiBltSource.h"
#include "engine/main/NiStream.h"
#include <cstdlib>
#include <cstring>

// Stores an image and its mipmap chain in a single heap block: the pixels of all levels, then the
// arrays of widths, heights and byte offsets. The offset array has one entry more than there are
// levels, and that last entry is the total pixel size. Constructors and LoadBinary obtain the
// block from AllocateStorage and then fill in the arrays, either computed by FillLevels or copied.
// Loading runs in two steps: LoadBinary checks and reads the levels, and LinkObject later attaches
// the palette.
NiImplementRTTI(NiPixelData, NiObject);

namespace
{
// Bytes per pixel, or 0 where a pixel has no byte address of its own: block-compressed formats
// and, through the integer division, 4-bit ones (4 / 8 = 0). A 32-bit format gives 4.
ui32x fn_uiStride(const NiPixelLayout &_rkFormat)
{
    if (_rkFormat.IsCompressed())
        return 0;
    return _rkFormat.GetBitsPerPixel() / 8;
}
} // namespace

NiPixelData::NiPixelData()
    : m_pucPixels(nullptr), m_puiWidth(nullptr), m_puiHeight(nullptr), m_puiOffsetInBytes(nullptr), m_uiMipmapLevels(0), m_uiPixelStride(0),
      m_uiRevisionID(1)
{
}

// A level count of 0 asks for the full chain. If a dimension is 0 or the total is over the cap,
// the object keeps its format and stride but has no levels, so callers test the level count.
NiPixelData::NiPixelData(ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat, ui32x _uiLevels) : NiPixelData()
{
    m_kPixelFormat = _rkFormat;
    m_uiPixelStride = fn_uiStride(_rkFormat);
    ui32x uiLevels = _uiLevels ? _uiLevels : ComputeFullChain(_uiWidth, _uiHeight);
    if (!_uiWidth || !_uiHeight || !uiLevels)
        return;
    ui64x ulTotal = ComputeTotalBytes(_rkFormat, _uiWidth, _uiHeight, uiLevels);
    // The 64-bit total is tested against the cap before it is narrowed to 32 bits for the
    // allocation.
    if (ulTotal > MAX_PIXEL_BYTES)
        return;
    AllocateStorage(uiLevels, ui32x(ulTotal));
    FillLevels(_uiWidth, _uiHeight);
}

// A deep copy: pixels and palette are duplicated, so changing one object leaves the other alone.
// The revision ID is not copied but starts at 1 again.
NiPixelData::NiPixelData(const NiPixelData &_rkOther) : NiPixelData()
{
    m_kPixelFormat = _rkOther.m_kPixelFormat;
    m_uiPixelStride = _rkOther.m_uiPixelStride;
    if (_rkOther.m_spPalette)
        m_spPalette = new NiPalette(*_rkOther.m_spPalette);
    if (!_rkOther.m_uiMipmapLevels)
        return;
    AllocateStorage(_rkOther.m_uiMipmapLevels, _rkOther.GetTotalSizeInBytes());
    std::memcpy(m_puiWidth, _rkOther.m_puiWidth, m_uiMipmapLevels * 4);
    std::memcpy(m_puiHeight, _rkOther.m_puiHeight, m_uiMipmapLevels * 4);
    // One entry more than the levels, to bring along the total at the end.
    std::memcpy(m_puiOffsetInBytes, _rkOther.m_puiOffsetInBytes, (m_uiMipmapLevels + 1) * 4);
    std::memcpy(m_pucPixels, _rkOther.m_pucPixels, GetTotalSizeInBytes());
}

NiPixelData::~NiPixelData()
{
    FreeStorage();
}

NiObject *NiPixelData::CreateObject()
{
    return new NiPixelData;
}

// Counts the halvings of the larger side down to 1: 256x64 gives 9 levels. Sizes that are not
// powers of two get a single level, and an empty size gets 0.
ui32x NiPixelData::ComputeFullChain(ui32x _uiWidth, ui32x _uiHeight)
{
    if (!_uiWidth || !_uiHeight)
        return 0;
    if (!IsPowerOfTwo(_uiWidth) || !IsPowerOfTwo(_uiHeight))
        return 1;
    ui32x uiLargest = _uiWidth > _uiHeight ? _uiWidth : _uiHeight;
    ui32x uiLevels = 1;
    while (uiLargest > 1)
    {
        uiLargest >>= 1;
        uiLevels++;
    }
    return uiLevels;
}

ui64x NiPixelData::ComputeLevelBytes(const NiPixelLayout &_rkFormat, ui32x _uiWidth, ui32x _uiHeight)
{
    ui64x ulPixels = ui64x(_uiWidth) * _uiHeight;
    switch (_rkFormat.GetFormat())
    {
    case NiPixelLayout::FORMAT_DXT1:
        // Compressed levels are made of 4x4 blocks, with partial blocks counted as whole: 5x5 in
        // DXT1 takes 2 * 2 * 8 = 32 bytes. The 3ull makes the addition 64-bit, so a huge width
        // cannot wrap to a small size.
        return ui64x((_uiWidth + 3ull) / 4) * ((_uiHeight + 3ull) / 4) * 8;
    case NiPixelLayout::FORMAT_DXT3:
    case NiPixelLayout::FORMAT_DXT5:
        return ui64x((_uiWidth + 3ull) / 4) * ((_uiHeight + 3ull) / 4) * 16;
    default:
        break;
    }
    ui32x uiBits = _rkFormat.GetBitsPerPixel();
    // Two pixels share a byte and an odd one takes a whole byte: 3x3 gives (9 + 1) / 2 = 5. Rows
    // are not padded separately.
    if (uiBits == 4)
        return (ulPixels + 1) / 2;
    return ulPixels * (uiBits / 8);
}

// Any result over the limit comes back as MAX_PIXEL_BYTES + 1, so callers need just one
// comparison. An 8x2 image with 32-bit pixels and 4 levels gives 64 + 16 + 8 + 4 = 92 bytes; the
// shorter side stays at 1 once it gets there.
ui64x NiPixelData::ComputeTotalBytes(const NiPixelLayout &_rkFormat, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiLevels)
{
    if (_uiLevels > MAX_LEVELS)
        return MAX_PIXEL_BYTES + 1;
    ui64x ulTotal = 0;
    for (ui32x i = 0; i < _uiLevels; i++)
    {
        ui32x uiWidth = _uiWidth >> i ? _uiWidth >> i : 1;
        ui32x uiHeight = _uiHeight >> i ? _uiHeight >> i : 1;
        ulTotal += ComputeLevelBytes(_rkFormat, uiWidth, uiHeight);
        // Tested after each level, so the sum stops growing as soon as it passes the cap.
        if (ulTotal > MAX_PIXEL_BYTES)
            return MAX_PIXEL_BYTES + 1;
    }
    return ulTotal;
}

// Drops the old storage and makes a zeroed block, setting only the total in the last offset entry;
// the caller fills in the rest. Returns the offset array, or null with the object left empty when
// the allocation fails.
ui32x *NiPixelData::AllocateStorage(ui32x _uiLevels, ui32x _uiPixelBytes)
{
    FreeStorage();
    // The pixel part is rounded up to 4 bytes so that the ui32x arrays behind it are aligned. For
    // 10 pixel bytes and 2 levels the block has 12 + 24 + 4 = 40 bytes, with widths at 12, heights
    // at 20 and offsets at 28.
    size_t uiPixels = (size_t(_uiPixelBytes) + 3) & ~size_t(3);
    size_t uiBlock = uiPixels + 12 * size_t(_uiLevels) + 4;
    ui8x *pucBlock = static_cast<ui8x *>(std::calloc(uiBlock, 1));
    if (!pucBlock)
        return nullptr;
    m_pucPixels = pucBlock;
    m_puiWidth = reinterpret_cast<ui32x *>(pucBlock + uiPixels);
    m_puiHeight = m_puiWidth + _uiLevels;
    m_puiOffsetInBytes = m_puiHeight + _uiLevels;
    // The exact size is kept here, not the rounded one, since saving and comparing must not
    // include the padding.
    m_puiOffsetInBytes[_uiLevels] = _uiPixelBytes;
    m_uiMipmapLevels = _uiLevels;
    return m_puiOffsetInBytes;
}

void NiPixelData::FreeStorage()
{
    // The pixel pointer is the start of the block, so this frees the three arrays as well; they
    // must not be freed on their own.
    std::free(m_pucPixels);
    m_pucPixels = nullptr;
    m_puiWidth = m_puiHeight = m_puiOffsetInBytes = nullptr;
    m_uiMipmapLevels = 0;
}

// Needs the pixel format and the storage to be set already. For 4x4 with 32-bit pixels and 3
// levels the offsets become 0, 64 and 80, and the final entry 84.
void NiPixelData::FillLevels(ui32x _uiWidth, ui32x _uiHeight)
{
    ui32x uiOffset = 0;
    for (ui32x i = 0; i < m_uiMipmapLevels; i++)
    {
        m_puiWidth[i] = _uiWidth;
        m_puiHeight[i] = _uiHeight;
        m_puiOffsetInBytes[i] = uiOffset;
        uiOffset += ui32x(ComputeLevelBytes(m_kPixelFormat, _uiWidth, _uiHeight));
        _uiWidth = _uiWidth > 1 ? _uiWidth >> 1 : 1;
        _uiHeight = _uiHeight > 1 ? _uiHeight >> 1 : 1;
    }
    m_puiOffsetInBytes[m_uiMipmapLevels] = uiOffset;
}

// Returns null for a level or coordinate out of range, and also for compressed and 4-bit formats,
// whose stride is 0. The coordinates are those of the given level, not of the top one.
ui8x *NiPixelData::GetPixel(ui32x _uiX, ui32x _uiY, ui32x _uiLevel) const
{
    if (_uiLevel >= m_uiMipmapLevels || !m_uiPixelStride || m_kPixelFormat.IsCompressed())
        return nullptr;
    if (_uiX >= m_puiWidth[_uiLevel] || _uiY >= m_puiHeight[_uiLevel])
        return nullptr;
    return m_pucPixels + m_puiOffsetInBytes[_uiLevel] + (size_t(_uiX) + size_t(_uiY) * m_puiWidth[_uiLevel]) * m_uiPixelStride;
}

void NiPixelData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    m_kPixelFormat.LoadBinary(_rkStream);
    // The palette's link ID is only noted at this point of the stream; LinkObject turns it into a
    // pointer.
    _rkStream.ReadLinkID();
    ui32x uiLevels = 0;
    _rkStream.ReadUInt32(uiLevels);
    _rkStream.ReadUInt32(m_uiPixelStride);
    if (_rkStream.HasFailed())
        return;
    // The renderer copies levels by these numbers: they must be exactly what the format and
    // the first level's size give.
    if (m_kPixelFormat.GetFormat() >= NiPixelLayout::FORMAT_COUNT || uiLevels > MAX_LEVELS || m_uiPixelStride != fn_uiStride(m_kPixelFormat) ||
        !_rkStream.CheckCount(uiLevels, 12))
    {
        _rkStream.SetDamaged("NiPixelData: bad format or level count");
        return;
    }
    // These arrays have a fixed size, so the level count must have passed the MAX_LEVELS test
    // above before the loop fills them.
    ui32x auiWidth[MAX_LEVELS], auiHeight[MAX_LEVELS], auiOffset[MAX_LEVELS + 1];
    for (ui32x i = 0; i < uiLevels; i++)
    {
        _rkStream.ReadUInt32(auiWidth[i]);
        _rkStream.ReadUInt32(auiHeight[i]);
        _rkStream.ReadUInt32(auiOffset[i]);
    }
    ui32x uiTotal = 0;
    _rkStream.ReadUInt32(uiTotal);
    if (_rkStream.HasFailed())
        return;
    // With the total as the final offset, the size of every level, the last included, is the
    // difference of two neighbouring entries.
    auiOffset[uiLevels] = uiTotal;
    // An image without levels must have no pixel bytes either. Otherwise the first level starts at
    // 0 and has a real size, from which all the others are derived.
    bool bGood = uiLevels == 0 ? uiTotal == 0 : auiOffset[0] == 0 && auiWidth[0] && auiHeight[0];
    for (ui32x i = 0; bGood && i < uiLevels; i++)
    {
        ui32x uiWidth = auiWidth[0] >> i ? auiWidth[0] >> i : 1;
        ui32x uiHeight = auiHeight[0] >> i ? auiHeight[0] >> i : 1;
        ui64x ulBytes = ComputeLevelBytes(m_kPixelFormat, uiWidth, uiHeight);
        // A decreasing offset makes this difference wrap, and the ordering test below turns it
        // down. For a 1x1 level with 4-bit pixels ulBytes is 1, while the rounded-down form
        // accepts 0.
        ui64x ulGiven = ui64x(auiOffset[i + 1]) - auiOffset[i];
        // Files of the original round 4-bit levels down.
        bool bSize = ulGiven == ulBytes || (m_kPixelFormat.GetBitsPerPixel() == 4 && !m_kPixelFormat.IsCompressed() && ulGiven == ui64x(uiWidth) * uiHeight / 2);
        bGood = auiWidth[i] == uiWidth && auiHeight[i] == uiHeight && auiOffset[i + 1] >= auiOffset[i] && bSize;
    }
    // The total is also held against the stream before allocating, so a damaged count cannot cause
    // a large allocation.
    if (!bGood || uiTotal > MAX_PIXEL_BYTES || !_rkStream.CheckCount(uiTotal, 1))
    {
        _rkStream.SetDamaged("NiPixelData: levels do not fit the format");
        return;
    }
    if (uiLevels)
    {
        AllocateStorage(uiLevels, uiTotal);
        std::memcpy(m_puiWidth, auiWidth, uiLevels * 4);
        std::memcpy(m_puiHeight, auiHeight, uiLevels * 4);
        // The offsets are kept as read rather than recomputed, because 4-bit levels that were
        // rounded down sit closer together than FillLevels would place them.
        std::memcpy(m_puiOffsetInBytes, auiOffset, (uiLevels + 1) * 4);
        _rkStream.ReadBytes(m_pucPixels, uiTotal);
    }
}

// Link IDs are taken in the order in which loading read them, so the base class comes first, as in
// LoadBinary.
void NiPixelData::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    m_spPalette = _rkStream.GetObjectFromLinkIDAs<NiPalette>();
}

bool NiPixelData::RegisterStreamables(NiStream &_rkStream)
{
    // When the base returns false, this call does not go on to the palette.
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    if (m_spPalette)
        m_spPalette->RegisterStreamables(_rkStream);
    return true;
}

// The order of the fields must mirror LoadBinary exactly. The total is written even for an image
// without levels, since LoadBinary expects it there and wants it to be 0.
void NiPixelData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    m_kPixelFormat.SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spPalette);
    _rkStream.WriteUInt32(m_uiMipmapLevels);
    _rkStream.WriteUInt32(m_uiPixelStride);
    for (ui32x i = 0; i < m_uiMipmapLevels; i++)
    {
        _rkStream.WriteUInt32(m_puiWidth[i]);
        _rkStream.WriteUInt32(m_puiHeight[i]);
        _rkStream.WriteUInt32(m_puiOffsetInBytes[i]);
    }
    ui32x uiTotal = GetTotalSizeInBytes();
    _rkStream.WriteUInt32(uiTotal);
    if (uiTotal)
        _rkStream.WriteBytes(m_pucPixels, uiTotal);
}

// Compares contents, not identity, and leaves the revision ID out. The cheap fields come first and
// the pixel bytes last.
bool NiPixelData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiPixelData *pkOther = static_cast<NiPixelData *>(_pkObject);
    if (m_kPixelFormat != pkOther->m_kPixelFormat)
        return false;
    if (m_spPalette && (!pkOther->m_spPalette || !m_spPalette->IsEqual(pkOther->m_spPalette)))
        return false;
    if (m_uiMipmapLevels != pkOther->m_uiMipmapLevels || m_uiPixelStride != pkOther->m_uiPixelStride)
        return false;
    for (ui32x i = 0; i < m_uiMipmapLevels; i++)
    {
        if (m_puiWidth[i] != pkOther->m_puiWidth[i] || m_puiHeight[i] != pkOther->m_puiHeight[i] ||
            m_puiOffsetInBytes[i] != pkOther->m_puiOffsetInBytes[i])
            return false;
    }
    ui32x uiTotal = GetTotalSizeInBytes();
    // The size test guards memcmp, as an image without levels has null pixel pointers.
    return uiTotal == pkOther->GetTotalSizeInBytes() && (!uiTotal || std::memcmp(m_pucPixels, pkOther->m_pucPixels, uiTotal) == 0);
}

void NiPixelData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPixelData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiMipmapLevels", m_uiMipmapLevels));
    _pkStrings->Add(NiGetViewerString("m_uiPixelStride", m_uiPixelStride));
}

// Must run before a stream loads any of these classes. Each name registered here needs its
// counterpart in NiUnregisterImageClasses.
void NiRegisterImageClasses()
{
    NiStream::RegisterLoader("NiPixelData", &NiPixelData::CreateObject);
    NiStream::RegisterLoader("NiPalette", &NiPalette::CreateObject);
    NiStream::RegisterLoader("NiBltSource", &NiBltSource::CreateObject);
}

void NiUnregisterImageClasses()
{
    NiStream::UnregisterLoader("NiPixelData");
    NiStream::UnregisterLoader("NiPalette");
    NiStream::UnregisterLoader("NiBltSource");
}

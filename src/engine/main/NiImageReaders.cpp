// NiBMPReader, NiDDSReader and NiSGIReader: field by field as the files store them. Every
// table, count and size read from a file is checked against the bytes left before use.
#include "engine/main/NiImageReaders.h"
#include <cstring>
#include <vector>

namespace
{
// A k-bit channel value widened to 8 bits by repeating its pattern from the top.
ui8x fn_ucWiden(ui32x _uiValue, ui32x _uiBits)
{
    // A channel whose mask is empty has no bits, and it reads as 0.
    if (!_uiBits)
        return 0;
    // Wide channels keep their top eight bits, so a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (_uiBits >= 8)
        return ui8x(_uiValue >> (_uiBits - 8));
    ui32x uiResult = 0;
    i32x iShift = 8 - i32x(_uiBits);
    // Each pass puts a copy of the value right below the last one, and the copy that crosses bit 0
    // is cut by a right shift. For the 5-bit value 22 the shifts are 3 and -2: 176 | 5 = 181. Full
    // scale thus reaches 255 in any width, which a plain left shift would miss.
    while (iShift > -i32x(_uiBits))
    {
        uiResult |= iShift >= 0 ? _uiValue << iShift : _uiValue >> -iShift;
        iShift -= i32x(_uiBits);
    }
    return ui8x(uiResult);
}

// Finds the lowest set bit of a mask and the length of the unbroken run of ones from there: 0xF800
// gives shift 11 and 5 bits. Ones above a gap are not counted.
void fn_vMaskShape(ui32x _uiMask, ui32x &_ruiShift, ui32x &_ruiBits)
{
    _ruiShift = _ruiBits = 0;
    // Without a set bit the search below would have nowhere to stop.
    if (!_uiMask)
        return;
    while (!(_uiMask >> _ruiShift & 1))
        _ruiShift++;
    // The bound keeps the shift under 32 for a mask that reaches the top bit, such as 0xFF000000.
    while (_ruiShift + _ruiBits < 32 && (_uiMask >> (_ruiShift + _ruiBits) & 1))
        _ruiBits++;
}

// Isolates one channel, moves it down to bit 0 and widens it. Pixel 0xB000 under mask 0xF800 gives
// 22, which fn_ucWiden turns into 181.
ui8x fn_ucChannel(ui32x _uiPixel, ui32x _uiMask)
{
    ui32x uiShift, uiBits;
    fn_vMaskShape(_uiMask, uiShift, uiBits);
    return fn_ucWiden((_uiPixel & _uiMask) >> uiShift, uiBits);
}
} // namespace

// ---------------------------------------------------------------- BMP

bool NiBMPReader::AcceptsFile(const char *_pcExtension)
{
    return ExtensionIs(_pcExtension, ".bmp");
}

// Parses the 14-byte file header and the 40-byte info header in one read and leaves the result in
// the members. The caller must hold m_kReadLock, and after a false return the members may be half
// updated.
bool NiBMPReader::ReadHeader(NiImageInput &_rkInput)
{
    ui8x auc[54];
    if (!_rkInput.Read(auc, sizeof(auc)) || auc[0] != 'B' || auc[1] != 'M')
        return false;
    // Little-endian words are put together byte by byte, so neither the host's byte order nor the
    // fields' odd alignment matters.
    auto fn_uiU32 = [&](ui32x _uiAt) { return ui32x(auc[_uiAt]) | ui32x(auc[_uiAt + 1]) << 8 | ui32x(auc[_uiAt + 2]) << 16 | ui32x(auc[_uiAt + 3]) << 24; };
    m_uiDataOffset = fn_uiU32(10);
    if (fn_uiU32(14) == 4)
        return false;
    i32x iWidth = i32x(fn_uiU32(18));
    i32x iHeight = i32x(fn_uiU32(22));
    m_usBitCount = ui16x(auc[28] | auc[29] << 8);
    ui32x uiCompression = fn_uiU32(30);
    m_uiColorsUsed = fn_uiU32(46);
    // Run-length compression (1 and 2) is refused because the row reader expects rows of fixed
    // size. Height 0x80000000 is refused because its negation does not fit in 32 signed bits.
    if (iWidth <= 0 || iHeight == 0 || iHeight == i32x(0x80000000) || uiCompression == 1 || uiCompression == 2)
        return false;
    m_uiWidth = ui32x(iWidth);
    // A negative height marks rows stored top first: -480 means 480 rows, starting with the top
    // one.
    m_bTopDown = iHeight < 0;
    m_uiHeight = ui32x(iHeight < 0 ? -iHeight : iHeight);
    switch (m_usBitCount)
    {
    case 4:
    case 8:
        // 4-bit pictures are also delivered as PAL8; ReadPictureFile spreads their packed indices
        // to one byte each.
        m_kFormat = NiPixelLayout::PAL8;
        // A count of zero stands for the full table: 16 entries at 4 bits, 256 at 8 bits.
        if (!m_uiColorsUsed)
            m_uiColorsUsed = 1u << m_usBitCount;
        break;
    case 24:
        m_kFormat = NiPixelLayout::RGB24;
        break;
    case 32:
        m_kFormat = NiPixelLayout::RGBA32;
        break;
    default:
        return false;
    }
    return true;
}

bool NiBMPReader::ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                                    ui32x &_ruiFaces)
{
    // ReadHeader writes into members, so the lock must cover the parse and the copying out;
    // another thread's read could otherwise mix two files' values.
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return false;
    _ruiWidth = m_uiWidth;
    _ruiHeight = m_uiHeight;
    _rkFormat = m_kFormat;
    _rbMipmap = true;
    _ruiFaces = 1;
    return true;
}

NiPixelDataPtr NiBMPReader::ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return nullptr;
    // The product is taken in 64 bits, since a count of 0x40000000 times 4 would wrap to 0 in 32.
    // The check also covers the palette loop, which does not test its reads.
    if (kInput.BytesLeft() < ui64x(m_uiColorsUsed) * 4)
        return nullptr;
    NiPalettePtr spPalette;
    if (m_usBitCount <= 8)
    {
        NiPalette::PaletteEntry akEntries[256] = {};
        for (ui32x i = 0; i < m_uiColorsUsed; i++)
        {
            // Entries are stored blue, green, red and a fourth byte that is ignored; every colour
            // is made opaque. Entries past 256 are still read, to keep the stream in step, but
            // dropped.
            ui8x auc[4];
            kInput.Read(auc, 4);
            if (i < 256)
                akEntries[i] = {auc[2], auc[1], auc[0], 255};
        }
        // Pixels may index beyond a short table; those entries stay black but become opaque.
        for (ui32x i = m_uiColorsUsed; i < 256; i++)
            akEntries[i].m_ucAlpha = 255;
        spPalette = new NiPalette(false, 256, akEntries);
    }
    else if (!kInput.Skip(ui64x(m_uiColorsUsed) * 4))
        return nullptr;
    // Distance from the end of the table to the pixel data. With 256 colours and offset 1078 it is
    // 1078 - 1024 - 54 = 0. It is signed so that an offset lying before that point gives a
    // negative gap and no skip, instead of a huge unsigned one.
    i64x llGap = i64x(m_uiDataOffset) - i64x(m_uiColorsUsed) * 4 - 54;
    if (llGap > 0 && !kInput.Skip(ui64x(llGap)))
        return nullptr;

    // Two 4-bit pixels share a byte and an odd width rounds up: 5 pixels take 3 bytes.
    ui64x ulRowBytes = m_usBitCount == 4 ? (ui64x(m_uiWidth) + 1) / 2 : ui64x(m_uiWidth) * (m_usBitCount / 8);
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, stored as
    // 16.
    ui64x ulPadded = (ulRowBytes + 3) & ~3ull;
    // The last row may come without its padding. A 5 by 2 picture at 24 bits needs 16 + 15 = 31
    // bytes, not 32.
    if (kInput.BytesLeft() < ulPadded * (m_uiHeight - 1) + ulRowBytes)
        return nullptr;
    NiPixelDataPtr spData = ReuseOrCreate(_pkOptDest, m_uiWidth, m_uiHeight, m_kFormat);
    if (!spData)
        return nullptr;
    ui8x *pucPixels = spData->GetPixels(0);
    ui32x uiStride = spData->GetPixelStride();
    std::vector<ui8x> kRow(ulPadded);
    for (ui32x uiRow = 0; uiRow < m_uiHeight; uiRow++)
    {
        // Output row 0 is the top, so the first row of a bottom-up file goes to the last output
        // row.
        ui32x uiY = m_bTopDown ? uiRow : m_uiHeight - 1 - uiRow;
        ui64x ulTake = uiRow + 1 < m_uiHeight ? ulPadded : ulRowBytes;
        if (!kInput.Read(kRow.data(), ulTake))
            return nullptr;
        ui8x *pucDst = pucPixels + size_t(uiY) * m_uiWidth * uiStride;
        if (m_usBitCount == 4)
        {
            // The high half of a byte is the left pixel: 0x3A gives index 3, then 10.
            for (ui32x x = 0; x < m_uiWidth; x++)
                pucDst[x] = x & 1 ? kRow[x / 2] & 0xF : kRow[x / 2] >> 4;
            continue;
        }
        std::memcpy(pucDst, kRow.data(), ulRowBytes);
        // Colour pixels are stored blue first; swapping bytes 0 and 2 gives red first. A fourth
        // byte keeps its value, and palette indices are left alone.
        if (uiStride >= 3)
        {
            for (ui32x x = 0; x < m_uiWidth; x++)
                std::swap(pucDst[x * uiStride], pucDst[x * uiStride + 2]);
        }
    }
    if (spPalette)
        spData->SetPalette(spPalette);
    spData->MarkAsChanged();
    return spData;
}

// ---------------------------------------------------------------- DDS

bool NiDDSReader::AcceptsFile(const char *_pcExtension)
{
    return ExtensionIs(_pcExtension, ".dds");
}

// Reads 32 little-endian words (the magic and the 124-byte header) and sets both the layout in the
// file and the layout to deliver. The caller must hold m_kReadLock.
bool NiDDSReader::ReadHeader(NiImageInput &_rkInput)
{
    ui32x auiHeader[32];
    for (ui32x &ruiField : auiHeader)
    {
        if (!_rkInput.ReadU32LE(ruiField))
            return false;
    }
    // Words: 0 magic, 1 size, 2 flags, 3 height, 4 width, 5 pitch, 6 depth, 7 mipmap count,
    // 8-18 reserved, 19-26 pixel format, 27 caps 1, 28 caps 2, 29-31 the rest.
    if (auiHeader[0] != 0x20534444 || auiHeader[1] != 124 || (auiHeader[2] & 0x1007) != 0x1007)
        return false;
    m_uiHeight = auiHeader[3];
    m_uiWidth = auiHeader[4];
    // A picture that declares a depth is a volume, which this reader does not take.
    if ((auiHeader[2] & 0x800000) && auiHeader[6])
        return false;
    ui32x uiMipCount = auiHeader[7];
    ui32x uiPfFlags = auiHeader[20];
    ui32x uiFourCC = auiHeader[21];
    // Block-compressed pictures are passed on as they are, so the file layout and the delivered
    // one are the same.
    if (uiPfFlags & 4)
    {
        if (uiFourCC == 0x31545844)
            m_kFileFormat = NiPixelLayout::DXT1;
        else if (uiFourCC == 0x33545844)
            m_kFileFormat = NiPixelLayout::DXT3;
        else if (uiFourCC == 0x35545844)
            m_kFileFormat = NiPixelLayout::DXT5;
        else
            return false;
        m_uiBitCount = 0;
        m_kFormat = m_kFileFormat;
    }
    else
    {
        if (!(uiPfFlags & 0x40))
            return false;
        m_uiBitCount = auiHeader[22];
        m_auiMasks[0] = auiHeader[23];
        m_auiMasks[1] = auiHeader[24];
        m_auiMasks[2] = auiHeader[25];
        // The alpha mask counts only when the format flags announce alpha. A zero here later makes
        // ReadPictureFile write 255.
        m_auiMasks[3] = uiPfFlags & 1 ? auiHeader[26] : 0;
        if (m_uiBitCount != 16 && m_uiBitCount != 24 && m_uiBitCount != 32)
            return false;
        m_kFileFormat = NiPixelLayout::CreateFromRGBAMasks(m_uiBitCount, m_auiMasks[0], m_auiMasks[1], m_auiMasks[2], m_auiMasks[3]);
        bool bAlpha = m_uiBitCount == 32 || m_auiMasks[3];
        // Decides the delivered layout: 16 bits without an alpha mask becomes RGB24, 16 bits with
        // one becomes RGBA32, 32 bits is RGBA32 even without a mask, and 24 bits is RGB24.
        m_kFormat = bAlpha && m_uiBitCount != 24 ? NiPixelLayout::RGBA32 : NiPixelLayout::RGB24;
    }
    ui32x uiCaps1 = auiHeader[27], uiCaps2 = auiHeader[28];
    if (!(uiCaps1 & 8) && !(uiCaps1 & 0x401000))
        return false;
    if (uiCaps2 & 0x200200)
        return false;
    // A mipmap count of 0 would give no level at all: it counts as one.
    m_bMipmap = (uiCaps1 & 8) && (uiCaps1 & 0x400000) && uiMipCount > 1;
    m_uiLevels = m_bMipmap ? uiMipCount : 1;
    // The level count comes from the file, so it is bounded here before it drives any size
    // calculation or loop.
    return m_uiWidth && m_uiHeight && m_uiLevels <= NiPixelData::MAX_LEVELS;
}

bool NiDDSReader::ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                                    ui32x &_ruiFaces)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return false;
    _ruiWidth = m_uiWidth;
    _ruiHeight = m_uiHeight;
    // Reports the layout stored in the file. ReadPictureFile may deliver another one: a 16-bit
    // picture comes out as RGB24 or RGBA32.
    _rkFormat = m_kFileFormat;
    _rbMipmap = m_bMipmap;
    _ruiFaces = 1;
    return true;
}

NiPixelDataPtr NiDDSReader::ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return nullptr;
    // Size of all levels in the file's own layout, checked before any pixel memory is requested,
    // so a false size in the header fails early.
    ui64x ulFileBytes = NiPixelData::ComputeTotalBytes(m_kFileFormat, m_uiWidth, m_uiHeight, m_uiLevels);
    if (ulFileBytes > NiPixelData::MAX_PIXEL_BYTES || kInput.BytesLeft() < ulFileBytes)
        return nullptr;
    NiPixelDataPtr spData = ReuseOrCreate(_pkOptDest, m_uiWidth, m_uiHeight, m_kFormat, m_uiLevels);
    if (!spData)
        return nullptr;
    // With equal layouts each level is read directly into its destination; otherwise it goes
    // through kLevel and is converted pixel by pixel.
    bool bStraight = m_kFileFormat == m_kFormat;
    std::vector<ui8x> kLevel;
    for (ui32x uiLevel = 0; uiLevel < m_uiLevels; uiLevel++)
    {
        ui8x *pucDst = spData->GetPixels(uiLevel);
        ui32x uiPixels = spData->GetWidth(uiLevel) * spData->GetHeight(uiLevel);
        ui64x ulFileLevel = NiPixelData::ComputeLevelBytes(m_kFileFormat, spData->GetWidth(uiLevel), spData->GetHeight(uiLevel));
        if (bStraight)
        {
            if (!kInput.Read(pucDst, ulFileLevel))
                return nullptr;
            continue;
        }
        kLevel.resize(ulFileLevel);
        if (!kInput.Read(kLevel.data(), ulFileLevel))
            return nullptr;
        const ui8x *pucSrc = kLevel.data();
        ui32x uiStride = spData->GetPixelStride();
        for (ui32x i = 0; i < uiPixels; i++)
        {
            ui8x *pucOut = pucDst + size_t(i) * uiStride;
            if (m_uiBitCount == 24)
            {
                const ui8x *pucIn = pucSrc + size_t(i) * 3;
                // Red mask 0xFF0000 means red is the third byte in the file, so the outer bytes
                // change places. With another mask the bytes keep their order.
                bool bSwap = m_auiMasks[0] == 0xFF0000;
                pucOut[0] = pucIn[bSwap ? 2 : 0];
                pucOut[1] = pucIn[1];
                pucOut[2] = pucIn[bSwap ? 0 : 2];
                continue;
            }
            ui32x uiPixel = m_uiBitCount == 32 ? ui32x(pucSrc[i * 4]) | ui32x(pucSrc[i * 4 + 1]) << 8 | ui32x(pucSrc[i * 4 + 2]) << 16 |
                                                     ui32x(pucSrc[i * 4 + 3]) << 24
                                               : ui32x(pucSrc[i * 2]) | ui32x(pucSrc[i * 2 + 1]) << 8;
            pucOut[0] = fn_ucChannel(uiPixel, m_auiMasks[0]);
            pucOut[1] = fn_ucChannel(uiPixel, m_auiMasks[1]);
            pucOut[2] = fn_ucChannel(uiPixel, m_auiMasks[2]);
            // RGB24 output has no fourth byte to write. In RGBA32 a picture without an alpha mask
            // becomes opaque, whatever its unused bits hold.
            if (uiStride == 4)
                pucOut[3] = m_auiMasks[3] ? fn_ucChannel(uiPixel, m_auiMasks[3]) : 255;
        }
    }
    spData->MarkAsChanged();
    return spData;
}

// ---------------------------------------------------------------- SGI

bool NiSGIReader::AcceptsFile(const char *_pcExtension)
{
    return ExtensionIs(_pcExtension, ".sgi") || ExtensionIs(_pcExtension, ".rgb") || ExtensionIs(_pcExtension, ".rgba") ||
           ExtensionIs(_pcExtension, ".int") || ExtensionIs(_pcExtension, ".inta");
}

// Reads the 512-byte header, whose numbers are big-endian: bytes 0x01 0x40 give a width of 320.
// The caller must hold m_kReadLock.
bool NiSGIReader::ReadHeader(NiImageInput &_rkInput)
{
    ui8x auc[512];
    if (!_rkInput.Read(auc, sizeof(auc)) || auc[0] != 0x01 || auc[1] != 0xDA)
        return false;
    m_ucStorage = auc[2];
    m_ucBytesPerChannel = auc[3];
    m_usWidth = ui16x(auc[6] << 8 | auc[7]);
    m_usHeight = ui16x(auc[8] << 8 | auc[9]);
    m_usChannels = ui16x(auc[10] << 8 | auc[11]);
    if (m_ucStorage > 1 || m_ucBytesPerChannel < 1 || m_ucBytesPerChannel > 2 || m_usChannels < 1 || m_usChannels > 4)
        return false;
    // The second of two channels and the fourth of four hold alpha, so those counts need RGBA32.
    m_kFormat = m_usChannels == 2 || m_usChannels == 4 ? NiPixelLayout::RGBA32 : NiPixelLayout::RGB24;
    return true;
}

bool NiSGIReader::ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                                    ui32x &_ruiFaces)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return false;
    _ruiWidth = m_usWidth;
    _ruiHeight = m_usHeight;
    _rkFormat = m_kFormat;
    _rbMipmap = false;
    _ruiFaces = 1;
    return true;
}

NiPixelDataPtr NiSGIReader::ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *_pkOptDest)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    NiImageInput kInput(_rkStream);
    if (!ReadHeader(kInput))
        return nullptr;
    ui32x uiWidth = m_usWidth, uiHeight = m_usHeight, uiChannels = m_usChannels, uiBpc = m_ucBytesPerChannel;
    // ReadHeader lets zero sizes through, so they are stopped here before anything is allocated.
    if (!uiWidth || !uiHeight)
        return nullptr;
    // Channels are stored as separate planes, so each channel has its own rows: 3 channels of 64
    // lines make 192.
    ui32x uiRows = uiChannels * uiHeight;
    std::vector<ui32x> kStarts, kLengths;
    std::vector<ui8x> kData;
    if (m_ucStorage == 1)
    {
        // There are two tables of 4-byte entries, all the starts and then all the lengths. This
        // check is why the table reads below need no test of their own.
        if (kInput.BytesLeft() < ui64x(uiRows) * 8)
            return nullptr;
        kStarts.resize(uiRows);
        kLengths.resize(uiRows);
        for (ui32x &ruiStart : kStarts)
            kInput.ReadU32BE(ruiStart);
        // Summed in 64 bits, because lengths from a damaged file could wrap a 32-bit total to a
        // small number and pass the check below.
        ui64x ulSum = 0;
        for (ui32x &ruiLength : kLengths)
        {
            kInput.ReadU32BE(ruiLength);
            ulSum += ruiLength;
        }
        if (ulSum > kInput.BytesLeft())
            return nullptr;
        kData.resize(ulSum);
        kInput.Read(kData.data(), ulSum);
    }
    else
    {
        ui64x ulBytes = ui64x(uiBpc) * uiWidth * uiHeight * uiChannels;
        if (ulBytes > kInput.BytesLeft())
            return nullptr;
        kData.resize(ulBytes);
        kInput.Read(kData.data(), ulBytes);
    }
    NiPixelDataPtr spData = ReuseOrCreate(_pkOptDest, uiWidth, uiHeight, m_kFormat);
    if (!spData)
        return nullptr;
    ui8x *pucPixels = spData->GetPixels(0);
    ui32x uiStride = spData->GetPixelStride();
    // Compressed rows that are skipped below are never written, so they need this zero fill; a
    // reused destination could otherwise show old pixels there.
    std::memset(pucPixels, 0, spData->GetSizeInBytes(0));
    std::vector<ui8x> kRow(uiWidth);
    // File offset of the first byte in kData. With 192 rows it is 512 + 1536 = 2048, so a row that
    // starts at 2048 begins at kData[0].
    ui64x ulTableEnd = 512 + ui64x(8) * uiRows;
    for (ui32x c = 0; c < uiChannels; c++)
    {
        for (ui32x y = 0; y < uiHeight; y++)
        {
            // A compressed row that ends early leaves its remaining pixels at zero, not at the
            // previous row's values.
            std::fill(kRow.begin(), kRow.end(), 0);
            if (m_ucStorage == 0)
            {
                const ui8x *pucSrc = kData.data() + (ui64x(c) * uiHeight + y) * uiWidth * uiBpc;
                // Two-byte samples are stored high byte first, so taking the first byte reduces
                // them to 8 bits.
                for (ui32x x = 0; x < uiWidth; x++)
                    kRow[x] = pucSrc[x * uiBpc];
            }
            else
            {
                // The tables are file offsets; a row outside the data read is left empty.
                ui32x uiIndex = c * uiHeight + y;
                ui64x ulStart = kStarts[uiIndex], ulLength = kLengths[uiIndex];
                // The first test must come first: it keeps the subtraction in the second from
                // wrapping below zero.
                if (ulStart < ulTableEnd || ulStart - ulTableEnd + ulLength > kData.size())
                    continue;
                const ui8x *pucSrc = kData.data() + (ulStart - ulTableEnd);
                ui64x ulAt = 0;
                ui32x x = 0;
                // Fetches the next unit of the row, one or two bytes wide, and fails once the
                // row's own length is used up. Control values have the same width as samples, so
                // both go through it.
                auto fn_bNext = [&](ui32x &_ruiValue) {
                    if (ulAt + uiBpc > ulLength)
                        return false;
                    _ruiValue = uiBpc == 2 ? ui32x(pucSrc[ulAt]) << 8 | pucSrc[ulAt + 1] : pucSrc[ulAt];
                    ulAt += uiBpc;
                    return true;
                };
                ui32x uiControl;
                while (x < uiWidth && fn_bNext(uiControl))
                {
                    // The low seven bits are the count, and a count of zero ends the row.
                    ui32x uiCount = uiControl & 0x7F;
                    if (!uiCount)
                        break;
                    ui32x uiValue;
                    // With the high bit set, that many values follow; with it clear, the one next
                    // value is repeated. 0x83 copies three values, while 0x05 0x40 writes 64 five
                    // times. The tests on x stop a run that is longer than the row.
                    if (uiControl & 0x80)
                    {
                        while (uiCount-- && x < uiWidth && fn_bNext(uiValue))
                            kRow[x++] = ui8x(uiBpc == 2 ? uiValue >> 8 : uiValue);
                    }
                    else
                    {
                        if (!fn_bNext(uiValue))
                            break;
                        while (uiCount-- && x < uiWidth)
                            kRow[x++] = ui8x(uiBpc == 2 ? uiValue >> 8 : uiValue);
                    }
                }
            }
            // The file stores the bottom row first, so row y goes to line uiHeight - 1 - y.
            ui8x *pucDst = pucPixels + size_t(uiHeight - 1 - y) * uiWidth * uiStride;
            for (ui32x x = 0; x < uiWidth; x++)
            {
                ui8x *pucPixel = pucDst + size_t(x) * uiStride;
                // One or two channels mean grey: channel 0 fills red, green and blue, and channel
                // 1 goes to alpha. With three or four, the channel number is the byte position in
                // the pixel.
                if (uiChannels <= 2)
                {
                    if (c == 0)
                        pucPixel[0] = pucPixel[1] = pucPixel[2] = kRow[x];
                    else
                        pucPixel[3] = kRow[x];
                }
                else
                    pucPixel[c] = kRow[x];
            }
        }
    }
    if (uiStride == 4 && uiChannels < 2)
    {
        for (ui32x i = 0; i < uiWidth * uiHeight; i++)
            pucPixels[i * 4 + 3] = 255;
    }
    spData->MarkAsChanged();
    return spData;
}

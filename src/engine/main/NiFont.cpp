// Fonts: the GDI build of a glyph texture, the "NFF" font-file reader (outside input: every
// count and size is checked against the bytes really there), text measuring, and the font
// strings that turn a text into screen-texture rectangles.
#include "engine/main/NiFont.h"
#include "engine/system/NiFile.h"
#include "engine/system/NiSystem.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

NiImplementRootRTTI(NiFont);
NiImplementRootRTTI(NiFontString);

namespace
{

// Float to integer without undefined conversions: NaN gives 0, the rest is clamped far
// beyond any texture or screen; callers narrow the result as the format asks.
i64x fn_lTrunc(f64x _d)
{
    if (std::isnan(_d))
        return 0;
    return i64x(std::clamp(_d, -1e12, 1e12));
}

// Reads little-endian values while counting what the stream still holds.
struct Nff_SReader
{
    NiBinaryStream &m_rkStream;
    ui64x m_ulLeft;
    bool UInt(ui32x &_ruiValue)
    {
        if (m_ulLeft < 4 || !m_rkStream.ReadUInt32(_ruiValue))
            return false;
        m_ulLeft -= 4;
        return true;
    }
    bool Float(f32x &_rfValue)
    {
        if (m_ulLeft < 4 || !m_rkStream.ReadFloat(_rfValue))
            return false;
        m_ulLeft -= 4;
        return true;
    }
    bool Bytes(void *_pvBuffer, ui64x _ulBytes)
    {
        if (_ulBytes > m_ulLeft)
            return false;
        ui8x *puc = static_cast<ui8x *>(_pvBuffer);
        while (_ulBytes)
        {
            ui32x uiChunk = ui32x(std::min<ui64x>(_ulBytes, 1u << 20));
            if (m_rkStream.Read(puc, uiChunk) != uiChunk)
                return false;
            puc += uiChunk;
            _ulBytes -= uiChunk;
            m_ulLeft -= uiChunk;
        }
        return true;
    }
    bool Skip(ui32x _uiBytes)
    {
        ui8x aucScratch[256];
        while (_uiBytes)
        {
            ui32x uiChunk = std::min<ui32x>(_uiBytes, sizeof(aucScratch));
            if (!Bytes(aucScratch, uiChunk))
                return false;
            _uiBytes -= uiChunk;
        }
        return true;
    }
};

} // namespace

// ---- NiFont ----

NiFont::NiFont(NiRenderer *_pkRenderer) : m_spRenderer(_pkRenderer) {}

NiFont::NiFont(NiRenderer *_pkRenderer, ui32x _uiHeight, bool _bAntiAliased, bool _bHalveAlpha, ui32x, const char *_pcFaceName,
               i32x _iGlyphCount, const ui8x *_pucGlyphCodes, const LOGFONTA *_pkDescription)
    : m_spRenderer(_pkRenderer), m_uiHeight(_uiHeight)
{
    // Glyphs are characters 32 + i: beyond 224 of them there are no bytes left to name.
    const i32x iMaxGlyphs = 256 - FIRST_CHAR;
    if (_iGlyphCount <= 0 || !_pucGlyphCodes)
    {
        m_iGlyphCount = DEFAULT_GLYPHS;
        m_pucGlyphCodes = new ui8x[DEFAULT_GLYPHS];
        for (ui32x ui = 0; ui < DEFAULT_GLYPHS; ui++)
            m_pucGlyphCodes[ui] = ui8x(FIRST_CHAR + ui);
    }
    else
    {
        m_iGlyphCount = std::min(_iGlyphCount, iMaxGlyphs);
        m_pucGlyphCodes = new ui8x[m_iGlyphCount];
        std::memcpy(m_pucGlyphCodes, _pucGlyphCodes, m_iGlyphCount);
    }
    m_pfGlyphRects = new f32x[4 * size_t(m_iGlyphCount)]();

    LOGFONTA kDescription = {};
    if (_pkDescription)
        kDescription = *_pkDescription;
    else
    {
        kDescription.lfHeight = LONG(std::min<ui32x>(_uiHeight, 0x7FFFFFFF));
        kDescription.lfWeight = FW_NORMAL;
    }
    BuildFromGdi(_pcFaceName, _bAntiAliased, _bHalveAlpha, kDescription);
}

NiFont::~NiFont()
{
    delete[] m_pucGlyphCodes;
    delete[] m_pfGlyphRects;
}

void NiFont::BuildFromGdi(const char *_pcFaceName, bool _bAntiAliased, bool _bHalveAlpha, const LOGFONTA &_rkDescription)
{
    m_uiTextureWidth = m_uiHeight > 35 ? 1024 : (m_uiHeight > 18 ? 512 : 256);
    m_uiTextureHeight = m_uiTextureWidth;
    m_fTextureScale = 1.0f;
    m_spPixelData = new NiPixelData(m_uiTextureWidth, m_uiTextureHeight, NiPixelLayout::RGBA32, 1);
    if (!m_spPixelData->GetPixels(0))
    {
        m_spPixelData = nullptr;
        m_uiLastError = ERR_PIXELS;
        return;
    }
    if (_rkDescription.lfWeight > i32x(FW_NORMAL))
        m_uiFlags |= FLAG_BOLD;
    if (_rkDescription.lfStrikeOut)
        m_uiFlags |= FLAG_STRIKEOUT;
    if (_rkDescription.lfUnderline)
        m_uiFlags |= FLAG_UNDERLINE;
    if (_bAntiAliased)
        m_uiFlags |= FLAG_ANTIALIASED;

    HFONT hFont = CreateFontA(_rkDescription.lfHeight, 0, 0, 0, _rkDescription.lfWeight, FALSE, _rkDescription.lfUnderline,
                              _rkDescription.lfStrikeOut, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              _bAntiAliased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY, VARIABLE_PITCH, _pcFaceName);
    if (!hFont)
    {
        m_spPixelData = nullptr;
        m_uiLastError = ERR_FONT;
        return;
    }
    HDC hDC = CreateCompatibleDC(nullptr);
    BITMAPINFO kInfo = {};
    kInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    kInfo.bmiHeader.biWidth = LONG(m_uiTextureWidth);
    kInfo.bmiHeader.biHeight = -LONG(m_uiTextureHeight);
    kInfo.bmiHeader.biPlanes = 1;
    kInfo.bmiHeader.biBitCount = 32;
    kInfo.bmiHeader.biCompression = BI_RGB;
    void *pvBits = nullptr;
    HBITMAP hBitmap = hDC ? CreateDIBSection(hDC, &kInfo, DIB_RGB_COLORS, &pvBits, nullptr, 0) : nullptr;
    if (!hDC || !hBitmap || !pvBits)
    {
        if (hBitmap)
            DeleteObject(hBitmap);
        if (hDC)
            DeleteDC(hDC);
        DeleteObject(hFont);
        m_spPixelData = nullptr;
        m_uiLastError = ERR_DC;
        return;
    }
    HGDIOBJ hOldBitmap = SelectObject(hDC, hBitmap);
    HGDIOBJ hOldFont = SelectObject(hDC, hFont);
    SetTextColor(hDC, 0xFFFFFF);
    SetBkColor(hDC, 0x000000);
    SetTextAlign(hDC, TA_LEFT | TA_TOP);

    SIZE kSize = {};
    GetTextExtentPoint32A(hDC, "X", 1, &kSize);
    m_uiCharHeight = ui32x(std::max<LONG>(kSize.cy, 0));
    if (ui64x(std::max<LONG>(kSize.cx, 0)) * m_uiCharHeight > ui64x(m_uiTextureWidth) * m_uiTextureHeight)
        NiMessageBox("Texture may be too small!", "WARNING");

    ui32x uiX = 0, uiY = 0;
    for (i32x i = 0; i < m_iGlyphCount; i++)
    {
        char cChar = char(FIRST_CHAR + i);
        GetTextExtentPoint32A(hDC, &cChar, 1, &kSize);
        ui32x uiWidth = ui32x(std::max<LONG>(kSize.cx, 0));
        if (!GlyphFitsRow(uiX, uiWidth, m_uiTextureWidth))
        {
            uiX = 0;
            uiY += m_uiCharHeight + GLYPH_SPACING;
        }
        ExtTextOutA(hDC, i32x(uiX), i32x(uiY), ETO_OPAQUE, nullptr, &cChar, 1, nullptr);
        f32x *pfRect = m_pfGlyphRects + 4 * i;
        pfRect[0] = f32x(uiX) / f32x(m_uiTextureWidth);
        pfRect[1] = f32x(uiY) / f32x(m_uiTextureHeight);
        pfRect[2] = f32x(uiX + uiWidth) / f32x(m_uiTextureWidth);
        pfRect[3] = f32x(uiY + m_uiCharHeight) / f32x(m_uiTextureHeight);
        uiX += uiWidth + GLYPH_SPACING;
    }

    const ui32x *puiSource = static_cast<const ui32x *>(pvBits);
    ui32x *puiTexels = reinterpret_cast<ui32x *>(m_spPixelData->GetPixels(0));
    const size_t uiCount = size_t(m_uiTextureWidth) * m_uiTextureHeight;
    for (size_t ui = 0; ui < uiCount; ui++)
    {
        ui32x uiPixel = puiSource[ui];
        if (!uiPixel)
        {
            puiTexels[ui] = 0;
            continue;
        }
        ui32x uiAlpha = uiPixel & 0xFF;
        if (_bHalveAlpha)
            uiAlpha = ui32x(f32x(uiAlpha) * 0.5019608f);
        puiTexels[ui] = uiAlpha << 24 | 0xFFFFFFu;
    }

    SelectObject(hDC, hOldFont);
    SelectObject(hDC, hOldBitmap);
    DeleteObject(hBitmap);
    DeleteObject(hFont);
    DeleteDC(hDC);
    MakeTexture();
}

void NiFont::MakeTexture()
{
    m_spTexture = NiSourceTexture::Create(m_spPixelData, NiTexture::FormatPrefs());
    m_spPixelData = nullptr;
}

NiFont *NiFont::Create(NiRenderer *_pkRenderer, const char *_pcPath)
{
    if (!_pcPath || std::strlen(_pcPath) > MAX_PATH_LENGTH)
        return nullptr;
    NiFile kFile(_pcPath, NiFile::READ_ONLY, 32768);
    if (!kFile.IsGood())
        return nullptr;
    ui32x uiSize = kFile.GetFileSize();
    return Create(_pkRenderer, kFile, uiSize);
}

NiFont *NiFont::Create(NiRenderer *_pkRenderer, NiBinaryStream &_rkStream, ui32x _uiSize)
{
    NiFont *pkFont = new NiFont(_pkRenderer);
    if (!pkFont->LoadNFF(_rkStream, _uiSize))
    {
        delete pkFont;
        return nullptr;
    }
    return pkFont;
}

bool NiFont::LoadNFF(NiBinaryStream &_rkStream, ui32x _uiSize)
{
    Nff_SReader kIn{_rkStream, _uiSize};
    m_uiLastError = ERR_FILE;
    ui32x uiMagic = 0, uiVersion = 0;
    if (!kIn.UInt(uiMagic) || uiMagic != NFF_MAGIC || !kIn.UInt(uiVersion))
        return false;
    if (uiVersion > NFF_VERSION)
    {
        m_uiLastError = ERR_VERSION;
        return false;
    }
    if (uiVersion == 0 && !kIn.Skip(NFF_VERSION0_SKIP))
        return false;
    ui32x uiCount = 0;
    if (!kIn.UInt(m_uiHeight) || !kIn.UInt(m_uiCharHeight) || !kIn.UInt(m_uiFlags) || !kIn.UInt(uiCount))
        return false;
    // Codes and rectangles must be there before anything is made for them.
    i32x iCount = i32x(uiCount);
    if (iCount <= 0 || ui64x(iCount) * 17 + 40 > kIn.m_ulLeft)
        return false;
    m_iGlyphCount = iCount;
    m_pucGlyphCodes = new ui8x[size_t(iCount)];
    if (!kIn.Bytes(m_pucGlyphCodes, ui64x(iCount)))
        return false;
    if (!kIn.UInt(m_uiTextureWidth) || !kIn.UInt(m_uiTextureHeight) || !kIn.Float(m_fTextureScale))
        return false;
    m_pfGlyphRects = new f32x[4 * size_t(iCount)];
    for (size_t ui = 0; ui < 4 * size_t(iCount); ui++)
    {
        if (!kIn.Float(m_pfGlyphRects[ui]))
            return false;
    }
    for (ui32x &ruiWord : m_auiReserved)
    {
        if (!kIn.UInt(ruiWord))
            return false;
    }
    ui32x uiBlockWidth = 0, uiBlockHeight = 0, uiBits = 0;
    if (!kIn.UInt(uiBlockWidth) || !kIn.UInt(uiBlockHeight) || !kIn.UInt(uiBits))
        return false;
    if (!m_uiTextureWidth || !m_uiTextureHeight || !NiPixelData::FitsCap(NiPixelLayout::RGBA32, m_uiTextureWidth, m_uiTextureHeight, 1))
    {
        m_uiLastError = ERR_PIXELS;
        return false;
    }
    // A block larger than the pixel data, or than the file, is refused rather than cut. The
    // pixel count is bounded first so that the byte count cannot overflow.
    ui64x ulCapacity = ui64x(m_uiTextureWidth) * m_uiTextureHeight * 4;
    ui64x ulPixels = ui64x(uiBlockWidth) * uiBlockHeight;
    if (uiBits && ulPixels > ulCapacity * 8)
        return false;
    ui64x ulBytes = ulPixels * uiBits / 8;
    if (ulBytes > ulCapacity || ulBytes > kIn.m_ulLeft)
        return false;
    m_spPixelData = new NiPixelData(m_uiTextureWidth, m_uiTextureHeight, NiPixelLayout::RGBA32, 1);
    ui8x *pucPixels = m_spPixelData->GetPixels(0);
    if (!pucPixels)
    {
        m_spPixelData = nullptr;
        m_uiLastError = ERR_PIXELS;
        return false;
    }
    std::memset(pucPixels, 0, m_spPixelData->GetSizeInBytes(0));
    if (!kIn.Bytes(pucPixels, ulBytes))
    {
        m_spPixelData = nullptr;
        return false;
    }
    m_uiLastError = 0;
    MakeTexture();
    return true;
}

void NiFont::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    _pkStrings->Add(NiGetViewerStringHeader(ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiHeight", m_uiHeight));
    _pkStrings->Add(NiGetViewerString("m_uiCharHeight", m_uiCharHeight));
    _pkStrings->Add(NiGetViewerString("m_uiFlags", m_uiFlags));
    _pkStrings->Add(NiGetViewerString("m_uiTextureWidth", m_uiTextureWidth));
    _pkStrings->Add(NiGetViewerString("m_uiTextureHeight", m_uiTextureHeight));
    _pkStrings->Add(NiGetViewerString("m_iGlyphCount", m_iGlyphCount));
    _pkStrings->Add(NiGetViewerString("m_fTextureScale", m_fTextureScale));
}

i32x NiFont::GetGlyphIndex(ui8x _ucChar) const
{
    if (_ucChar < FIRST_CHAR || _ucChar > LAST_CHAR || i64x(_ucChar) >= i64x(FIRST_CHAR) + m_iGlyphCount || !m_pfGlyphRects)
        return -1;
    return i32x(_ucChar) - i32x(FIRST_CHAR);
}

void NiFont::GetTextExtent(const char *_pcText, f32x &_rfWidth, f32x &_rfHeight) const
{
    // A font without glyphs has no line height to take from glyph 0.
    f32x fLine = 0.0f;
    if (m_iGlyphCount > 0 && m_pfGlyphRects)
        fLine = (m_pfGlyphRects[3] - m_pfGlyphRects[1]) * f32x(m_uiTextureHeight);
    _rfWidth = 0.0f;
    _rfHeight = fLine;
    f32x fLineWidth = 0.0f;
    for (const char *pc = _pcText ? _pcText : ""; *pc; pc++)
    {
        if (*pc == '\n')
        {
            _rfHeight += fLine;
            fLineWidth = 0.0f;
            continue;
        }
        i32x iGlyph = GetGlyphIndex(ui8x(*pc));
        if (iGlyph < 0)
            continue;
        const f32x *pfRect = GetGlyphRect(iGlyph);
        fLineWidth += (pfRect[2] - pfRect[0]) * f32x(m_uiTextureWidth);
        _rfWidth = std::max(_rfWidth, fLineWidth);
    }
}

// ---- NiFontString ----

NiFontString::NiFontString(NiFont *_pkFont, ui32x _uiFlags, ui32x _uiMaxLength, const char *_pcText, const NiColorA &_rkColor)
    : m_spFont(_pkFont), m_uiFlags(_uiFlags), m_uiBufferSize(_uiMaxLength), m_kColor(_rkColor)
{
    SetText(_pcText, _uiFlags);
}

NiFontString::~NiFontString() { delete[] m_pcText; }

void NiFontString::SetText(const char *_pcText, ui32x _uiFlags)
{
    const char *pcText = _pcText ? _pcText : "";
    // New flags move or recolour the rectangles as a new text would.
    if (_uiFlags != KEEP_FLAGS && _uiFlags != m_uiFlags)
    {
        m_uiFlags = _uiFlags;
        m_bChanged = true;
    }
    if (m_pcText && std::strcmp(m_pcText, pcText) == 0)
        return;
    size_t uiLength = std::strlen(pcText) + 1;
    ui32x uiNew = ui32x(std::min<size_t>(uiLength, 0xFFFFFFFEu));
    if (m_pcText && uiNew >= m_uiBufferSize)
    {
        delete[] m_pcText;
        m_pcText = nullptr;
        m_uiBufferSize = uiNew + 1;
    }
    if (!m_pcText)
        m_pcText = new char[std::max(m_uiBufferSize, uiNew)];
    std::memcpy(m_pcText, pcText, uiNew - 1);
    m_pcText[uiNew - 1] = 0;
    m_uiTextLength = uiNew;
    m_bChanged = true;
    Measure();
}

void NiFontString::Measure()
{
    m_uiLineCount = 1;
    for (const char *pc = m_pcText; *pc; pc++)
        m_uiLineCount += *pc == '\n' ? 1 : 0;
    if (!m_spFont)
    {
        m_fWidth = m_fHeight = 0.0f;
        return;
    }
    if (m_uiLineCount == 1)
    {
        m_spFont->GetTextExtent(m_pcText, m_fWidth, m_fHeight);
        return;
    }
    // Each line measured whole, however long.
    std::string kLine;
    m_fWidth = 0.0f;
    const char *pcStart = m_pcText;
    for (;;)
    {
        const char *pcEnd = std::strchr(pcStart, '\n');
        kLine.assign(pcStart, pcEnd ? size_t(pcEnd - pcStart) : std::strlen(pcStart));
        f32x fWidth = 0.0f, fHeight = 0.0f;
        m_spFont->GetTextExtent(kLine.c_str(), fWidth, fHeight);
        m_fWidth = std::max(m_fWidth, fWidth);
        if (!pcEnd)
            break;
        pcStart = pcEnd + 1;
    }
    m_fHeight = f32x(m_uiLineCount) * f32x(m_spFont->GetCharHeight());
}

// ---- NiScreenFontString ----

NiScreenFontString::NiScreenFontString(NiFont *_pkFont, ui32x _uiFlags, ui32x _uiMaxLength, const char *_pcText, const NiColorA &_rkColor,
                                       i16x _sX, i16x _sY)
    : NiFontString(_pkFont, _uiFlags, _uiMaxLength, _pcText, _rkColor)
{
    if (m_iX != _sX || m_iY != _sY)
    {
        m_iX = _sX;
        m_iY = _sY;
        m_bChanged = true;
    }
    CreateScreenTexture();
}

NiScreenFontString::~NiScreenFontString() = default;

void NiScreenFontString::CreateScreenTexture()
{
    if (m_uiTextLength <= 1 || !m_spFont)
        return;
    m_spScreenTexture = new NiScreenTexture(m_spFont->GetTexture());
    m_spScreenTexture->GetTexturingProperty()->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    FillRectangles();
}

void NiScreenFontString::FillRectangles()
{
    if (!m_bChanged || !m_spScreenTexture || !m_spFont)
        return;
    m_spScreenTexture->RemoveAllRectangles();
    NiColorA kColor = (m_uiFlags & COLORED) ? m_kColor : NiColorA(1.0f, 1.0f, 1.0f, 1.0f);
    const NiFont *pkFont = m_spFont;
    const i64x lCharHeight = pkFont->GetCharHeight();
    i64x lX = m_iX, lY = m_iY;
    if (m_uiFlags & CENTERED)
    {
        lX -= fn_lTrunc(f64x(m_fWidth) / 2.0);
        lY -= (lCharHeight * m_uiLineCount) / 2;
    }
    const i64x lStartX = lX;
    const f32x fTexW = f32x(pkFont->GetTextureWidth());
    const f32x fTexH = f32x(pkFont->GetTextureHeight());
    for (const char *pc = m_pcText; pc && *pc; pc++)
    {
        if (*pc == '\n')
        {
            lX = lStartX;
            lY += lCharHeight;
            continue;
        }
        i32x iGlyph = pkFont->GetGlyphIndex(ui8x(*pc));
        if (iGlyph < 0)
            continue;
        const f32x *pfRect = pkFont->GetGlyphRect(iGlyph);
        i64x lWidth = fn_lTrunc(f64x(pfRect[2] - pfRect[0]) * fTexW);
        m_spScreenTexture->AppendRectangle(i16x(lY), i16x(lX), ui16x(lWidth), ui16x(lCharHeight), ui16x(fn_lTrunc(f64x(pfRect[1]) * fTexH)),
                                           ui16x(fn_lTrunc(f64x(pfRect[0]) * fTexW)), kColor);
        lX += lWidth;
    }
    m_spScreenTexture->SetChangeFlags(ui16x(m_spScreenTexture->GetChangeFlags() | 0xF));
    m_bChanged = false;
}

void NiScreenFontString::Draw(NiRenderer *_pkRenderer)
{
    if (!m_spScreenTexture)
        CreateScreenTexture();
    else if (m_bChanged)
        FillRectangles();
    if (_pkRenderer && m_spScreenTexture)
        _pkRenderer->RenderScreenTexture(m_spScreenTexture);
}

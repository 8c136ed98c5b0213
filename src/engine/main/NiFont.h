// NiFont: one glyph texture and the place of every glyph in it, built from a GDI font or read
// from an "NFF" font file; NiFontString and NiScreenFontString: a coloured text measured with
// its font, and one placed on the screen as the rectangles of a screen texture.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiRTTI.h"
#include "engine/main/NiRefObject.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiViewerStrings.h"
#include "platform/Plat_Gdi.h"

class NiBinaryStream;

class NiFont : public NiRefObject
{
public:
    static const NiRTTI ms_RTTI;
    virtual const NiRTTI *GetRTTI() const { return &ms_RTTI; }

    enum Flags : ui32x
    {
        FLAG_BOLD = 0x1,
        FLAG_STRIKEOUT = 0x4,
        FLAG_UNDERLINE = 0x8,
        FLAG_ANTIALIASED = 0x1000,
    };
    enum Errors : ui32x
    {
        ERR_FILE = 0x80000001u,    // not opened, bad magic or malformed
        ERR_VERSION = 0x80000002u, // newer than this reader
        ERR_FONT = 0x80000003u,    // GDI font not created
        ERR_DC = 0x80000004u,      // device context or bitmap not created
        ERR_PIXELS = 0x80000005u,  // pixel data not created
    };
    enum : ui32x
    {
        NFF_MAGIC = 0x0046464E, // "NFF" and a zero byte
        NFF_VERSION = 1,
        NFF_VERSION0_SKIP = 128,
        MAX_PATH_LENGTH = 259,
        FIRST_CHAR = 32,
        LAST_CHAR = 127,
        DEFAULT_GLYPHS = 96,
        GLYPH_SPACING = 4,
    };

    // Renders the glyphs with GDI. Of the description (null: a cell height of _uiHeight, normal
    // weight) the height, weight, underline and strike-out are used; the face name is the
    // argument's. No codes or a count of 0 or less give the 96 codes 32..127.
    NiFont(NiRenderer *_pkRenderer, ui32x _uiHeight, bool _bAntiAliased, bool _bHalveAlpha, ui32x _uiReserved, const char *_pcFaceName,
           i32x _iGlyphCount, const ui8x *_pucGlyphCodes, const LOGFONTA *_pkDescription);
    ~NiFont() override;

    // Null when the file cannot be opened or read, is newer than version 1, or its counts or
    // sizes do not fit its bytes or the font's pixel data. Paths beyond 259 characters are refused.
    static NiFont *Create(NiRenderer *_pkRenderer, const char *_pcPath);
    // The same reader over any stream of the given length (fuzzing, archives).
    static NiFont *Create(NiRenderer *_pkRenderer, NiBinaryStream &_rkStream, ui32x _uiSize);

    virtual void GetViewerStrings(NiViewerStringsArray *_pkStrings);

    // Pixels; a line feed starts a new line. Characters without a glyph add nothing.
    void GetTextExtent(const char *_pcText, f32x &_rfWidth, f32x &_rfHeight) const;

    // The glyph of a character, or -1.
    i32x GetGlyphIndex(ui8x _ucChar) const;
    // Left, top, right, bottom as fractions of the texture size.
    const f32x *GetGlyphRect(i32x _iGlyph) const { return m_pfGlyphRects + 4 * _iGlyph; }
    // Whether a glyph of the given width still fits on the row that has reached _uiX.
    static bool GlyphFitsRow(ui32x _uiX, ui32x _uiCharWidth, ui32x _uiTextureWidth)
    {
        return ui64x(_uiX) + _uiCharWidth + GLYPH_SPACING <= _uiTextureWidth;
    }

    NiRenderer *GetRenderer() const { return m_spRenderer; }
    ui32x GetHeight() const { return m_uiHeight; }
    ui32x GetCharHeight() const { return m_uiCharHeight; }
    ui32x GetFlags() const { return m_uiFlags; }
    i32x GetGlyphCount() const { return m_iGlyphCount; }
    const ui8x *GetGlyphCodes() const { return m_pucGlyphCodes; }
    NiSourceTexture *GetTexture() const { return m_spTexture; }
    ui32x GetTextureWidth() const { return m_uiTextureWidth; }
    ui32x GetTextureHeight() const { return m_uiTextureHeight; }
    f32x GetTextureScale() const { return m_fTextureScale; }
    const ui32x *GetReserved() const { return m_auiReserved; }
    ui32x GetLastError() const { return m_uiLastError; }

protected:
    explicit NiFont(NiRenderer *_pkRenderer);
    bool LoadNFF(NiBinaryStream &_rkStream, ui32x _uiSize);
    void BuildFromGdi(const char *_pcFaceName, bool _bAntiAliased, bool _bHalveAlpha, const LOGFONTA &_rkDescription);
    void MakeTexture();

    NiRendererPtr m_spRenderer;
    ui32x m_uiHeight = 0;
    ui32x m_uiCharHeight = 0;
    ui32x m_uiFlags = 0;
    i32x m_iGlyphCount = 0;
    ui8x *m_pucGlyphCodes = nullptr;
    NiSourceTexturePtr m_spTexture;
    ui32x m_uiTextureWidth = 0;
    ui32x m_uiTextureHeight = 0;
    f32x m_fTextureScale = 1.0f;
    f32x *m_pfGlyphRects = nullptr;
    ui32x m_auiReserved[4] = {};
    ui32x m_uiLastError = 0;
    NiPixelDataPtr m_spPixelData;
};

typedef NiPointer<NiFont> NiFontPtr;

class NiFontString : public NiRefObject
{
public:
    static const NiRTTI ms_RTTI;
    virtual const NiRTTI *GetRTTI() const { return &ms_RTTI; }

    enum Flags : ui32x
    {
        COLORED = 0x1,
        CENTERED = 0x2,
        KEEP_FLAGS = 0xFFFFFFFFu,
    };

    // A null text is an empty one.
    NiFontString(NiFont *_pkFont, ui32x _uiFlags, ui32x _uiMaxLength, const char *_pcText, const NiColorA &_rkColor);
    ~NiFontString() override;

    // Flags KEEP_FLAGS keep the current ones. The same text again changes nothing else.
    virtual void SetText(const char *_pcText, ui32x _uiFlags = KEEP_FLAGS);

    NiFont *GetFont() const { return m_spFont; }
    ui32x GetFlags() const { return m_uiFlags; }
    const char *GetText() const { return m_pcText ? m_pcText : ""; }
    ui32x GetTextLength() const { return m_uiTextLength; }
    ui32x GetBufferSize() const { return m_uiBufferSize; }
    const NiColorA &GetColor() const { return m_kColor; }
    ui32x GetLineCount() const { return m_uiLineCount; }
    f32x GetWidth() const { return m_fWidth; }
    f32x GetHeight() const { return m_fHeight; }
    bool GetChanged() const { return m_bChanged; }

protected:
    void Measure();

    NiFontPtr m_spFont;
    ui32x m_uiFlags = 0;
    ui32x m_uiBufferSize = 0;
    ui32x m_uiTextLength = 0;
    char *m_pcText = nullptr;
    NiColorA m_kColor;
    ui32x m_uiLineCount = 0;
    f32x m_fWidth = 0.0f;
    f32x m_fHeight = 0.0f;
    ui32x m_auiReserved[3] = {};
    bool m_bChanged = false;
};

typedef NiPointer<NiFontString> NiFontStringPtr;

class NiScreenFontString : public NiFontString
{
public:
    NiScreenFontString(NiFont *_pkFont, ui32x _uiFlags, ui32x _uiMaxLength, const char *_pcText, const NiColorA &_rkColor, i16x _sX, i16x _sY);
    ~NiScreenFontString() override;

    // Builds or refills the rectangles as needed and has the renderer draw them.
    void Draw(NiRenderer *_pkRenderer);

    i32x GetX() const { return m_iX; }
    i32x GetY() const { return m_iY; }
    NiScreenTexture *GetScreenTexture() const { return m_spScreenTexture; }

protected:
    void CreateScreenTexture();
    void FillRectangles();

    i32x m_iX = 0;
    i32x m_iY = 0;
    ui32x m_auiReserved2[4] = {};
    NiScreenTexturePtr m_spScreenTexture;
};

typedef NiPointer<NiScreenFontString> NiScreenFontStringPtr;

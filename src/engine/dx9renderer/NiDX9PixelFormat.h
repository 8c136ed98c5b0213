// NiDX9PixelFormat: an engine pixel format paired with its Direct3D format and the renderer's
// texture format kind, the translations between the two descriptions, the Direct3D format
// names and depths, and the choice of a texture format from a source format and preferences.
#pragma once
#include "engine/main/NiPictureConverter.h"
#include "engine/main/NiPixelLayout.h"
#include "platform/d3d9/D3D9.h"

class NiDX9PixelFormat
{
public:
    // Texture format kinds index the renderer's four tables of TEX_KIND_COUNT entries (plain,
    // render-target, cube, render-target cube); kinds 6 and 7 are never filled.
    enum
    {
        TEX_KIND_COUNT = 14,
        TEX_KIND_NONE = 14,
    };
    typedef NiDX9PixelFormat *const FormatTable[TEX_KIND_COUNT];

    NiDX9PixelFormat() = default;
    explicit NiDX9PixelFormat(D3DFORMAT _eFormat) { SetFromD3DFormat(_eFormat); }

    // Stores the format, kind 0, and the engine format it stands for.
    void SetFromD3DFormat(D3DFORMAT _eFormat);

    const NiPixelLayout &GetPixelFormat() const { return m_kPixelFormat; }
    ui32x GetTextureFormatKind() const { return m_uiKind; }
    void SetTextureFormatKind(ui32x _uiKind) { m_uiKind = _uiKind; }
    D3DFORMAT GetD3DFormat() const { return m_eD3DFormat; }

    // D3DFMT_UNKNOWN when the engine format has no Direct3D format.
    static D3DFORMAT DetermineD3DFormat(const NiPixelLayout &_rkFormat);
    // "UNKNOWN" for a number outside the table.
    static const char *GetFormatName(D3DFORMAT _eFormat);
    // 0 for formats without a fixed size, -1 for numbers outside the table.
    static i32x GetBitsPerPixel(D3DFORMAT _eFormat);
    // The Direct3D format of a texture format kind (D3DFMT_UNKNOWN for 6, 7 and beyond).
    static D3DFORMAT GetKindFormat(ui32x _uiKind);

    // The entry of a texture format table a source texture is converted to, or null.
    static const NiDX9PixelFormat *FindClosestPixelFormat(const NiPixelLayout &_rkSource, const NiTextureFormatPrefs &_rkPrefs, FormatTable &_rkTable);
    // The entry of the plain-texture table chosen from the preferences alone, or null.
    static const NiDX9PixelFormat *FindTextureFormat(const NiTextureFormatPrefs &_rkPrefs, FormatTable &_rkTable);

private:
    NiPixelLayout m_kPixelFormat;
    ui32x m_uiKind = TEX_KIND_NONE;
    D3DFORMAT m_eD3DFormat = D3DFMT_UNKNOWN;
};

// Translations between engine and Direct3D pixel formats and the texture format choice.
#include "engine/dx9renderer/NiDX9PixelFormat.h"
#include <initializer_list>

namespace
{
// Short name for the layout type, so the mask table in SetFromD3DFormat and the switches that read
// it back stay on one line per format.
typedef NiPixelLayout PL;

struct SFormatEntry
{
    // Search key for fn_pkFindFormat, which compares by value and returns the first match, so each
    // format should be listed once.
    D3DFORMAT m_eFormat;
    const char *m_pcName;
    // Bits per pixel, with 0 for formats that have no single per-pixel size here, such as the DXT
    // group. GetBitsPerPixel hands that 0 on unchanged and keeps -1 for formats that are not
    // listed at all.
    i32x m_iBits;
};

// Builds the enumerator and its printable name from one token, so the two cannot drift apart:
// ZV_FORMAT(A8, 8) becomes {D3DFMT_A8, "D3DFMT_A8", 8}.
#define ZV_FORMAT(name, bits) {D3DFMT_##name, "D3DFMT_" #name, bits}
const SFormatEntry s_akFormats[] = {
    ZV_FORMAT(R8G8B8, 24), ZV_FORMAT(A8R8G8B8, 32), ZV_FORMAT(X8R8G8B8, 32), ZV_FORMAT(R5G6B5, 16),
    ZV_FORMAT(X1R5G5B5, 16), ZV_FORMAT(A1R5G5B5, 16), ZV_FORMAT(A4R4G4B4, 16), ZV_FORMAT(R3G3B2, 8),
    ZV_FORMAT(A8, 8), ZV_FORMAT(A8R3G3B2, 16), ZV_FORMAT(X4R4G4B4, 16), ZV_FORMAT(A2B10G10R10, 32),
    ZV_FORMAT(A8B8G8R8, 32), ZV_FORMAT(X8B8G8R8, 32), ZV_FORMAT(G16R16, 32), ZV_FORMAT(A2R10G10B10, 32),
    ZV_FORMAT(A16B16G16R16, 64), ZV_FORMAT(A8P8, 16), ZV_FORMAT(P8, 8), ZV_FORMAT(L8, 8), ZV_FORMAT(A8L8, 16),
    ZV_FORMAT(A4L4, 8), ZV_FORMAT(V8U8, 16), ZV_FORMAT(L6V5U5, 16), ZV_FORMAT(X8L8V8U8, 32),
    ZV_FORMAT(Q8W8V8U8, 32), ZV_FORMAT(V16U16, 32), ZV_FORMAT(A2W10V10U10, 32), ZV_FORMAT(D16_LOCKABLE, 16),
    ZV_FORMAT(D32, 32), ZV_FORMAT(D15S1, 16), ZV_FORMAT(D24S8, 32), ZV_FORMAT(D24X8, 32), ZV_FORMAT(D24X4S4, 32),
    ZV_FORMAT(D16, 16), ZV_FORMAT(L16, 16), ZV_FORMAT(D32F_LOCKABLE, 32), ZV_FORMAT(D24FS8, 32),
    ZV_FORMAT(VERTEXDATA, 0), ZV_FORMAT(INDEX16, 16), ZV_FORMAT(INDEX32, 32), ZV_FORMAT(Q16W16V16U16, 64),
    ZV_FORMAT(R16F, 16), ZV_FORMAT(G16R16F, 32), ZV_FORMAT(A16B16G16R16F, 64), ZV_FORMAT(R32F, 32),
    ZV_FORMAT(G32R32F, 64), ZV_FORMAT(A32B32G32R32F, 128), ZV_FORMAT(CxV8U8, 16), ZV_FORMAT(MULTI2_ARGB8, 0),
    ZV_FORMAT(DXT1, 0), ZV_FORMAT(DXT2, 0), ZV_FORMAT(YUY2, 0), ZV_FORMAT(DXT3, 0), ZV_FORMAT(DXT4, 0),
    ZV_FORMAT(DXT5, 0), ZV_FORMAT(G8R8_G8B8, 0), ZV_FORMAT(R8G8_B8G8, 0), ZV_FORMAT(UYVY, 0),
};
#undef ZV_FORMAT

// Linear search over the table. The result points into static storage, so callers must not free
// it, and it is null for a number that is not listed.
const SFormatEntry *fn_pkFindFormat(D3DFORMAT _eFormat)
{
    for (const SFormatEntry &rkEntry : s_akFormats)
        if (rkEntry.m_eFormat == _eFormat)
            return &rkEntry;
    return nullptr;
}

// The array position is the texture kind, and the bare numbers in the candidate lists further down
// index this order: 0 to 2 are opaque, 3 to 5 carry alpha, 8 to 10 are DXT1, DXT3 and DXT5, and 11
// to 13 are the bump formats. Moving an entry silently changes every one of those lists.
const D3DFORMAT s_aeKindFormats[NiDX9PixelFormat::TEX_KIND_COUNT] = {
    D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8,
    D3DFMT_UNKNOWN, D3DFMT_UNKNOWN, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_V8U8, D3DFMT_L6V5U5,
    D3DFMT_X8L8V8U8,
};

// The first present candidate the accept test lets through.
template <class Accept>
const NiDX9PixelFormat *fn_pkFirst(NiDX9PixelFormat::FormatTable &_rkTable, std::initializer_list<ui32x> _kKinds, Accept _fnAccept)
{
    // The order of the list is the order of preference. A null table slot is skipped before the
    // accept test runs, so the test may dereference its argument.
    for (ui32x uiKind : _kKinds)
    {
        const NiDX9PixelFormat *pkEntry = _rkTable[uiKind];
        if (pkEntry && _fnAccept(pkEntry))
            return pkEntry;
    }
    return nullptr;
}
} // namespace

void NiDX9PixelFormat::SetFromD3DFormat(D3DFORMAT _eFormat)
{
    m_eD3DFormat = _eFormat;
    // The kind is reset on every call, so a caller that wants another kind has to use
    // SetTextureFormatKind after this and not before.
    m_uiKind = 0;
    switch (_eFormat)
    {
    // The arguments are layout code, bits per pixel, then the red, green, blue and alpha masks.
    // DetermineD3DFormat tells formats apart by layout code, depth and mostly the red mask, so a
    // mask changed here must be changed there too or the round trip breaks.
    case D3DFMT_R8G8B8: m_kPixelFormat = PL(PL::FORMAT_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0); break;
    case D3DFMT_A8R8G8B8: m_kPixelFormat = PL(PL::FORMAT_RGBA, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); break;
    case D3DFMT_X8R8G8B8: m_kPixelFormat = PL(PL::FORMAT_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0); break;
    case D3DFMT_R5G6B5: m_kPixelFormat = PL(PL::FORMAT_RGB, 16, 0xF800, 0x07E0, 0x001F, 0); break;
    case D3DFMT_X1R5G5B5: m_kPixelFormat = PL(PL::FORMAT_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0); break;
    case D3DFMT_A1R5G5B5: m_kPixelFormat = PL(PL::FORMAT_RGBA, 16, 0x7C00, 0x03E0, 0x001F, 0x8000); break;
    case D3DFMT_A4R4G4B4: m_kPixelFormat = PL(PL::FORMAT_RGBA, 16, 0x0F00, 0x00F0, 0x000F, 0xF000); break;
    case D3DFMT_R3G3B2: m_kPixelFormat = PL(PL::FORMAT_RGB, 8, 0xE0, 0x1C, 0x03, 0); break;
    // All three colour masks are zero. The zero blue mask is what separates this format from A4L4,
    // the other 8-bit RGBA layout, on the way back.
    case D3DFMT_A8: m_kPixelFormat = PL(PL::FORMAT_RGBA, 8, 0, 0, 0, 0xFF); break;
    case D3DFMT_A8R3G3B2: m_kPixelFormat = PL(PL::FORMAT_RGBA, 16, 0xE0, 0x1C, 0x03, 0xFF00); break;
    case D3DFMT_X4R4G4B4: m_kPixelFormat = PL(PL::FORMAT_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0); break;
    case D3DFMT_A2B10G10R10: m_kPixelFormat = PL(PL::FORMAT_RGBA, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000); break;
    case D3DFMT_A8B8G8R8: m_kPixelFormat = PL(PL::FORMAT_RGBA, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000); break;
    case D3DFMT_X8B8G8R8: m_kPixelFormat = PL(PL::FORMAT_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0); break;
    // Only red and green exist, so the blue mask is zero. The red mask 0xFFFF0000 is the value
    // that leads back to this format among the 32-bit RGB layouts.
    case D3DFMT_G16R16: m_kPixelFormat = PL(PL::FORMAT_RGB, 32, 0xFFFF0000, 0xFFFF, 0, 0); break;
    case D3DFMT_A2R10G10B10: m_kPixelFormat = PL(PL::FORMAT_RGBA, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000); break;
    case D3DFMT_P8: m_kPixelFormat = PL::CreatePalettized(8, false); break;
    // Luminance formats keep luminance in the blue mask.
    case D3DFMT_L8: m_kPixelFormat = PL(PL::FORMAT_RGB, 8, 0, 0, 0xFF, 0); break;
    case D3DFMT_A8L8: m_kPixelFormat = PL(PL::FORMAT_RGBA, 16, 0, 0, 0xFF, 0xFF00); break;
    case D3DFMT_A4L4: m_kPixelFormat = PL(PL::FORMAT_RGBA, 8, 0, 0, 0x0F, 0xF0); break;
    case D3DFMT_L16: m_kPixelFormat = PL(PL::FORMAT_RGB, 16, 0, 0, 0xFFFF, 0); break;
    case D3DFMT_V8U8: m_kPixelFormat = PL::CreateFromBumpMasks(16, 0xFF, 0xFF00, 0); break;
    case D3DFMT_L6V5U5: m_kPixelFormat = PL::CreateFromBumpMasks(16, 0x1F, 0x3E0, 0xFC00); break;
    case D3DFMT_X8L8V8U8: m_kPixelFormat = PL::CreateFromBumpMasks(32, 0xFF, 0xFF00, 0xFF0000); break;
    case D3DFMT_DXT1: m_kPixelFormat = PL::DXT1; break;
    case D3DFMT_DXT3: m_kPixelFormat = PL::DXT3; break;
    case D3DFMT_DXT5: m_kPixelFormat = PL::DXT5; break;
    // Formats without a layout of their own stay reversible, because DetermineD3DFormat casts the
    // red mask back to a D3DFORMAT. D3DFMT_DXT2, for example, gets 0 bits here and still comes
    // back as D3DFMT_DXT2.
    default:
    {
        // Renderer-specific: the first mask carries the Direct3D number itself.
        i32x iBits = 0;
        switch (_eFormat)
        {
        case D3DFMT_A16B16G16R16: case D3DFMT_Q16W16V16U16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F:
            iBits = 64;
            break;
        case D3DFMT_A8P8: case D3DFMT_D15S1: case D3DFMT_D16: case D3DFMT_R16F: case D3DFMT_CxV8U8:
            iBits = 16;
            break;
        case D3DFMT_Q8W8V8U8: case D3DFMT_V16U16: case D3DFMT_A2W10V10U10: case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_D32F_LOCKABLE:
        case D3DFMT_D24FS8: case D3DFMT_G16R16F: case D3DFMT_R32F:
            iBits = 32;
            break;
        case D3DFMT_A32B32G32R32F:
            iBits = 128;
            break;
        default:
            break;
        }
        m_kPixelFormat = PL(PL::FORMAT_RENDERERSPECIFIC, ui32x(iBits), ui32x(_eFormat), 0, 0, 0);
        break;
    }
    }
}

// Inverse of SetFromD3DFormat: picks by layout code, then depth, then one telling mask. The green
// and alpha masks are not looked at, so a layout that differs only there gets the same answer as
// the standard one.
D3DFORMAT NiDX9PixelFormat::DetermineD3DFormat(const NiPixelLayout &_rkFormat)
{
    ui32x uiBits = _rkFormat.GetBitsPerPixel();
    ui32x uiRed = _rkFormat.GetMask(PL::CHANNEL_RED);
    ui32x uiBlue = _rkFormat.GetMask(PL::CHANNEL_BLUE);
    switch (_rkFormat.GetFormat())
    {
    case PL::FORMAT_RGB:
        // A zero red mask marks luminance, which sits in the blue mask. L8 has red 0 and so is
        // kept apart from R3G3B2 with red 0xE0.
        if (uiBits == 8)
            return uiRed == 0xE0 ? D3DFMT_R3G3B2 : uiRed == 0 ? D3DFMT_L8 : D3DFMT_UNKNOWN;
        if (uiBits == 16)
        {
            switch (uiRed)
            {
            case 0xF800: return D3DFMT_R5G6B5;
            case 0x7C00: return D3DFMT_X1R5G5B5;
            case 0x0F00: return D3DFMT_X4R4G4B4;
            case 0: return D3DFMT_L16;
            default: return D3DFMT_UNKNOWN;
            }
        }
        if (uiBits == 24)
            return D3DFMT_R8G8B8;
        // The red mask gives the channel order: 0xFF0000 puts red above blue, 0xFF puts it lowest,
        // and 0xFFFF0000 is the two-channel 16-bit format.
        if (uiBits == 32)
            return uiRed == 0xFF0000 ? D3DFMT_X8R8G8B8 : uiRed == 0xFF ? D3DFMT_X8B8G8R8 : uiRed == 0xFFFF0000 ? D3DFMT_G16R16 : D3DFMT_UNKNOWN;
        return D3DFMT_UNKNOWN;
    case PL::FORMAT_RGBA:
        // Neither format has a red mask, so blue decides: 0 means alpha only, 0x0F means four bits
        // of luminance beside four of alpha.
        if (uiBits == 8)
            return uiBlue == 0 ? D3DFMT_A8 : uiBlue == 0x0F ? D3DFMT_A4L4 : D3DFMT_UNKNOWN;
        if (uiBits == 16)
        {
            switch (uiRed)
            {
            case 0: return D3DFMT_A8L8;
            case 0xE0: return D3DFMT_A8R3G3B2;
            case 0x0F00: return D3DFMT_A4R4G4B4;
            case 0x7C00: return D3DFMT_A1R5G5B5;
            default: return D3DFMT_UNKNOWN;
            }
        }
        if (uiBits == 32)
        {
            switch (uiRed)
            {
            case 0xFF: return D3DFMT_A8B8G8R8;
            case 0x3FF: return D3DFMT_A2B10G10R10;
            case 0xFF0000: return D3DFMT_A8R8G8B8;
            case 0x3FF00000: return D3DFMT_A2R10G10B10;
            default: return D3DFMT_UNKNOWN;
            }
        }
        return D3DFMT_UNKNOWN;
    case PL::FORMAT_PAL: return D3DFMT_P8;
    case PL::FORMAT_DXT1: return D3DFMT_DXT1;
    case PL::FORMAT_DXT3: return D3DFMT_DXT3;
    case PL::FORMAT_DXT5: return D3DFMT_DXT5;
    case PL::FORMAT_BUMP: return D3DFMT_V8U8;
    case PL::FORMAT_BUMPLUMA:
        return uiBits == 16 ? D3DFMT_L6V5U5 : uiBits == 32 ? D3DFMT_X8L8V8U8 : D3DFMT_UNKNOWN;
    // The red mask holds the D3DFORMAT number stored by the default branch of SetFromD3DFormat,
    // not a bit mask.
    case PL::FORMAT_RENDERERSPECIFIC: return D3DFORMAT(uiRed);
    default: return D3DFMT_UNKNOWN;
    }
}

const char *NiDX9PixelFormat::GetFormatName(D3DFORMAT _eFormat)
{
    const SFormatEntry *pkEntry = fn_pkFindFormat(_eFormat);
    return pkEntry ? pkEntry->m_pcName : "UNKNOWN";
}

i32x NiDX9PixelFormat::GetBitsPerPixel(D3DFORMAT _eFormat)
{
    // D3DFMT_UNKNOWN is not in the table and would otherwise come back as -1, the answer for an
    // unlisted number.
    if (_eFormat == D3DFMT_UNKNOWN)
        return 0;
    const SFormatEntry *pkEntry = fn_pkFindFormat(_eFormat);
    return pkEntry ? pkEntry->m_iBits : -1;
}

D3DFORMAT NiDX9PixelFormat::GetKindFormat(ui32x _uiKind)
{
    return _uiKind < TEX_KIND_COUNT ? s_aeKindFormats[_uiKind] : D3DFMT_UNKNOWN;
}

// Picks the first present entry, in an order set by the source layout and the preferences, that
// the pixel converter can produce from the source. Null means that no listed candidate is both
// present and convertible.
const NiDX9PixelFormat *NiDX9PixelFormat::FindClosestPixelFormat(const NiPixelLayout &_rkSource, const NiTextureFormatPrefs &_rkPrefs, FormatTable &_rkTable)
{
    if (_rkSource.GetTiling() != 0)
        return nullptr;
    NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
    // Without a converter every candidate is refused, so the search ends in null even where source
    // and target formats are equal.
    auto fnAccept = [&](const NiDX9PixelFormat *_pkEntry) {
        return pkConverter && pkConverter->CanConvertPixels(_rkSource, _pkEntry->GetPixelFormat());
    };
    ui32x uiLayout = _rkPrefs.m_ePixelLayout;
    bool bBinary = _rkPrefs.m_eAlphaFmt == NiTextureFormatPrefs::BINARY;
    ui32x uiCode = _rkSource.GetFormat();
    // A bump map preference overrides the source layout. Sources with luminance or four channels
    // try the 32-bit X8L8V8U8 (13) first, the rest start with the two-channel V8U8 (11).
    if (uiLayout == NiTextureFormatPrefs::BUMPMAP)
    {
        if (uiCode == PL::FORMAT_BUMPLUMA || uiCode == PL::FORMAT_RGBA)
            return fn_pkFirst(_rkTable, {13, 12, 11}, fnAccept);
        return fn_pkFirst(_rkTable, {11, 13, 12}, fnAccept);
    }
    const NiDX9PixelFormat *pkFound = nullptr;
    // Shared order for sources with alpha, also the fallback for DXT sources. Binary alpha favours
    // the formats with one alpha bit, DXT1 (8) and A1R5G5B5 (3); otherwise those come last. A
    // COMPRESSED request that finds no DXT entry goes on to the 32-bit-first order at the end.
    auto fnAlphaOrder = [&]() -> const NiDX9PixelFormat * {
        const NiDX9PixelFormat *pk = nullptr;
        if (uiLayout == NiTextureFormatPrefs::COMPRESSED)
            pk = bBinary ? fn_pkFirst(_rkTable, {8, 9, 10}, fnAccept) : fn_pkFirst(_rkTable, {9, 10, 8}, fnAccept);
        if (pk)
            return pk;
        if (uiLayout == NiTextureFormatPrefs::HIGH_COLOR_16)
            return bBinary ? fn_pkFirst(_rkTable, {3, 4, 5}, fnAccept) : fn_pkFirst(_rkTable, {4, 5, 3}, fnAccept);
        return bBinary ? fn_pkFirst(_rkTable, {5, 3, 4}, fnAccept) : fn_pkFirst(_rkTable, {5, 4, 3}, fnAccept);
    };
    bool bUncompressedLayout = uiLayout == NiTextureFormatPrefs::HIGH_COLOR_16 || uiLayout == NiTextureFormatPrefs::TRUE_COLOR_32;
    switch (uiCode)
    {
    case PL::FORMAT_RGB:
    case PL::FORMAT_PAL:
        if (uiLayout == NiTextureFormatPrefs::COMPRESSED)
            pkFound = fn_pkFirst(_rkTable, {8, 9, 10}, fnAccept);
        // Each stage runs only if the one before found nothing. With HIGH_COLOR_16 and neither
        // 16-bit opaque kind present, the choice moves to X8R8G8B8 (2), then A8R8G8B8 (5), and
        // only then to the 16-bit alpha kinds.
        if (!pkFound)
            pkFound = uiLayout == NiTextureFormatPrefs::HIGH_COLOR_16 ? fn_pkFirst(_rkTable, {1, 0, 2, 5}, fnAccept)
                                                                      : fn_pkFirst(_rkTable, {2, 5, 1, 0}, fnAccept);
        if (!pkFound)
            pkFound = fn_pkFirst(_rkTable, {3, 4}, fnAccept);
        return pkFound;
    case PL::FORMAT_DXT1:
    case PL::FORMAT_DXT3:
    case PL::FORMAT_DXT5:
        // A DXT source keeps its own compression unless an uncompressed layout was asked for. The
        // sum needs the three DXT layout codes to be consecutive: DXT1 gives 8, DXT3 gives 9 and
        // DXT5 gives 10.
        if (!bUncompressedLayout)
            pkFound = fn_pkFirst(_rkTable, {8 + (uiCode - PL::FORMAT_DXT1)}, fnAccept);
        return pkFound ? pkFound : fnAlphaOrder();
    case PL::FORMAT_RGBA:
    case PL::FORMAT_PALALPHA:
        return fnAlphaOrder();
    case PL::FORMAT_BUMP:
        return fn_pkFirst(_rkTable, {11, 13, 12}, fnAccept);
    case PL::FORMAT_BUMPLUMA:
        return fn_pkFirst(_rkTable, {12, 13, 11}, fnAccept);
    default:
        return nullptr;
    }
}

// Chooses from the preferences alone, with no source to convert, so an entry only has to be
// present. Layouts degrade in one direction: palettized to compressed to 16-bit. ALPHA_DEFAULT has
// no case in the last two switches and yields null there.
const NiDX9PixelFormat *NiDX9PixelFormat::FindTextureFormat(const NiTextureFormatPrefs &_rkPrefs, FormatTable &_rkTable)
{
    auto fnAny = [](const NiDX9PixelFormat *) { return true; };
    ui32x uiLayout = _rkPrefs.m_ePixelLayout;
    ui32x uiAlpha = _rkPrefs.m_eAlphaFmt;
    // Replaced before the range test below, so the default layout is judged as TRUE_COLOR_32 and
    // not by its own enumerator value.
    if (uiLayout == NiTextureFormatPrefs::PIX_DEFAULT)
        uiLayout = NiTextureFormatPrefs::TRUE_COLOR_32;
    if (uiLayout > NiTextureFormatPrefs::COMPRESSED)
        return nullptr;
    const NiDX9PixelFormat *pkFound = nullptr;
    if (uiLayout == NiTextureFormatPrefs::PALETTIZED_8)
    {
        if (uiAlpha == NiTextureFormatPrefs::NONE || uiAlpha == NiTextureFormatPrefs::ALPHA_DEFAULT)
            pkFound = fn_pkFirst(_rkTable, {6}, fnAny);
        else
            pkFound = fn_pkFirst(_rkTable, {7}, fnAny);
        // Kinds 6 and 7 map to D3DFMT_UNKNOWN and stay empty, so a palettized request normally
        // carries on to the compressed choice below.
        if (pkFound)
            return pkFound;
    }
    if (uiLayout == NiTextureFormatPrefs::PALETTIZED_8 || uiLayout == NiTextureFormatPrefs::COMPRESSED)
    {
        if (uiAlpha == NiTextureFormatPrefs::NONE || uiAlpha == NiTextureFormatPrefs::BINARY)
            pkFound = fn_pkFirst(_rkTable, {8}, fnAny);
        else if (uiAlpha == NiTextureFormatPrefs::SMOOTH)
            pkFound = fn_pkFirst(_rkTable, {9}, fnAny);
        if (pkFound)
            return pkFound;
        uiLayout = NiTextureFormatPrefs::HIGH_COLOR_16;
    }
    if (uiLayout == NiTextureFormatPrefs::HIGH_COLOR_16)
    {
        switch (uiAlpha)
        {
        case NiTextureFormatPrefs::NONE: return fn_pkFirst(_rkTable, {1, 0, 2, 5, 3, 4}, fnAny);
        case NiTextureFormatPrefs::BINARY: return fn_pkFirst(_rkTable, {3, 4, 5}, fnAny);
        // A1R5G5B5 (3) is left out on purpose of the smooth lists: one alpha bit cannot hold a
        // gradient, so null is returned in its place.
        case NiTextureFormatPrefs::SMOOTH: return fn_pkFirst(_rkTable, {4, 5}, fnAny);
        default: return nullptr;
        }
    }
    switch (uiAlpha)
    {
    case NiTextureFormatPrefs::NONE: return fn_pkFirst(_rkTable, {2, 5, 1, 0, 3, 4}, fnAny);
    case NiTextureFormatPrefs::BINARY: return fn_pkFirst(_rkTable, {5, 3, 4}, fnAny);
    case NiTextureFormatPrefs::SMOOTH: return fn_pkFirst(_rkTable, {5, 4}, fnAny);
    default: return nullptr;
    }
}

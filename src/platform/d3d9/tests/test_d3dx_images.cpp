// D3DX images from memory: DDS, BMP, TGA and PNG files written here load into 2D, cube and volume
// textures of the expected format, size, level count and texels; damaged files fail cleanly.
#include "D3D9_TestSupport.h"
#include "platform/d3d9/D3D9_Format.h"
#include "platform/d3d9/D3DX9.h"
#include <png.h>
#include <cmath>
#include <functional>
#include <vector>

namespace {

typedef std::vector<ui8x> CBytes;

// Appends the low _uiBytes bytes of the value, lowest byte first, so 0x1007 in 4 bytes becomes 07
// 10 00 00. Higher bytes are dropped without notice, which the 24-bit colour maps rely on.
// _uiBytes must not exceed 4, since a shift by 32 bits is undefined.
void s_fn_vPut(CBytes &_ro, ui32x _uiValue, ui32x _uiBytes)
{
    for (ui32x i = 0; i < _uiBytes; ++i)
        _ro.push_back((ui8x)(_uiValue >> (8 * i)));
}

// Pixel format of a DDS header: flags, FourCC, bits and the four masks.
struct SDdsFormat { ui32x m_uiFlags, m_uiFourCc, m_uiBits, m_uiR, m_uiG, m_uiB, m_uiA; };
// The low flag bit goes with an alpha mask: this entry has 0x41 and a mask in the top byte, while
// DDS_XRGB has 0x40 and an alpha mask of 0.
const SDdsFormat DDS_ARGB = {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
const SDdsFormat DDS_XRGB = {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
const SDdsFormat DDS_R5G6B5 = {0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
const SDdsFormat DDS_L8 = {0x20000, 0, 8, 0xFF, 0, 0, 0};
const SDdsFormat DDS_A8L8 = {0x20001, 0, 16, 0xFF, 0, 0, 0xFF00};
const SDdsFormat DDS_V8U8 = {0x80000, 0, 16, 0xFF, 0xFF00, 0, 0};
// The block formats are named by their FourCC alone, so bits and masks stay 0.
const SDdsFormat DDS_DXT1 = {0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0};
const SDdsFormat DDS_DXT3 = {0x4, D3DFMT_DXT3, 0, 0, 0, 0, 0};
const SDdsFormat DDS_DXT5 = {0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0};

// A DDS file; the payload holds every face's levels in order (the writer does not check it).
CBytes s_fn_oDds(const SDdsFormat &_ro, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiDepth, ui32x _uiMips,
                 ui32x _uiCaps2, const CBytes &_roPayload)
{
    // The header is laid out field by field, so the order and width of the writes are the format:
    // 4 bytes of magic and 124 of header put the payload at byte 128.
    CBytes o = {'D', 'D', 'S', ' '};
    s_fn_vPut(o, 124, 4);
    // The level-count and depth flags are set only when they apply. With _uiMips 0 the file makes
    // no statement about levels, and with a depth of 1 the depth field is written but not flagged.
    s_fn_vPut(o, 0x1007 | (_uiMips ? 0x20000 : 0) | (_uiDepth > 1 ? 0x800000 : 0), 4);
    s_fn_vPut(o, _uiHeight, 4);
    s_fn_vPut(o, _uiWidth, 4);
    s_fn_vPut(o, 0, 4);
    s_fn_vPut(o, _uiDepth, 4);
    s_fn_vPut(o, _uiMips, 4);
    for (i32x i = 0; i < 11; ++i)
        s_fn_vPut(o, 0, 4);
    // The pixel format block counts its own size: this field and the seven values after it make 32
    // bytes.
    s_fn_vPut(o, 32, 4);
    for (ui32x v : {_ro.m_uiFlags, _ro.m_uiFourCc, _ro.m_uiBits, _ro.m_uiR, _ro.m_uiG, _ro.m_uiB, _ro.m_uiA})
        s_fn_vPut(o, v, 4);
    s_fn_vPut(o, 0x1000, 4);
    // Tells cubes and volumes from flat textures. The cases pass 0xFE00 for a cube with its six
    // faces and 0x200000 for a volume; 0 means a plain 2D image.
    s_fn_vPut(o, _uiCaps2, 4);
    for (i32x i = 0; i < 3; ++i)
        s_fn_vPut(o, 0, 4);
    o.insert(o.end(), _roPayload.begin(), _roPayload.end());
    return o;
}

// n texels of the given byte width, each from a function of its index.
CBytes s_fn_oTexels(ui32x _uiCount, ui32x _uiBytes, const std::function<ui32x(ui32x)> &_fn)
{
    CBytes o;
    // The index runs on through rows, slices and levels, so in an image 4 wide the texel at x 3, y
    // 1 gets _fn(7).
    for (ui32x i = 0; i < _uiCount; ++i)
        s_fn_vPut(o, _fn(i), _uiBytes);
    return o;
}

CBytes s_fn_oRepeat(const CBytes &_ro, ui32x _uiTimes)
{
    CBytes o;
    for (ui32x i = 0; i < _uiTimes; ++i)
        o.insert(o.end(), _ro.begin(), _ro.end());
    return o;
}

// BMP of the given depth: rows as given (top row first), written bottom-up unless top-down.
CBytes s_fn_oBmp(i32x _iWidth, i32x _iHeight, ui32x _uiBits, const std::vector<ui32x> &_roPalette,
                 const std::vector<CBytes> &_roRows, bool _bTopDown, ui32x _uiCompression = 0,
                 const std::vector<ui32x> &_roMasks = {})
{
    // BMP rows are padded to whole 4-byte units: 3 pixels of 8 bits give (24 + 31) / 32 = 1 unit,
    // so 4 bytes, and 100 pixels of 24 bits give exactly 300.
    ui32x uiStride = (((ui32x)_iWidth * _uiBits + 31) / 32) * 4;
    // The pixels follow the 14-byte file header, the 40-byte info header, the masks and the
    // palette. A 565 file with three masks and no palette has them at 54 + 12 = 66.
    ui32x uiOff = 14 + 40 + (ui32x)(4 * _roMasks.size()) + (ui32x)(4 * _roPalette.size());
    CBytes o = {'B', 'M'};
    s_fn_vPut(o, uiOff + uiStride * (ui32x)_roRows.size(), 4);
    s_fn_vPut(o, 0, 4);
    s_fn_vPut(o, uiOff, 4);
    s_fn_vPut(o, 40, 4);
    s_fn_vPut(o, (ui32x)_iWidth, 4);
    // A negative height marks a top-down file; the cast keeps its two's complement bits, so -2 is
    // stored as 0xFFFFFFFE.
    s_fn_vPut(o, (ui32x)(_bTopDown ? -_iHeight : _iHeight), 4);
    s_fn_vPut(o, 1, 2);
    s_fn_vPut(o, _uiBits, 2);
    s_fn_vPut(o, _uiCompression, 4);
    for (i32x i = 0; i < 2; ++i)
        s_fn_vPut(o, 0, 4);
    s_fn_vPut(o, 0, 4);
    // The palette's entry count, at byte 46 of the file. The test of damaged files overwrites it
    // there, so moving a field before it breaks that test.
    s_fn_vPut(o, (ui32x)_roPalette.size(), 4);
    s_fn_vPut(o, 0, 4);
    for (ui32x m : _roMasks)
        s_fn_vPut(o, m, 4);
    for (ui32x c : _roPalette)
        s_fn_vPut(o, c, 4);
    for (size_t r = 0; r < _roRows.size(); ++r) {
        // For a bottom-up file r = 0 picks the last row given. The row is copied because the next
        // step pads it with zeros to the stride, for example from 6 bytes to 8 for two 24-bit
        // pixels.
        CBytes oRow = _roRows[_bTopDown ? r : _roRows.size() - 1 - r];
        oRow.resize(uiStride, 0);
        o.insert(o.end(), oRow.begin(), oRow.end());
    }
    return o;
}

CBytes s_fn_oTga(ui32x _uiType, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiBits, ui32x _uiDescriptor,
                 const std::vector<ui32x> &_roMap, ui32x _uiMapBits, const CBytes &_roPixels)
{
    // The TGA header comes to 18 bytes. Its second byte says whether a colour map follows, and an
    // empty _roMap also leaves the map's length and entry size at 0.
    CBytes o = {0, (ui8x)(_roMap.empty() ? 0 : 1), (ui8x)_uiType};
    s_fn_vPut(o, 0, 2);
    s_fn_vPut(o, (ui32x)_roMap.size(), 2);
    o.push_back((ui8x)(_roMap.empty() ? 0 : _uiMapBits));
    s_fn_vPut(o, 0, 4);
    s_fn_vPut(o, _uiWidth, 2);
    s_fn_vPut(o, _uiHeight, 2);
    o.push_back((ui8x)_uiBits);
    o.push_back((ui8x)_uiDescriptor);
    // Entries take _uiMapBits / 8 bytes, so with 24 bits 0x00112233 is stored as 33 22 11 and its
    // top byte is lost.
    for (ui32x c : _roMap)
        s_fn_vPut(o, c, _uiMapBits / 8);
    // The pixel bytes go in untouched; for the run-length types the caller supplies the finished
    // packets.
    o.insert(o.end(), _roPixels.begin(), _roPixels.end());
    return o;
}

CBytes s_fn_oPng(ui32x _uiWidth, ui32x _uiHeight, const std::vector<ui32x> &_roArgb)
{
    png_image oPng = {};
    oPng.version = PNG_IMAGE_VERSION;
    oPng.width = _uiWidth;
    oPng.height = _uiHeight;
    // An ARGB value held in a little-endian 32-bit integer lies in memory as B, G, R, A, so this
    // format lets the caller's array be passed without conversion.
    oPng.format = PNG_FORMAT_BGRA;
    png_alloc_size_t uiSize = 0;
    // With a null buffer libpng stores the needed size in uiSize and writes no image. The second
    // call must follow with a buffer of that size. The row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&oPng, nullptr, &uiSize, 0, _roArgb.data(), 0, nullptr);
    CBytes o(uiSize);
    EXPECT_TRUE(png_image_write_to_memory(&oPng, o.data(), &uiSize, 0, _roArgb.data(), 0, nullptr));
    // The second call sets uiSize to the bytes really written. Trimming to it keeps stray bytes
    // off the end, which matters to the cuts made from the file's size.
    o.resize(uiSize);
    return o;
}

// One image file with what the loader should report about it and make of it. The same cases are
// used again as raw material for the truncated files.
struct SCase {
    const char *m_szName;
    CBytes m_oFile;
    D3DRESOURCETYPE m_eType;
    D3DXIMAGE_FILEFORMAT m_eFile;
    // Differs from the texture's format where the file's layout is not kept: 24-bit files report
    // R8G8B8 and palette files P8, and both become 32-bit textures.
    D3DFORMAT m_eInfoFormat;  // what the file says
    D3DFORMAT m_eFormat;      // of the texture
    // The size of the texture, not of the file. A file 3 wide has 4 here, because sizes are
    // rounded up to powers of two.
    ui32x m_uiWidth, m_uiHeight, m_uiDepth, m_uiLevels;
    // Expected texels: face (or slice), level, x, y and the value (raw bytes, or ARGB for DXT).
    struct STexel { ui32x m_uiFace, m_uiLevel, m_uiX, m_uiY, m_uiValue; };
    // Left empty for images that are scaled on loading, where single texels no longer match the
    // file's.
    std::vector<STexel> m_oTexels;
};

std::vector<SCase> s_fn_oCases()
{
    std::vector<SCase> o;
    // 4x4 A8R8G8B8 with its three levels: each level a colour of its own.
    CBytes oArgb = s_fn_oTexels(16, 4, [](ui32x i) { return 0xFF000000u | i; });
    CBytes oArgbMips = oArgb;
    for (ui32x l : {1u, 2u}) {
        // The product wraps at 32 bits: 0x80112233 * 2 gives 0x00224466, so level 2 has alpha 0 as
        // well as another colour than level 1.
        CBytes oLevel = s_fn_oTexels(l == 1 ? 4 : 1, 4, [l](ui32x) { return 0x80112233u * l; });
        oArgbMips.insert(oArgbMips.end(), oLevel.begin(), oLevel.end());
    }
    // Texel x 3, y 1 is index 7, hence 0xFF000007. The colours of levels 1 and 2 are no average of
    // the level above, so they show that the file's own levels are used.
    o.push_back({"dds argb mips", s_fn_oDds(DDS_ARGB, 4, 4, 1, 3, 0, oArgbMips), D3DRTYPE_TEXTURE, D3DXIFF_DDS,
                 D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 4, 4, 1, 3, {{0, 0, 3, 1, 0xFF000007u}, {0, 1, 1, 1, 0x80112233u}, {0, 2, 0, 0, 0x00224466u}}});
    // The header gives no level count, and the payload holds only the 2x2 level. The 1x1 level has
    // to be made on loading, and flat red stays 0xF800 when averaged.
    o.push_back({"dds r5g6b5 full chain", s_fn_oDds(DDS_R5G6B5, 2, 2, 1, 0, 0, s_fn_oTexels(4, 2, [](ui32x) { return 0xF800u; })),
                 D3DRTYPE_TEXTURE, D3DXIFF_DDS, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 2, 2, 1, 2, {{0, 0, 1, 1, 0xF800u}, {0, 1, 0, 0, 0xF800u}}});
    // The file states one level, yet the texture gets the full chain of 4x2, 2x1 and 1x1. Texel x
    // 2, y 1 is index 6, so its value is 60.
    o.push_back({"dds l8", s_fn_oDds(DDS_L8, 4, 2, 1, 1, 0, s_fn_oTexels(8, 1, [](ui32x i) { return i * 10; })),
                 D3DRTYPE_TEXTURE, D3DXIFF_DDS, D3DFMT_L8, D3DFMT_L8, 4, 2, 1, 3, {{0, 0, 2, 1, 60u}}});
    o.push_back({"dds a8l8", s_fn_oDds(DDS_A8L8, 2, 2, 1, 1, 0, s_fn_oTexels(4, 2, [](ui32x i) { return 0x8000u | i; })),
                 D3DRTYPE_TEXTURE, D3DXIFF_DDS, D3DFMT_A8L8, D3DFMT_A8L8, 2, 2, 1, 2, {{0, 0, 1, 0, 0x8001u}}});
    // The low bytes run from 0x81 to 0x84, as signed numbers -127 to -124. Level 1 is expected to
    // equal the first texel, 0x7F81, and not the mean of the four, so bump data is not averaged
    // like colour.
    o.push_back({"dds v8u8 bump", s_fn_oDds(DDS_V8U8, 2, 2, 1, 1, 0, s_fn_oTexels(4, 2, [](ui32x i) { return 0x7F81u + i; })),
                 D3DRTYPE_TEXTURE, D3DXIFF_DDS, D3DFMT_V8U8, D3DFMT_V8U8, 2, 2, 1, 2, {{0, 0, 0, 1, 0x7F83u}, {0, 1, 0, 0, 0x7F81u}}});
    // DXT: red blocks (end point 0 red, every index 0); the missing levels are encoded here.
    CBytes oRedBlock = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    // 8x8 texels are four blocks. The chain of 8, 4, 2 and 1 has four levels, and the last is
    // checked although the file holds only the first.
    o.push_back({"dds dxt1 no mips", s_fn_oDds(DDS_DXT1, 8, 8, 1, 0, 0, s_fn_oRepeat(oRedBlock, 4)), D3DRTYPE_TEXTURE,
                 D3DXIFF_DDS, D3DFMT_DXT1, D3DFMT_DXT1, 8, 8, 1, 4, {{0, 0, 5, 6, 0xFFFF0000u}, {0, 3, 0, 0, 0xFFFF0000u}}});
    // DXT3 stores 4 bits of alpha per texel, two bytes a row. Three rows are opaque and the last
    // is clear, so the texel at y 3 keeps its red but has alpha 0.
    CBytes oDxt3 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    oDxt3.insert(oDxt3.end(), oRedBlock.begin(), oRedBlock.end());
    o.push_back({"dds dxt3", s_fn_oDds(DDS_DXT3, 4, 4, 1, 1, 0, oDxt3), D3DRTYPE_TEXTURE, D3DXIFF_DDS, D3DFMT_DXT3,
                 D3DFMT_DXT3, 4, 4, 1, 3, {{0, 0, 0, 0, 0xFFFF0000u}, {0, 0, 0, 3, 0x00FF0000u}}});
    // Both alpha end points are 0x80 and the indices are 0, so the block's alpha is 0x80
    // throughout.
    CBytes oDxt5 = {0x80, 0x80, 0, 0, 0, 0, 0, 0};
    oDxt5.insert(oDxt5.end(), oRedBlock.begin(), oRedBlock.end());
    CBytes oDxt5Mips = oDxt5;
    // The 2x2 and 1x1 levels still take a whole 16-byte block each, so the payload is three blocks
    // long.
    for (i32x i = 0; i < 2; ++i)
        oDxt5Mips.insert(oDxt5Mips.end(), oDxt5.begin(), oDxt5.end());
    o.push_back({"dds dxt5 mips", s_fn_oDds(DDS_DXT5, 4, 4, 1, 3, 0, oDxt5Mips), D3DRTYPE_TEXTURE, D3DXIFF_DDS,
                 D3DFMT_DXT5, D3DFMT_DXT5, 4, 4, 1, 3, {{0, 0, 2, 2, 0x80FF0000u}, {0, 2, 0, 0, 0x80FF0000u}}});
    // A cube: face f is all 0xFF0000f0 + f; its levels are made here.
    CBytes oCube;
    for (ui32x f = 0; f < 6; ++f) {
        // Each face has its own blue value, so a loader that mixes up the face order is caught:
        // face 3 must read 0xF3. A flat face also keeps its value in the levels made from it.
        CBytes oFace = s_fn_oTexels(16, 4, [f](ui32x) { return 0xFF0000F0u + f; });
        oCube.insert(oCube.end(), oFace.begin(), oFace.end());
    }
    o.push_back({"dds cube", s_fn_oDds(DDS_XRGB, 4, 4, 1, 0, 0xFE00, oCube), D3DRTYPE_CUBETEXTURE, D3DXIFF_DDS,
                 D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 4, 4, 1, 3,
                 {{0, 0, 0, 0, 0xFF0000F0u}, {3, 0, 3, 3, 0xFF0000F3u}, {5, 2, 0, 0, 0xFF0000F5u}}});
    // A volume of two slices, 2x2 each, with its two levels.
    CBytes oVolume = s_fn_oTexels(8, 4, [](ui32x i) { return 0xFF000000u | (i << 8); });
    CBytes oVolumeLevel = s_fn_oTexels(1, 4, [](ui32x) { return 0xFF00FF00u; });
    oVolume.insert(oVolume.end(), oVolumeLevel.begin(), oVolumeLevel.end());
    // The second slice starts at index 4, so its texel x 1, y 0 is index 5 and reads 0xFF000500.
    // Level 1 is pure green, which no average of level 0 gives, so it must come from the file.
    o.push_back({"dds volume", s_fn_oDds(DDS_ARGB, 2, 2, 2, 2, 0x200000, oVolume), D3DRTYPE_VOLUMETEXTURE, D3DXIFF_DDS,
                 D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 2, 2, 2, 2, {{1, 0, 1, 0, 0xFF000500u}, {0, 1, 0, 0, 0xFF00FF00u}}});
    // BMP: rows given top row first.
    o.push_back({"bmp 24 bottom-up", s_fn_oBmp(2, 2, 24, {}, {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C}}, false),
                 D3DRTYPE_TEXTURE, D3DXIFF_BMP, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 2, 2, 1, 2,
                 {{0, 0, 0, 0, 0xFF030201u}, {0, 0, 1, 1, 0xFF0C0B0Au}}});
    // The width of 3 is scaled to 4, so only format, size and level count are checked.
    o.push_back({"bmp 8 palette top-down", s_fn_oBmp(3, 2, 8, {0x000000, 0x112233, 0x445566}, {{0, 1, 2}, {2, 2, 1}}, true),
                 D3DRTYPE_TEXTURE, D3DXIFF_BMP, D3DFMT_P8, D3DFMT_X8R8G8B8, 4, 2, 1, 3, {}});
    // Two pixels share a byte, the left one in the high half: 0x01 0x10 gives the indices 0, 1, 1,
    // 0.
    o.push_back({"bmp 4 palette", s_fn_oBmp(4, 1, 4, {0x0000FF, 0x00FF00}, {{0x01, 0x10}}, false), D3DRTYPE_TEXTURE,
                 D3DXIFF_BMP, D3DFMT_P8, D3DFMT_X8R8G8B8, 4, 1, 1, 3, {{0, 0, 0, 0, 0xFF0000FFu}, {0, 0, 1, 0, 0xFF00FF00u}, {0, 0, 2, 0, 0xFF00FF00u}}});
    // Eight pixels share a byte, the leftmost in the top bit: 0x81 sets pixels 0 and 7 to the
    // second palette entry.
    o.push_back({"bmp 1 palette", s_fn_oBmp(8, 1, 1, {0x000000, 0xFFFFFF}, {{0x81}}, false), D3DRTYPE_TEXTURE, D3DXIFF_BMP,
                 D3DFMT_P8, D3DFMT_X8R8G8B8, 8, 1, 1, 4, {{0, 0, 0, 0, 0xFFFFFFFFu}, {0, 0, 1, 0, 0xFF000000u}, {0, 0, 7, 0, 0xFFFFFFFFu}}});
    // Compression 3 announces the three masks that follow the header; with these the file is 565
    // and needs no conversion.
    o.push_back({"bmp 16 565 bitfields", s_fn_oBmp(2, 1, 16, {}, {{0x1F, 0x00, 0x00, 0xF8}}, false, 3, {0xF800, 0x7E0, 0x1F}),
                 D3DRTYPE_TEXTURE, D3DXIFF_BMP, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 2, 1, 1, 2, {{0, 0, 0, 0, 0x001Fu}, {0, 0, 1, 0, 0xF800u}}});
    // Without masks a 16-bit BMP is 555, so 0x7C00 is full red.
    o.push_back({"bmp 16 555", s_fn_oBmp(1, 1, 16, {}, {{0x00, 0x7C}}, false), D3DRTYPE_TEXTURE, D3DXIFF_BMP,
                 D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, 1, 1, 1, 1, {{0, 0, 0, 0, 0x7C00u}}});
    o.push_back({"bmp 32", s_fn_oBmp(1, 2, 32, {}, {{1, 2, 3, 0}, {4, 5, 6, 0}}, false), D3DRTYPE_TEXTURE, D3DXIFF_BMP,
                 D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1, 2, 1, 2, {{0, 0, 0, 1, 0x00060504u}}});
    // TGA: bottom-up unless the descriptor says top-down.
    o.push_back({"tga 32 bottom-up", s_fn_oTga(2, 1, 2, 32, 8, {}, 0, {1, 2, 3, 0x80, 4, 5, 6, 0x40}), D3DRTYPE_TEXTURE,
                 D3DXIFF_TGA, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 1, 2, 1, 2, {{0, 0, 0, 0, 0x40060504u}, {0, 0, 0, 1, 0x80030201u}}});
    o.push_back({"tga 24 top-down", s_fn_oTga(2, 2, 1, 24, 0x20, {}, 0, {1, 2, 3, 4, 5, 6}), D3DRTYPE_TEXTURE, D3DXIFF_TGA,
                 D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 2, 1, 1, 2, {{0, 0, 1, 0, 0xFF060504u}}});
    // The descriptor 0x21 is top-down (0x20) with one alpha bit, hence the format with alpha.
    // 0xFC00 is that bit and full red.
    o.push_back({"tga 16", s_fn_oTga(2, 1, 1, 16, 0x21, {}, 0, {0x00, 0xFC}), D3DRTYPE_TEXTURE, D3DXIFF_TGA,
                 D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, 1, 1, 1, 1, {{0, 0, 0, 0, 0xFC00u}}});
    // The indices are 1 then 0, so the colours come out in the reverse of the map's order.
    o.push_back({"tga 1 colour map", s_fn_oTga(1, 2, 1, 8, 0x20, {0x00112233, 0x00445566}, 24, {1, 0}), D3DRTYPE_TEXTURE,
                 D3DXIFF_TGA, D3DFMT_P8, D3DFMT_X8R8G8B8, 2, 1, 1, 2, {{0, 0, 0, 0, 0xFF445566u}, {0, 0, 1, 0, 0xFF112233u}}});
    o.push_back({"tga 3 grey", s_fn_oTga(3, 2, 2, 8, 0x20, {}, 0, {10, 20, 30, 40}), D3DRTYPE_TEXTURE, D3DXIFF_TGA,
                 D3DFMT_L8, D3DFMT_L8, 2, 2, 1, 2, {{0, 0, 1, 1, 40u}}});
    // RLE: a run of three, then two raw pixels.
    o.push_back({"tga 10 rle", s_fn_oTga(10, 5, 1, 24, 0x20, {}, 0, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}), D3DRTYPE_TEXTURE,
                 D3DXIFF_TGA, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 8, 1, 1, 4, {}});
    // The 32-bit map entries carry alpha, so the texture is A8R8G8B8 where a 24-bit map gives
    // X8R8G8B8. 0x83 repeats index 1 over the four pixels.
    o.push_back({"tga 9 rle colour map", s_fn_oTga(9, 4, 1, 8, 0x20, {0xFF0000FF, 0xFF00FF00}, 32, {0x83, 1}), D3DRTYPE_TEXTURE,
                 D3DXIFF_TGA, D3DFMT_P8, D3DFMT_A8R8G8B8, 4, 1, 1, 3, {{0, 0, 3, 0, 0xFF00FF00u}}});
    // The run 0x81 fills the top row with 7, and the raw packet puts 8 and 9 in the row below.
    o.push_back({"tga 11 rle grey", s_fn_oTga(11, 2, 2, 8, 0x20, {}, 0, {0x81, 7, 0x01, 8, 9}), D3DRTYPE_TEXTURE, D3DXIFF_TGA,
                 D3DFMT_L8, D3DFMT_L8, 2, 2, 1, 2, {{0, 0, 1, 0, 7u}, {0, 0, 0, 1, 8u}, {0, 0, 1, 1, 9u}}});
    o.push_back({"png rgba", s_fn_oPng(2, 2, {0x80FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u}), D3DRTYPE_TEXTURE,
                 D3DXIFF_PNG, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 2, 2, 1, 2, {{0, 0, 0, 0, 0x80FF0000u}, {0, 0, 0, 1, 0xFF0000FFu}}});
    return o;
}

} // namespace

// Loads each case through the call for its resource type, then compares the file's description,
// the texture's shape and the listed texels. The closing reference and live-object checks show
// that nothing is left behind.
TEST_F(D3D9Test, D3DXImagesLoadToTheirFormatSizeLevelsAndTexels)
{
    m_fn_vCreate(4, 4);
    for (const SCase &c : s_fn_oCases()) {
        SCOPED_TRACE(c.m_szName);
        D3DXIMAGE_INFO oInfo = {};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(c.m_oFile.data(), (UINT)c.m_oFile.size(), &oInfo), D3D_OK);
        EXPECT_EQ(oInfo.ImageFileFormat, c.m_eFile);
        EXPECT_EQ(oInfo.ResourceType, c.m_eType);
        EXPECT_EQ(oInfo.Format, c.m_eInfoFormat);
        EXPECT_EQ(oInfo.Depth, c.m_uiDepth);
        // Just one of the three typed pointers is set per case, and the later branches test them
        // to pick the right interface. poBase points to the same object and holds no reference of
        // its own.
        IDirect3DBaseTexture9 *poBase = nullptr;
        IDirect3DTexture9 *poTexture = nullptr;
        IDirect3DCubeTexture9 *poCube = nullptr;
        IDirect3DVolumeTexture9 *poVolume = nullptr;
        if (c.m_eType == D3DRTYPE_CUBETEXTURE) {
            ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_poDevice, c.m_oFile.data(), (UINT)c.m_oFile.size(), &poCube), D3D_OK);
            poBase = poCube;
        } else if (c.m_eType == D3DRTYPE_VOLUMETEXTURE) {
            ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemory(m_poDevice, c.m_oFile.data(), (UINT)c.m_oFile.size(), &poVolume), D3D_OK);
            poBase = poVolume;
        } else {
            // The renderer's call: every size, level and filter at its default, format from the file, managed.
            ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_poDevice, c.m_oFile.data(), (UINT)c.m_oFile.size(), D3DX_DEFAULT,
                                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &poTexture),
                      D3D_OK);
            poBase = poTexture;
        }
        // Counts the whole chain, including levels made on loading that the file does not have.
        EXPECT_EQ(poBase->GetLevelCount(), c.m_uiLevels);
        D3DFORMAT eFormat;
        ui32x uiWidth, uiHeight, uiDepth = 1;
        if (poVolume) {
            D3DVOLUME_DESC oDesc;
            ASSERT_EQ(poVolume->GetLevelDesc(0, &oDesc), D3D_OK);
            eFormat = oDesc.Format, uiWidth = oDesc.Width, uiHeight = oDesc.Height, uiDepth = oDesc.Depth;
            EXPECT_EQ(oDesc.Pool, D3DPOOL_MANAGED);
        } else {
            D3DSURFACE_DESC oDesc;
            ASSERT_EQ(poCube ? poCube->GetLevelDesc(0, &oDesc) : poTexture->GetLevelDesc(0, &oDesc), D3D_OK);
            eFormat = oDesc.Format, uiWidth = oDesc.Width, uiHeight = oDesc.Height;
            EXPECT_EQ(oDesc.Pool, D3DPOOL_MANAGED);
        }
        EXPECT_EQ(eFormat, c.m_eFormat);
        EXPECT_EQ(uiWidth, c.m_uiWidth);
        EXPECT_EQ(uiHeight, c.m_uiHeight);
        EXPECT_EQ(uiDepth, c.m_uiDepth);
        for (const SCase::STexel &t : c.m_oTexels) {
            // Level and face in one number for the failure message: 203 is level 2 of face 3.
            SCOPED_TRACE(t.m_uiLevel * 100 + t.m_uiFace);
            const ui8x *pBits;
            ui32x uiPitch;
            D3DLOCKED_RECT oRect;
            D3DLOCKED_BOX oBox;
            ui32x uiFace = t.m_uiFace;
            if (poVolume) {
                ASSERT_EQ(poVolume->LockBox(t.m_uiLevel, &oBox, nullptr, D3DLOCK_READONLY), D3D_OK);
                // For a volume m_uiFace is the slice, reached by stepping SlicePitch bytes from
                // the start of the locked box.
                pBits = (const ui8x *)oBox.pBits + (size_t)oBox.SlicePitch * t.m_uiFace, uiPitch = (ui32x)oBox.RowPitch;
            } else {
                ASSERT_EQ(poCube ? poCube->LockRect((D3DCUBEMAP_FACES)uiFace, t.m_uiLevel, &oRect, nullptr, D3DLOCK_READONLY)
                                 : poTexture->LockRect(t.m_uiLevel, &oRect, nullptr, D3DLOCK_READONLY),
                          D3D_OK);
                pBits = (const ui8x *)oRect.pBits, uiPitch = (ui32x)oRect.Pitch;
            }
            ui32x uiValue = 0;
            if (D3D9_fn_bIsCompressed(eFormat)) {
                // A level's size is halved per step but stops at 1: an 8x8 texture at level 3 is
                // 1x1, where the decoder still reads a whole block.
                ui32x uiLevelWidth = std::max(uiWidth >> t.m_uiLevel, 1u), uiLevelHeight = std::max(uiHeight >> t.m_uiLevel, 1u);
                std::vector<f32x> oRgba((size_t)4 * uiLevelWidth * uiLevelHeight);
                D3D9_fn_vDecode(eFormat, pBits, uiPitch, uiLevelWidth, uiLevelHeight, oRgba.data());
                const f32x *p = &oRgba[4 * (t.m_uiY * uiLevelWidth + t.m_uiX)];
                auto fn_u = [](f32x f) { return (ui32x)std::lround(f * 255.0f); };
                // The decoder gives floats in the order r, g, b, a; they are rounded to bytes and
                // packed as ARGB to match the expected value.
                uiValue = (fn_u(p[3]) << 24) | (fn_u(p[0]) << 16) | (fn_u(p[1]) << 8) | fn_u(p[2]);
                EXPECT_TRUE(Test_fn_bNear(uiValue, t.m_uiValue, 8));
            } else {
                // Copies just the texel's own bytes into the zeroed value, so an L8 texel of 60
                // compares as 0x0000003C.
                ui32x uiBytes = D3D9_fn_oFormatInfo(eFormat).m_uiBits / 8;
                std::memcpy(&uiValue, pBits + (size_t)t.m_uiY * uiPitch + (size_t)t.m_uiX * uiBytes, uiBytes);
                ui32x uiMask = eFormat == D3DFMT_X8R8G8B8 ? 0xFFFFFFu : 0xFFFFFFFFu; // X bits are undefined
                EXPECT_EQ(uiValue & uiMask, t.m_uiValue & uiMask);
            }
            if (poVolume)
                poVolume->UnlockBox(t.m_uiLevel);
            else if (poCube)
                poCube->UnlockRect((D3DCUBEMAP_FACES)uiFace, t.m_uiLevel);
            else
                poTexture->UnlockRect(t.m_uiLevel);
        }
        // A count of zero shows that the loader kept no reference to the texture.
        EXPECT_EQ(poBase->Release(), 0u);
    }
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_MANAGED], 0u);
}

// Covers the scaling of sizes that are no power of two, then feeds the loader broken files. Each
// must be refused by both the info and the create call, with no texture or GL object left over.
TEST_F(D3D9Test, D3DXImageSizesRoundUpAndDamagedFilesFailWithoutLeaks)
{
    m_fn_vCreate(4, 4);
    // 100x60 becomes 128x64 with a full chain; the scaled texels keep the picture's colour.
    std::vector<CBytes> oRows(60, s_fn_oRepeat({0x10, 0x20, 0xF0}, 100));
    // A 24-bit row of 100 pixels is exactly 300 bytes, so no padding is involved here.
    CBytes oWide = s_fn_oBmp(100, 60, 24, {}, oRows, false);
    IDirect3DTexture9 *poTexture = nullptr;
    D3DXIMAGE_INFO oInfo = {};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_poDevice, oWide.data(), (UINT)oWide.size(), D3DX_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, &oInfo, nullptr, &poTexture),
              D3D_OK);
    // The info describes the file, so it keeps 100x60 although the texture is larger.
    EXPECT_EQ(oInfo.Width, 100u);
    EXPECT_EQ(oInfo.Height, 60u);
    D3DSURFACE_DESC oDesc;
    poTexture->GetLevelDesc(0, &oDesc);
    EXPECT_EQ(oDesc.Width, 128u);
    EXPECT_EQ(oDesc.Height, 64u);
    // The longer side decides: 128, 64, 32, 16, 8, 4, 2 and 1 are eight levels.
    EXPECT_EQ(poTexture->GetLevelCount(), 8u);
    D3DLOCKED_RECT oRect;
    ASSERT_EQ(poTexture->LockRect(7, &oRect, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Level 7 is a single texel. The row bytes 10 20 F0 are blue, green and red, hence 0xF02010;
    // the mask drops the undefined X byte.
    EXPECT_TRUE(Test_fn_bNear(*(const ui32x *)oRect.pBits & 0xFFFFFF, 0xF02010u, 1));
    poTexture->UnlockRect(7);
    EXPECT_EQ(poTexture->Release(), 0u);

    // Damaged files: truncated anywhere, or with counts and offsets that point past the bytes.
    std::vector<std::pair<const char *, CBytes>> oBad;
    for (const SCase &c : s_fn_oCases()) {
        // The order of the cuts matters: for PNG the two pops below take the last two off again
        // and leave the half-length file.
        for (size_t uiKeep : {c.m_oFile.size() / 2, c.m_oFile.size() - 1, (size_t)3})
            oBad.push_back({c.m_szName, CBytes(c.m_oFile.begin(), c.m_oFile.begin() + (std::ptrdiff_t)uiKeep)});
        if (c.m_eFile == D3DXIFF_PNG)
            oBad.pop_back(), oBad.pop_back(); // the PNG end chunk may go missing without harm
    }
    // A 4x4 image has three levels at most, and the header claims four. The 64 texels are more
    // than four levels would need, so the count is the only reason to refuse.
    CBytes oTooManyMips = s_fn_oDds(DDS_ARGB, 4, 4, 1, 4, 0, s_fn_oTexels(64, 4, [](ui32x) { return 0u; }));
    oBad.push_back({"dds more levels than the size has", oTooManyMips});
    // 0x3E00 flags four of the six faces. The payload has texels for six, so the refusal does not
    // come from missing bytes.
    oBad.push_back({"dds partial cube", s_fn_oDds(DDS_XRGB, 1, 1, 1, 0, 0x3E00, s_fn_oTexels(6, 4, [](ui32x) { return 0u; }))});
    oBad.push_back({"dds unknown masks", s_fn_oDds({0x40, 0, 32, 1, 2, 4, 0}, 1, 1, 1, 0, 0, {0, 0, 0, 0})});
    // The header asks for 16384 * 16384 * 4 bytes, 1 GiB, while four are present.
    oBad.push_back({"dds huge", s_fn_oDds(DDS_ARGB, 16384, 16384, 1, 0, 0, {0, 0, 0, 0})});
    CBytes oPalette = s_fn_oBmp(1, 1, 8, {0, 0}, {{0}}, false);
    // Byte 46 is 32 bytes into the info header, the low end of the colour count: 0x2C and 0x01
    // make 0x012C.
    oPalette[14 + 32] = 0x2C, oPalette[14 + 33] = 0x01; // 300 colours for 8 bits
    oBad.push_back({"bmp palette too long", oPalette});
    oBad.push_back({"bmp index past palette", s_fn_oBmp(1, 1, 8, {0, 0}, {{5}}, false)});
    CBytes oOffset = s_fn_oBmp(1, 1, 24, {}, {{1, 2, 3}}, false);
    // Changes the low byte of the pixel offset from 54 to 240 in a file of 58 bytes.
    oOffset[10] = 0xF0;
    oBad.push_back({"bmp pixels past the end", oOffset});
    // 0xFF is a run of 128 pixels; 0x05 then promises six raw pixels, 18 bytes, and one is left.
    oBad.push_back({"tga rle run past the end", s_fn_oTga(10, 200, 1, 24, 0x20, {}, 0, {0xFF, 1, 2, 3, 0x05, 1})});
    oBad.push_back({"tga colour index past map", s_fn_oTga(1, 1, 1, 8, 0x20, {0x00112233}, 24, {3})});
    oBad.push_back({"tga type 4", s_fn_oTga(4, 1, 1, 8, 0x20, {}, 0, {3})});
    CBytes oPng = s_fn_oPng(2, 2, {1, 2, 3, 4});
    oPng[20] ^= 0x40; // width field, under the header's checksum
    oBad.push_back({"png corrupt header", oPng});
    // Taken before the loop, since the device has GL objects of its own; the count must be
    // unchanged afterwards.
    ui32x uiLiveGl = (ui32x)D3D9_fn_roHooks().m_iLiveGlObjects;
    for (auto &roBad : oBad) {
        SCOPED_TRACE(roBad.first);
        SCOPED_TRACE(roBad.second.size());
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(roBad.second.data(), (UINT)roBad.second.size(), &oInfo), D3DXERR_INVALIDDATA);
        // Starts as a non-null dummy, so the null check below proves that the failing call cleared
        // the pointer. It must not be used as a texture.
        IDirect3DTexture9 *poBad = (IDirect3DTexture9 *)&oInfo;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_poDevice, roBad.second.data(), (UINT)roBad.second.size(), &poBad),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(poBad, nullptr);
    }
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_MANAGED], 0u);
    EXPECT_EQ((ui32x)D3D9_fn_roHooks().m_iLiveGlObjects, uiLiveGl);
    // A cube needs a cube file.
    IDirect3DCubeTexture9 *poCube = nullptr;
    CBytes oFlat = s_fn_oBmp(1, 1, 24, {}, {{1, 2, 3}}, false);
    // The file itself is valid and loads as a flat image, so the refusal is due to its type alone.
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_poDevice, oFlat.data(), (UINT)oFlat.size(), &poCube), D3DXERR_INVALIDDATA);
}

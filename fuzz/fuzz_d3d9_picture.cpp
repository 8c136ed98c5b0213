// Fuzz target: the picture comparer's PNG reader over arbitrary bytes, then the surface decoder
// over the pixels it read, in every format the stand-in knows, reading exactly the rows given.
#include "platform/d3d9/D3D9_Format.h"
#include "platform/d3d9/D3D9_Test.h"
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    D3D9_SImage oImage;
    if (!D3D9_fn_bReadPngMemory(_pData, _uiSize, oImage) || oImage.m_uiWidth > 256 || oImage.m_uiHeight > 256)
        return 0;
    static const D3DFORMAT s_aFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4L4, D3DFMT_V8U8, D3DFMT_L6V5U5,
                                           D3DFMT_Q8W8V8U8, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F,
                                           D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_R8G8B8};
    const ui8x *pBytes = reinterpret_cast<const ui8x *>(oImage.m_oPixels.data());
    size_t uiBytes = oImage.m_oPixels.size() * 4;
    D3DFORMAT eFormat = s_aFormats[oImage.m_oPixels.empty() ? 0 : oImage.m_oPixels[0] % 12];
    ui32x uiPitch = D3D9_fn_uiRowPitch(eFormat, oImage.m_uiWidth), uiRows = D3D9_fn_uiRowCount(eFormat, oImage.m_uiHeight);
    if (!uiPitch || (size_t)uiPitch * uiRows > uiBytes)
        return 0;
    std::vector<f32x> oRgba((size_t)oImage.m_uiWidth * oImage.m_uiHeight * 4);
    D3D9_fn_vDecode(eFormat, pBytes, uiPitch, oImage.m_uiWidth, oImage.m_uiHeight, oRgba.data());
    std::vector<ui8x> oBack((size_t)uiPitch * uiRows);
    D3D9_fn_bEncode(eFormat, oRgba.data(), oImage.m_uiWidth, oImage.m_uiHeight, oBack.data(), uiPitch);
    return 0;
}

// Fuzz target: D3DX's image readers (DDS, BMP, TGA, PNG) over arbitrary bytes; every level read
// is decoded, and the top level encoded again as DXT, so that level sizes are checked against data.
#include "platform/d3d9/D3D9_Format.h"
#include "platform/d3d9/D3DX_Image.h"
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    D3DX_SImage oImage;
    if (FAILED(D3DX_fn_hReadImage(_pData, _uiSize, oImage)))
        return 0;
    for (const D3DX_SLevel &roLevel : oImage.m_oLevels) {
        ui64x ullTexels = (ui64x)roLevel.m_uiWidth * roLevel.m_uiHeight;
        if (ullTexels > (1u << 20))
            continue;
        std::vector<f32x> oRgba((size_t)ullTexels * 4);
        ui32x uiPitch = D3D9_fn_uiRowPitch(oImage.m_eFormat, roLevel.m_uiWidth);
        if ((ui64x)uiPitch * D3D9_fn_uiRowCount(oImage.m_eFormat, roLevel.m_uiHeight) > roLevel.m_oData.size())
            __builtin_trap();
        D3D9_fn_vDecode(oImage.m_eFormat, roLevel.m_oData.data(), uiPitch, roLevel.m_uiWidth, roLevel.m_uiHeight,
                        oRgba.data());
        std::vector<ui8x> oBlocks((size_t)D3D9_fn_uiRowPitch(D3DFMT_DXT5, roLevel.m_uiWidth) *
                                  D3D9_fn_uiRowCount(D3DFMT_DXT5, roLevel.m_uiHeight));
        D3DX_fn_bEncodeBlocks(D3DFMT_DXT5, oRgba.data(), roLevel.m_uiWidth, roLevel.m_uiHeight, oBlocks.data(),
                              D3D9_fn_uiRowPitch(D3DFMT_DXT5, roLevel.m_uiWidth));
    }
    return 0;
}

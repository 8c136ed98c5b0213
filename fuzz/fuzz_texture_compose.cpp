// The jerseys' compositing step and rider numbers on images of any size and format, with any
// rectangle and number: nothing is read or written outside the pixels.
#include "FuzzInput.h"
#include "inraceclient/IRC2_Jersey.h"
#include "inraceclient/TextureCompositionInfos.h"

namespace
{
// Covers plain, palettised, block-compressed and bump layouts, and two built from masks: 32 bits
// with red above blue, and 16 bits with 5, 6 and 5 bits and no alpha.
NiPixelLayout fn_oFormat(ui8x _ucKind)
{
    switch (_ucKind % 8)
    {
    case 0: return NiPixelLayout::RGBA32;
    case 1: return NiPixelLayout::RGB24;
    case 2: return NiPixelLayout::RGBA5551;
    case 3: return NiPixelLayout::PAL8;
    case 4: return NiPixelLayout::DXT1;
    case 5: return NiPixelLayout::BUMP16;
    case 6: return NiPixelLayout::CreateFromRGBAMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    default: return NiPixelLayout::CreateFromRGBAMasks(16, 0xF800, 0x7E0, 0x1F, 0);
    }
}

// Sizes go from 0 to 69 by 0 to 39, so empty images occur. The fill goes by the image's own byte
// count, since width times height does not give the size of a compressed or palettised one.
NiPixelDataPtr fn_spImage(Fuzz_CInput &_roInput)
{
    const ui8x ucKind = _roInput.Byte();
    const ui32x uiWidth = _roInput.Byte() % 70, uiHeight = _roInput.Byte() % 40;
    NiPixelDataPtr spImage = new NiPixelData(uiWidth, uiHeight, fn_oFormat(ucKind));
    if (ui8x *pucPixels = spImage->GetPixels())
        for (ui32x ui = 0; ui < spImage->GetSizeInBytes(); ++ui)
            pucPixels[ui] = _roInput.Byte();
    return spImage;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    Fuzz_CInput oInput{_pData, _uiSize};
    NiPixelDataPtr spSource = fn_spImage(oInput);
    // An odd byte makes both names refer to one image, so that copying between overlapping
    // rectangles is tried too.
    NiPixelDataPtr spDestination = oInput.Byte() & 1 ? spSource : fn_spImage(oInput);
    CTextureCompositionInfos oInfos;
    char a64_cError[64];
    for (i32x i = 0; i < 4; ++i)
    {
        const i32x iX = oInput.Small(), iY = oInput.Small(), iW = oInput.Small(), iH = oInput.Small();
        const i32x iSourceX = oInput.Small(), iSourceY = oInput.Small(), bBlend = oInput.Byte() & 1;
        // Ranges from 0 to 64, the full buffer; a size of 0 goes with a null pointer, as from a
        // caller that wants no error text.
        const ui32x uiErrorSize = oInput.Byte() % (sizeof(a64_cError) + 1);
        oInfos.m_fn_iCompose(spSource, spDestination, iX, iY, iW, iH, bBlend, iSourceX, iSourceY, uiErrorSize ? a64_cError : nullptr,
                             uiErrorSize);
    }
    const i32x a4_iRect[4] = {oInput.Small(), oInput.Small(), oInput.Small(), oInput.Small()};
    // The number is drawn on the destination as the four compositions have left it.
    IRC2_fn_bDrawNumber(oInfos, spSource, spDestination, a4_iRect, oInput.Int());
    return 0;
}

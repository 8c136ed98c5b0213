// The compositing step of the jerseys: checks in a fixed order (each with its own text), then a
// row-by-row copy or blend. Every rectangle is checked against both images, because the blank
// jersey, the digits and the source images are files of any size.
#include "inraceclient/TextureCompositionInfos.h"
#include "basic/Assert.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// The jersey layout of a 512 x 512 image: x, y, width, height and the blend flag.
const i32x s_a22_a5_iLayout[IRC2_NUM_JERSEY_LAYERS][5] = {
    {41, 0, 471, 227, 1},   {0, 267, 395, 245, 0},  {0, 267, 395, 169, 1},   {59, 325, 79, 52, 0},   {262, 328, 69, 46, 0},
    {247, 398, 42, 36, 0},  {304, 398, 42, 36, 0},  {395, 227, 117, 97, 1},  {0, 227, 430, 40, 1},   {430, 312, 82, 133, 0},
    {45, 195, 53, 29, 0},   {0, 0, 41, 168, 0},     {407, 359, 17, 84, 0},   {372, 0, 141, 133, 0},  {378, 134, 132, 73, 1},
    {183, 195, 46, 29, 0},  {102, 195, 77, 29, 0},  {50, 40, 173, 136, 1},   {2, 273, 6, 64, 1},     {189, 273, 6, 64, 1},
    {200, 273, 6, 64, 1},   {387, 273, 6, 64, 1}};

// The format attribute lets the compiler check the arguments of each call against its format
// string, which a variadic function would otherwise accept unchecked.
i32x fn_iFail(char *_szError, ui32x _uiErrorSize, const char *_szFormat, ...) __attribute__((format(printf, 3, 4)));
// Returns -1 in every case, so a check can report and leave in one return statement. With a null
// buffer or a size of 0 the text is dropped and only the code remains; a longer text is cut to
// fit, with its terminating zero.
i32x fn_iFail(char *_szError, ui32x _uiErrorSize, const char *_szFormat, ...)
{
    if (_szError && _uiErrorSize)
    {
        va_list oArgs;
        va_start(oArgs, _szFormat);
        vsnprintf(_szError, _uiErrorSize, _szFormat, oArgs);
        va_end(oArgs);
    }
    return -1;
}

// Scales a channel of any width to 8 bits by shifting alone. A narrow channel gets zeros in its
// low bits, so a full 5-bit value of 31 becomes 248, not 255; a wider one loses its low bits.
ui32x fn_uiChannelTo8(ui32x _uiValue, ui32x _uiBits)
{
    // A channel the format lacks reads as 0. For alpha this means that fn_vBlendRow leaves the
    // destination as it is.
    if (_uiBits == 0)
        return 0;
    return _uiBits >= 8 ? _uiValue >> (_uiBits - 8) : (_uiValue << (8 - _uiBits)) & 0xFF;
}

// The reverse of fn_uiChannelTo8: 248 in a 5-bit channel gives 31 again. For widths up to 8 bits
// the round trip is exact.
ui32x fn_uiChannelFrom8(ui32x _uiValue, ui32x _uiBits)
{
    if (_uiBits == 0)
        return 0;
    return _uiBits >= 8 ? _uiValue << (_uiBits - 8) : (_uiValue & 0xFF) >> (8 - _uiBits);
}

// Copying the bytes avoids an unaligned or wrongly typed read, since a pixel address is only known
// to be a byte address.
ui32x fn_uiLoad32(const ui8x *_puc)
{
    ui32x ui;
    memcpy(&ui, _puc, 4);
    return ui;
}
} // namespace

void fn_vSplitPixel(ui32x _uiPixel, const NiPixelLayout &_roFormat, ui8x _a4_ucChannels[4])
{
    for (ui32x c = 0; c < 4; ++c)
    {
        const ui32x uiShift = _roFormat.GetShift(c), uiBits = _roFormat.GetBits(c);
        // Shifting a 32-bit value by 32 or more is undefined in C++, so a slot with such a shift
        // reads as 0.
        const ui32x uiValue = uiShift < 32 ? (_uiPixel & _roFormat.GetMask(c)) >> uiShift : 0;
        _a4_ucChannels[c] = ui8x(fn_uiChannelTo8(uiValue, uiBits));
    }
}

ui32x fn_uiMakePixel(const NiPixelLayout &_roFormat, ui32x _uiC0, ui32x _uiC1, ui32x _uiC2, ui32x _uiC3)
{
    const ui32x a4_uiChannels[4] = {_uiC0, _uiC1, _uiC2, _uiC3};
    ui32x uiPixel = 0;
    for (ui32x c = 0; c < 4; ++c)
    {
        const ui32x uiShift = _roFormat.GetShift(c);
        // The mask applied after the shift keeps a channel from spilling into its neighbours; a
        // slot with a shift of 32 or more adds nothing.
        if (uiShift < 32)
            uiPixel |= (fn_uiChannelFrom8(a4_uiChannels[c], _roFormat.GetBits(c)) << uiShift) & _roFormat.GetMask(c);
    }
    return uiPixel;
}

// Both rows must hold _iCount pixels of 4 bytes in the same layout, because one format decodes
// both. A count of 0 does nothing.
void fn_vBlendRow(const ui8x *_pucSource, ui8x *_pucDestination, i32x _iCount, const NiPixelLayout &_roFormat)
{
    for (i32x i = 0; i < _iCount; ++i, _pucSource += 4, _pucDestination += 4)
    {
        const ui32x uiSource = fn_uiLoad32(_pucSource);
        ui8x a4_ucS[4], a4_ucD[4];
        fn_vSplitPixel(uiSource, _roFormat, a4_ucS);
        const ui32x a = a4_ucS[3];
        // Opaque pixels are copied whole, alpha included. The formula below would darken them, as
        // 255 * 200 / 256 gives 199.
        if (a == 255)
        {
            memcpy(_pucDestination, _pucSource, 4);
            continue;
        }
        // Skipping also keeps the destination exact, which the division by 256 would not.
        if (a == 0)
            continue;
        fn_vSplitPixel(fn_uiLoad32(_pucDestination), _roFormat, a4_ucD);
        // The weights add up to 255 but the divisor is 256, so results round down: with a = 128,
        // source 200 and destination 100 give (127 * 100 + 128 * 200) / 256 = 149. The largest
        // sum, 255 * 255, fits easily in 32 bits.
        const ui32x uiPixel = fn_uiMakePixel(_roFormat, ((255 - a) * a4_ucD[0] + a * a4_ucS[0]) / 256,
                                             (a * a4_ucS[1] + (255 - a) * a4_ucD[1]) / 256,
                                             (a * a4_ucS[2] + (255 - a) * a4_ucD[2]) / 256, a4_ucD[3]);
        memcpy(_pucDestination, &uiPixel, 4);
    }
}

CTextureCompositionInfos::CTextureCompositionInfos()
{
    for (i32x i = 0; i < IRC2_NUM_JERSEY_LAYERS; ++i)
    {
        // The first four columns of the layout are the rectangle; the fifth is the blend flag,
        // stored apart below.
        for (i32x j = 0; j < 4; ++j)
            m_a22_a4_iRect[i][j] = s_a22_a5_iLayout[i][j];
        m_a22_bBlend[i] = s_a22_a5_iLayout[i][4];
    }
}

// Works only from its arguments and reads neither member array, so the caller passes a layer's
// rectangle and flag itself. The first failing check decides the text, so reordering the checks
// changes what is reported.
i32x CTextureCompositionInfos::m_fn_iCompose(NiPixelData *_poSource, NiPixelData *_poDestination, i32x _iX, i32x _iY, i32x _iWidth,
                                             i32x _iHeight, i32x _bBlend, i32x _iSourceX, i32x _iSourceY, char *_szError,
                                             ui32x _uiErrorSize)
{
    if (!_poSource || !_poDestination)
        return fn_iFail(_szError, _uiErrorSize, "no sub image or no image");
    // Pixels are moved as raw bytes and blended with the source's layout alone, so the formats
    // must match.
    const bool bSameFormat = _poSource->GetPixelFormat() == _poDestination->GetPixelFormat();
    ZV_ASSERT(bSameFormat, "source and destination have different formats!!");
    if (!bSameFormat)
        return fn_iFail(_szError, _uiErrorSize, "sub image and image have different pixel formats");
    // Held in 64 bits so that the sums and byte counts below are computed without 32-bit overflow;
    // the casts to i32x only serve the %i in the texts.
    const i64x iSourceWidth = _poSource->GetWidth(), iSourceHeight = _poSource->GetHeight();
    const i64x iWidth = _poDestination->GetWidth(), iHeight = _poDestination->GetHeight();
    if (iSourceWidth < 1 || iSourceHeight < 1)
        return fn_iFail(_szError, _uiErrorSize, "invalid source image size: %ix%i", i32x(iSourceWidth), i32x(iSourceHeight));
    if (iWidth < 1 || iHeight < 1)
        return fn_iFail(_szError, _uiErrorSize, "invalid destination image size: %ix%i", i32x(iWidth), i32x(iHeight));
    if (_iWidth > iSourceWidth)
        return fn_iFail(_szError, _uiErrorSize, "sub texture width (%i) greater than sub image width (%i)", _iWidth, i32x(iSourceWidth));
    if (_iWidth > iWidth)
        return fn_iFail(_szError, _uiErrorSize, "sub texture width (%i) greater than image width (%i)", _iWidth, i32x(iWidth));
    if (_iHeight > iSourceHeight)
        return fn_iFail(_szError, _uiErrorSize, "sub texture height (%i) greater than sub image height (%i)", _iHeight,
                        i32x(iSourceHeight));
    if (_iHeight > iHeight)
        return fn_iFail(_szError, _uiErrorSize, "sub texture height (%i) greater than sub image height (%i)", _iHeight, i32x(iHeight));
    // Compressed formats store blocks, so a pixel has no address of its own and the pointer steps
    // below would not hold.
    const ui32x uiStride = _poSource->GetPixelStride();
    if (uiStride == 0 || uiStride != _poDestination->GetPixelStride() || _poSource->GetPixelFormat().IsCompressed())
        return fn_iFail(_szError, _uiErrorSize, "wrong pixel stride");
    // The rectangle must lie inside both images (in 64 bits: the sums cannot wrap).
    if (_iWidth < 0 || _iHeight < 0 || _iX < 0 || _iY < 0 || _iSourceX < 0 || _iSourceY < 0 || i64x(_iX) + _iWidth > iWidth ||
        i64x(_iY) + _iHeight > iHeight || i64x(_iSourceX) + _iWidth > iSourceWidth || i64x(_iSourceY) + _iHeight > iSourceHeight)
        return fn_iFail(_szError, _uiErrorSize, "sub texture (%i, %i, %i, %i) from (%i, %i) outside the images", _iX, _iY, _iWidth,
                        _iHeight, _iSourceX, _iSourceY);
    // Both images must really hold their top level (a damaged one may hold fewer bytes).
    if (ui64x(_poSource->GetSizeInBytes()) < ui64x(iSourceWidth * iSourceHeight * uiStride) ||
        ui64x(_poDestination->GetSizeInBytes()) < ui64x(iWidth * iHeight * uiStride))
        return fn_iFail(_szError, _uiErrorSize, "wrong pixel stride");

    // Rows are taken as tightly packed, one directly after the other, which is also what the size
    // check above assumes.
    const size_t uiSourcePitch = size_t(iSourceWidth) * uiStride, uiPitch = size_t(iWidth) * uiStride;
    const ui8x *pucSource = _poSource->GetPixels() + size_t(_iSourceY) * uiSourcePitch + size_t(_iSourceX) * uiStride;
    ui8x *pucDestination = _poDestination->GetPixels() + size_t(_iY) * uiPitch + size_t(_iX) * uiStride;
    // Only 32-bit pixels are blended; other sizes are copied.
    const bool bBlend = _bBlend && uiStride == 4;
    // A width or height of 0 passes the checks; nothing is copied then, but the image is still
    // marked as changed and the call returns 0.
    for (i32x iRow = 0; iRow < _iHeight; ++iRow, pucSource += uiSourcePitch, pucDestination += uiPitch)
    {
        if (bBlend)
            fn_vBlendRow(pucSource, pucDestination, _iWidth, _poSource->GetPixelFormat());
        else
            memmove(pucDestination, pucSource, size_t(_iWidth) * uiStride);
    }
    // Reached only after all checks have passed, so a refused call does not mark the image.
    _poDestination->MarkAsChanged();
    return 0;
}

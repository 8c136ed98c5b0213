// TGA pictures: Pic_CTga reads 8 (palette), 16, 24 and 32-bit TGA files, plain or run-length
// encoded, or stored in a ".ctz" chunk file, into 32-bit pixels 0xAARRGGBB (bottom row first),
// and writes uncompressed 32 or 16-bit files; plus the pixel helpers of the same module.
#pragma once
#include "platform/Types.h"

class Mem_CBlock;
class C_File;

#define D_PIC_TgaWidthMax 4096
#define D_PIC_TgaHeightMax 4096
#define D_PIC_TgaLoadPixelsMax (1024 * 1024)

struct Pic_SLoadOptions
{
    ui32x m_uiBitsPerPixel; // out: depth of the file
    i32x m_iTargetLayout;   // in: 4, 8 or 16 give 16-bit pixels, anything else keeps 32 bits
    ui32x m_uiWidth;        // out: after the halvings
    ui32x m_uiHeight;
    ui32x m_uiLogWidth;     // out: base-2 logarithms, rounded down
    ui32x m_uiLogHeight;
    ui32x m_uiFileWidth;    // out: as in the file
    ui32x m_uiFileHeight;
    ui32x m_uiReserved;
    i32x m_iHalvings;       // in
    i32x m_bNoBorder;       // in: skip the border step before each halving
    f32x m_fHue;            // in: degrees; -1.0 means no recolouring
    f32x m_fSaturation;
    f32x m_fLightness;      // in: offset added to the lightness
};

// The picture interface of the drawing layer.
class Pic_CPicture
{
public:
    virtual void m_fn_vReadInfo(const char *_szFileName, i32x _iLocation, Pic_SLoadOptions *_poOptions) = 0;
    virtual bool m_fn_bLoad(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, ui32x _uiMaxWidth,
                            ui32x _uiMaxHeight, bool _bCheckPowerOf2, i32x _iUnused, Pic_SLoadOptions *_poOptions,
                            i32x *_piMipLevel, C_File *_poMissingList) = 0;
    virtual void m_fn_vSave(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth,
                            i32x _iHeight, i32x _iLayout) = 0;
    virtual void m_fn_vSaveFlipped(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth,
                                   i32x _iHeight, i32x _iLayout)
    {
    }
    virtual i32x m_fn_iGetFormat(const char *_szFileName, i32x _iLocation) = 0;
    virtual i32x m_fn_iIsBinaryAlpha(const char *_szFileName, i32x _iLocation) = 0;
    virtual ~Pic_CPicture() {}
};

class Pic_CTga : public Pic_CPicture
{
public:
    Pic_CTga();
    ~Pic_CTga() override;
    Pic_CTga(const Pic_CTga &) = delete;
    Pic_CTga &operator=(const Pic_CTga &) = delete;

    // Reads the header only; a missing file is replaced by "null.tga" under the root.
    void m_fn_vReadInfo(const char *_szFileName, i32x _iLocation, Pic_SLoadOptions *_poOptions) override;
    // The buffer holds _uiMaxWidth x _uiMaxHeight pixels, or 1024 x 1024 when either is 0.
    // A picture that would not fit, or whose data is damaged, is refused: false.
    bool m_fn_bLoad(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, ui32x _uiMaxWidth,
                    ui32x _uiMaxHeight, bool _bCheckPowerOf2, i32x _iUnused, Pic_SLoadOptions *_poOptions,
                    i32x *_piMipLevel, C_File *_poMissingList) override;
    // Layout 0 writes 32 bits per pixel; layout 2 takes 5-6-5 pixels (16-bit values), turns
    // them into 5-5-5 in place and writes 16 bits per pixel.
    void m_fn_vSave(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth, i32x _iHeight,
                    i32x _iLayout) override;
    // The same, last buffer row first: a top-down buffer becomes a bottom-up file.
    void m_fn_vSaveFlipped(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth,
                           i32x _iHeight, i32x _iLayout) override;
    // 0 for 32 bits per pixel, 1 for 24, 2 for 16, 3 for 8, 4 otherwise or when missing.
    i32x m_fn_iGetFormat(const char *_szFileName, i32x _iLocation) override;
    // 1 unless a 32-bit picture has an alpha other than 0 and 255 (or other depths: 0).
    i32x m_fn_iIsBinaryAlpha(const char *_szFileName, i32x _iLocation) override;

private:
    void m_fn_vSaveRows(const char *_szFileName, i32x _iLocation, ui32x *_p_ui32ColorBuf, i32x _iWidth, i32x _iHeight,
                        i32x _iLayout, bool _bFlipped);

    Mem_CBlock *m_poMemoryBlock;
};

bool Pic_fn_bIsPowerOf2(ui32x _uiValue);
// Layouts 4 (AAAARRRRGGGGBBBB), 8 (ARRRRRGGGGGBBBBB), 16 (RRRRRGGGGGGBBBBB): the 16-bit
// values overwrite the buffer from its start.
void Pic_fn_vConvertTo16Bits(ui32x *_p_ui32Buffer, ui32x _uiCount, i32x _iLayout);
void Pic_fn_v565To555(ui16x *_p_ui16Buffer, ui32x _uiCount);
ui32x Pic_fn_uiModulateColor(ui32x _uiColor1, ui32x _uiColor2);
ui32x Pic_fn_uiHSLToColor(f32x _fHue, f32x _fLightness, f32x _fSaturation);
// One halving in place (both sides become half); the border step first unless told not to.
void Pic_fn_vHalve(ui32x *_p_ui32Buffer, ui32x *_puiWidth, ui32x *_puiHeight, bool _bBorder);
// Lightness from the blue channel, colour from the hue and saturation, alpha kept.
void Pic_fn_vRecolor(ui32x *_p_ui32Buffer, ui32x _uiCount, f32x _fHue, f32x _fSaturation, f32x _fLightness);

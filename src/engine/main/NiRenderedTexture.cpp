// NiRenderedTexture: creation through the renderer's render-target data.
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiRenderer.h"

// Makes a texture in two steps, first the plain object with its size and format preferences, then
// the renderer's data for it, and hands it out only when both succeed.
NiImplementRTTI(NiRenderedTexture, NiTexture);

NiRenderedTexture::NiRenderedTexture(ui32x _uiWidth, ui32x _uiHeight) : m_uiWidth(_uiWidth), m_uiHeight(_uiHeight)
{
}

NiRenderedTexture *NiRenderedTexture::Create(ui32x _uiWidth, ui32x _uiHeight, NiRenderer *_pkRenderer, const FormatPrefs &_rkPrefs)
{
    if (!_pkRenderer || !NiPixelData::IsPowerOfTwo(_uiWidth) || !NiPixelData::IsPowerOfTwo(_uiHeight))
        return nullptr;
    NiRenderedTexture *pkTexture = new NiRenderedTexture(_uiWidth, _uiHeight);
    // Set before the renderer is called, which receives only the texture and so can find the
    // preferences nowhere else.
    pkTexture->m_kFormatPrefs = _rkPrefs;
    if (!_pkRenderer->CreateRenderedTextureRendererData(pkTexture))
    {
        delete pkTexture;
        return nullptr;
    }
    return pkTexture;
}

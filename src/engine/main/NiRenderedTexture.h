// NiRenderedTexture: a texture the renderer draws into, of a fixed power-of-two size.
#pragma once
#include "engine/main/NiTexture.h"

class NiRenderer;

class NiRenderedTexture : public NiTexture
{
    NiDeclareRTTI;

public:
    // Null unless both sizes are non-zero powers of two and a renderer is given, or when the
    // renderer refuses the render-target data (the texture is then destroyed).
    static NiRenderedTexture *Create(ui32x _uiWidth, ui32x _uiHeight, NiRenderer *_pkRenderer, const FormatPrefs &_rkPrefs = FormatPrefs());

    ui32x GetWidth() const override { return m_uiWidth; }
    ui32x GetHeight() const override { return m_uiHeight; }

protected:
    NiRenderedTexture(ui32x _uiWidth, ui32x _uiHeight);

    ui32x m_uiWidth;
    ui32x m_uiHeight;
};

typedef NiPointer<NiRenderedTexture> NiRenderedTexturePtr;

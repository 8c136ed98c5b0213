// NiCursor: a mouse cursor drawn by the renderer as a 32 x 32 textured quad in a small
// screen-space scene of its own, placed at the position minus its hot spot inside a
// rectangle, and shown while its show counter is positive.
#pragma once
#include "engine/main/NiProperty.h"
#include "engine/main/NiRTTI.h"
#include "engine/main/NiRefObject.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiScreenSpaceCamera.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/NiViewerStrings.h"

class NiCursor : public NiRefObject
{
public:
    static const NiRTTI ms_RTTI;
    virtual const NiRTTI *GetRTTI() const { return &ms_RTTI; }

    // Left <= x < right, top <= y < bottom.
    struct Rect
    {
        i32x m_iLeft;
        i32x m_iRight;
        i32x m_iTop;
        i32x m_iBottom;
    };

    // Null when the image cannot be made into a texture.
    static NiCursor *Create(NiRenderer *_pkRenderer, const Rect &_rkRect, ui32x _uiFlags, ui32x _uiHotSpotX, ui32x _uiHotSpotY,
                            const char *_pcImageFile);
    ~NiCursor() override;

    virtual void GetViewerStrings(NiViewerStringsArray *_pkStrings);
    // Adds 1 or -1 to the show counter and shows the quad while it is positive; returns it.
    virtual i32x Show(bool _bShow);
    // The first argument is not used. Each coordinate is taken when it changes and lies in
    // the rectangle; true when either was taken.
    virtual bool SetPosition(f32x _fReserved, i32x _iX, i32x _iY);
    // A step that would leave the rectangle is refused for its axis.
    virtual bool Move(i32x _iDX, i32x _iDY);
    virtual void Draw();
    virtual void SetFlags(ui32x _uiFlags) { m_uiFlags = _uiFlags; }
    virtual bool SetImage(const char *_pcImageFile);
    virtual bool UpdateScreenPosition();

    ui32x GetFlags() const { return m_uiFlags; }
    i32x GetX() const { return m_iX; }
    i32x GetY() const { return m_iY; }
    i32x GetShowCount() const { return m_iShowCount; }
    ui32x GetImageWidth() const { return m_uiImageWidth; }
    ui32x GetImageHeight() const { return m_uiImageHeight; }
    NiScreenSpaceCamera *GetCamera() const { return m_spCamera; }
    NiScreenGeometry *GetGeometry() const { return m_spGeometry; }
    NiSourceTexture *GetTexture() const { return m_spTexture; }

protected:
    explicit NiCursor(NiRenderer *_pkRenderer);

    NiRendererPtr m_spRenderer;
    NiScreenSpaceCameraPtr m_spCamera;
    ui32x m_uiFlags;
    ui32x m_uiHotSpotX;
    ui32x m_uiHotSpotY;
    ui32x m_uiImageWidth;
    ui32x m_uiImageHeight;
    NiPointer<NiAlphaProperty> m_spAlpha;
    NiPointer<NiSourceTexture> m_spTexture;
    NiTexturingPropertyPtr m_spTexturing;
    NiScreenGeometryPtr m_spGeometry;
    i32x m_iX;
    i32x m_iY;
    i32x m_iShowCount;
    Rect m_kRect;
};

typedef NiPointer<NiCursor> NiCursorPtr;

// NiScreenTexture: rectangles cut from one texture and drawn at pixel positions after a
// camera's scene; the renderer turns each into a textured, coloured quad.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiTexturingProperty.h"

class NiRenderer;

class NiScreenTexture : public NiObject
{
    NiDeclareRTTI;

public:
    struct ScreenRect
    {
        i16x m_sPixTop;
        i16x m_sPixLeft;
        ui16x m_usPixWidth;
        ui16x m_usPixHeight;
        ui16x m_usTexTop;
        ui16x m_usTexLeft;
        NiColorA m_kColor;

        bool operator==(const ScreenRect &_rk) const
        {
            return m_sPixTop == _rk.m_sPixTop && m_sPixLeft == _rk.m_sPixLeft && m_usPixWidth == _rk.m_usPixWidth &&
                   m_usPixHeight == _rk.m_usPixHeight && m_usTexTop == _rk.m_usTexTop && m_usTexLeft == _rk.m_usTexLeft &&
                   m_kColor == _rk.m_kColor;
        }
    };

    NiScreenTexture();
    // A texturing property of its own whose base map holds the texture, clamped on both axes.
    explicit NiScreenTexture(NiTexture *_pkTexture);
    ~NiScreenTexture() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;

    // Returns the new rectangle's index; the array doubles (from 1) when full.
    ui32x AppendRectangle(i16x _sTop, i16x _sLeft, ui16x _usWidth, ui16x _usHeight, ui16x _usTexTop, ui16x _usTexLeft,
                          const NiColorA &_rkColor = NiColorA(1.0f, 1.0f, 1.0f, 1.0f));
    // The capacity stays.
    void RemoveAllRectangles() { m_uiNumRects = 0; }
    ui32x GetNumScreenRects() const { return m_uiNumRects; }
    ui32x GetScreenRectCapacity() const { return m_uiMaxRects; }
    const ScreenRect &GetScreenRect(ui32x _uiIndex) const { return m_pkScreenRects[_uiIndex]; }
    ScreenRect &GetScreenRect(ui32x _uiIndex) { return m_pkScreenRects[_uiIndex]; }

    void Draw(NiRenderer *_pkRenderer);

    NiTexturingProperty *GetTexturingProperty() const { return m_spTexProp; }
    ui16x GetChangeFlags() const { return m_usChangeFlags; }
    void SetChangeFlags(ui16x _usFlags) { m_usChangeFlags = _usFlags; }
    void *GetRendererData() const { return m_pvRendererData; }
    void SetRendererData(void *_pvData) { m_pvRendererData = _pvData; }

    static NiObject *CreateObject() { return new NiScreenTexture; }

protected:
    ScreenRect *m_pkScreenRects;
    ui32x m_uiMaxRects;
    ui32x m_uiNumRects;
    NiPointer<NiTexturingProperty> m_spTexProp;
    ui16x m_usChangeFlags;
    void *m_pvRendererData;
};

typedef NiPointer<NiScreenTexture> NiScreenTexturePtr;

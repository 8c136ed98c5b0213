// NiScreenPolygon: one polygon of pre-transformed screen vertices, with optional texture
// coordinates and colours and its own property state, drawn by the renderer after a camera's
// scene.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiProperty.h"

class NiRenderer;

class NiScreenPolygon : public NiObject
{
    NiDeclareRTTI;

public:
    // Change flag: the vertices must be rebuilt.
    static constexpr ui16x VERTEX_CHANGED = 0x0001;

    NiScreenPolygon();
    // Copies the arrays; texture coordinates and colours may be null.
    NiScreenPolygon(ui16x _usVertices, const NiPoint3 *_pkVertex, const NiPoint2 *_pkTexture, const NiColorA *_pkColor);
    ~NiScreenPolygon() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    void Draw(NiRenderer *_pkRenderer);

    ui16x GetVertexCount() const { return m_usVertices; }
    const NiPoint3 *GetVertices() const { return m_pkVertex; }
    const NiPoint2 *GetTextures() const { return m_pkTexture; }
    const NiColorA *GetColors() const { return m_pkColor; }
    NiPropertyState *GetPropertyState() const { return m_spPropertyState; }
    void AttachProperty(NiProperty *_pkProperty) { m_spPropertyState->SetProperty(_pkProperty); }
    ui16x GetChangeFlags() const { return m_usChangeFlags; }
    void SetChangeFlags(ui16x _usFlags) { m_usChangeFlags = _usFlags; }
    void *GetRendererData() const { return m_pvRendererData; }
    void SetRendererData(void *_pvData) { m_pvRendererData = _pvData; }

    static NiObject *CreateObject() { return new NiScreenPolygon; }

private:
    void Replace(ui16x _usVertices, const NiPoint3 *_pkVertex, const NiPoint2 *_pkTexture, const NiColorA *_pkColor);

    NiPropertyStatePtr m_spPropertyState;
    ui16x m_usVertices;
    NiPoint3 *m_pkVertex;
    NiPoint2 *m_pkTexture;
    NiColorA *m_pkColor;
    ui16x m_usChangeFlags;
    void *m_pvRendererData;
};

typedef NiPointer<NiScreenPolygon> NiScreenPolygonPtr;

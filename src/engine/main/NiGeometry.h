// NiGeometry: the drawable leaf of the scene graph, pointing to shared geometry data, an
// optional skin instance and an optional shader; NiTriBasedGeom and NiTriShape, the indexed
// triangle list. Culling hands each visible geometry to the renderer's sorter or draws it at once.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiShader.h"

class NiSkinInstance;

class NiGeometry : public NiAVObject
{
    NiDeclareRTTI;

public:
    ~NiGeometry() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    void PostLinkObject(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    void ApplyTransform(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, bool _bOnLeft) override;
    void SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid) override;
    void PropagateProperties(NiPropertyState *_pkState) override;
    void PropagateEffects(NiDynamicEffectState *_pkState) override;
    void ComputeWorldBound() override;
    void AddToVisibleSet(NiCamera *_pkCuller) override;
    void ReleaseRendererData(NiRenderer *_pkRenderer) override;

    // Hands the states and the plane mask to the renderer, runs the controllers' pre-draw
    // hooks, then draws with the operation of the geometry's kind.
    virtual void DrawImmediate(NiRenderer *_pkRenderer);
    // A null argument is ignored.
    virtual void SetModelData(NiGeometryData *_pkModelData);
    virtual void ComputeNormals();
    // Volatile when a controller animates the vertices or the skin needs software skinning.
    virtual void ComputeConsistency(bool _bAssumeHardwareSkinning);

    NiGeometryData *GetModelData() const { return m_spModelData; }
    NiSkinInstance *GetSkinInstance() const;
    void SetSkinInstance(NiSkinInstance *_pkSkinInstance);
    NiShader *GetShader() const { return m_spShader; }
    void SetShader(NiShader *_pkShader) { m_spShader = _pkShader; }
    NiPropertyState *GetPropertyState() const { return m_spPropertyState; }
    void SetPropertyState(NiPropertyState *_pkState) { m_spPropertyState = _pkState; }
    NiDynamicEffectState *GetEffectState() const { return m_spEffectState; }
    void SetEffectState(NiDynamicEffectState *_pkState) { m_spEffectState = _pkState; }
    ui32x GetActivePlaneMask() const { return m_uiActivePlanes; }

protected:
    NiGeometry();
    explicit NiGeometry(NiGeometryData *_pkModelData);
    void CopyMembers(NiGeometry *_pkClone, NiCloningProcess &_rkCloning);
    // Lines and particles take the lights but no texture effects: a state with texture
    // effects is replaced by a private one holding only its lights.
    void PropagateLightsOnly(NiDynamicEffectState *_pkState);
    // The renderer's draw for this kind of geometry.
    virtual void RenderWith(NiRenderer *_pkRenderer) = 0;

    NiPropertyStatePtr m_spPropertyState;
    NiDynamicEffectStatePtr m_spEffectState;
    NiGeometryDataPtr m_spModelData;
    NiPointer<NiSkinInstance> m_spSkinInstance;
    ui32x m_uiActivePlanes;
    NiShaderPtr m_spShader;
};

typedef NiPointer<NiGeometry> NiGeometryPtr;

class NiTriBasedGeom : public NiGeometry
{
    NiDeclareRTTI;

public:
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // Pointers to the three positions of a triangle.
    virtual void GetTriangle(ui16x _usTriangle, NiPoint3 *&_rpkP0, NiPoint3 *&_rpkP1, NiPoint3 *&_rpkP2) = 0;

protected:
    NiTriBasedGeom() = default;
    explicit NiTriBasedGeom(NiTriBasedGeomData *_pkModelData) : NiGeometry(_pkModelData) {}
};

class NiTriShape : public NiTriBasedGeom
{
    NiDeclareRTTI;

public:
    NiTriShape() = default;
    explicit NiTriShape(NiTriShapeData *_pkModelData) : NiTriBasedGeom(_pkModelData) {}
    // Makes the data object from the arrays, which it takes over.
    NiTriShape(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
               ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles, ui16x *_pusTriList);

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetTriangle(ui16x _usTriangle, NiPoint3 *&_rpkP0, NiPoint3 *&_rpkP1, NiPoint3 *&_rpkP2) override;
    static NiObject *CreateObject() { return new NiTriShape; }

protected:
    void RenderWith(NiRenderer *_pkRenderer) override;
};

typedef NiPointer<NiTriShape> NiTriShapePtr;

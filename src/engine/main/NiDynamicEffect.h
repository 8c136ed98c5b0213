// Dynamic effects: scene objects that change how the subtrees they are attached to are drawn
// (lights and projected textures), and NiDynamicEffectState, the set of effects that reach
// one part of the scene, which the renderer reads.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiTexture.h"

class NiNode;

// The elements are plain NiNode pointers rather than NiPointer, so the list type itself takes no
// reference on a node.
typedef NiTPointerList<NiNode *> NiNodeList;

// Still abstract: GetEffectType is pure, so each concrete effect has to report its own type. The
// effect carries its node lists itself, one for nodes it reaches and one for nodes left out, and
// these stay separate from the per-subtree NiDynamicEffectState.
class NiDynamicEffect : public NiAVObject
{
    NiDeclareRTTI;

public:
    // The order matters. The light types take 0 to 3 and TEXTURE_EFFECT follows at 4, and
    // NiDynamicEffectState describes its light list by that range, so a new type must not be
    // slipped in among the lights carelessly.
    enum EffectType
    {
        AMBIENT_LIGHT = 0,
        DIR_LIGHT = 1,
        POINT_LIGHT = 2,
        SPOT_LIGHT = 3,
        TEXTURE_EFFECT = 4,
    };

    NiDynamicEffect();
    ~NiDynamicEffect() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    virtual EffectType GetEffectType() const = 0;

    void AddAffectedNode(NiNode *_pkNode);
    void RemoveAffectedNode(NiNode *_pkNode);
    const NiNodeList &GetAffectedNodeList() const { return m_kAffectedNodes; }
    // The unaffected nodes are not owned: whoever names one keeps it alive as long as the effect.
    void AddUnaffectedNode(NiNode *_pkNode);
    void RemoveUnaffectedNode(NiNode *_pkNode);
    bool ExcludesNode(const NiNode *_pkNode) const;
    const NiNodeList &GetUnaffectedNodeList() const { return m_kExcludedNodes; }
    // Called by the node when it attaches or detaches the effect itself.
    void AddAffectedNodeEntry(NiNode *_pkNode);
    void RemoveAffectedNodeEntry(NiNode *_pkNode);

    bool GetSwitch() const { return m_bEffectOn; }
    // Only stores the flag. It leaves m_uiRevision alone, so a caller that wants the change
    // noticed through the revision has to call IncRevisionID as well.
    void SetSwitch(bool _bOn) { m_bEffectOn = _bOn; }
    i32x GetIndex() const { return m_iIndex; }
    ui32x GetRevisionID() const { return m_uiRevision; }
    // The counter is unsigned and wraps to 0 after its largest value, so compare a remembered
    // revision for being different, not for being smaller.
    void IncRevisionID() { m_uiRevision++; }

protected:
    // Not virtual. NiLight and NiPointLight redeclare it with their own clone type, which hides
    // this one, so a CreateClone gets the version of its own static class.
    void CopyMembers(NiDynamicEffect *_pkClone, NiCloningProcess &_rkCloning);

    bool m_bEffectOn;
    // The sort key of the lists in NiDynamicEffectState. There is a getter but no public setter,
    // because changing it while the effect sits in such a list would break the list's order.
    i32x m_iIndex;
    ui32x m_uiPushCount;
    ui32x m_uiRevision;
    NiNodeList m_kAffectedNodes;
    NiNodeList m_kExcludedNodes;
};

typedef NiPointer<NiDynamicEffect> NiDynamicEffectPtr;

// Holds what the light classes share and leaves GetEffectType pure, so it cannot be created on its
// own.
class NiLight : public NiDynamicEffect
{
    NiDeclareRTTI;

public:
    NiLight();
    ~NiLight() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // The dimmer is kept apart from the three colours. The colour getters return the colours as
    // they were set, without the dimmer applied, so a reader has to combine the two itself.
    f32x GetDimmer() const { return m_fDimmer; }
    void SetDimmer(f32x _f) { m_fDimmer = _f; }
    const NiColor &GetAmbientColor() const { return m_kAmb; }
    void SetAmbientColor(const NiColor &_k) { m_kAmb = _k; }
    const NiColor &GetDiffuseColor() const { return m_kDiff; }
    void SetDiffuseColor(const NiColor &_k) { m_kDiff = _k; }
    const NiColor &GetSpecularColor() const { return m_kSpec; }
    void SetSpecularColor(const NiColor &_k) { m_kSpec = _k; }
    void *GetRendererData() const { return m_pvRendererData; }
    // Just swaps the pointer. The previous value is not freed here, and being a void pointer it
    // could not be deleted through this class, so its owner must dispose of it.
    void SetRendererData(void *_pv) { m_pvRendererData = _pv; }

protected:
    void CopyMembers(NiLight *_pkClone, NiCloningProcess &_rkCloning);

    f32x m_fDimmer;
    NiColor m_kAmb;
    NiColor m_kDiff;
    NiColor m_kSpec;
    void *m_pvRendererData;
};

// Adds no fields to NiLight, so it declares no loading, saving or comparison of its own and
// inherits those of NiLight.
class NiAmbientLight : public NiLight
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    EffectType GetEffectType() const override { return AMBIENT_LIGHT; }
    static NiObject *CreateObject() { return new NiAmbientLight; }
};

// Its one extra field is the world direction, which is derived data. That is why loading, saving
// and IsEqual are not overridden here, while ComputeWorldTransform is.
class NiDirectionalLight : public NiLight
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ComputeWorldTransform() override;
    EffectType GetEffectType() const override { return DIR_LIGHT; }
    const NiPoint3 &GetWorldDirection() const { return m_kWorldDir; }
    static NiObject *CreateObject() { return new NiDirectionalLight; }

private:
    // There is no setter. Until it is recomputed, GetWorldDirection returns this unit vector along
    // x.
    NiPoint3 m_kWorldDir = NiPoint3(1.0f, 0.0f, 0.0f);
};

class NiPointLight : public NiLight
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ComputeWorldTransform() override;
    EffectType GetEffectType() const override { return POINT_LIGHT; }

    f32x GetConstantAttenuation() const { return m_fAtten0; }
    f32x GetLinearAttenuation() const { return m_fAtten1; }
    f32x GetQuadraticAttenuation() const { return m_fAtten2; }
    void SetConstantAttenuation(f32x _f) { m_fAtten0 = _f; }
    void SetLinearAttenuation(f32x _f) { m_fAtten1 = _f; }
    void SetQuadraticAttenuation(f32x _f) { m_fAtten2 = _f; }
    static NiObject *CreateObject() { return new NiPointLight; }

protected:
    void CopyMembers(NiPointLight *_pkClone, NiCloningProcess &_rkCloning);

    // Coefficients of the usual falloff 1 / (c + l * d + q * d * d). The defaults 0, 1, 0 reduce
    // it to 1 / d, which is 0.25 at a distance of 4.
    f32x m_fAtten0 = 0.0f;
    f32x m_fAtten1 = 1.0f;
    f32x m_fAtten2 = 0.0f;
};

// Inherits the attenuation and CopyMembers of NiPointLight. Since a spot light is also a point
// light by type, a kind-of test for NiPointLight accepts both; GetEffectType tells them apart.
class NiSpotLight : public NiPointLight
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ComputeWorldTransform() override;
    EffectType GetEffectType() const override { return SPOT_LIGHT; }

    const NiPoint3 &GetWorldDirection() const { return m_kWorldDir; }
    f32x GetSpotAngle() const { return m_fSpotAngle; }
    void SetSpotAngle(f32x _f) { m_fSpotAngle = _f; }
    f32x GetSpotExponent() const { return m_fSpotExponent; }
    void SetSpotExponent(f32x _f) { m_fSpotExponent = _f; }
    static NiObject *CreateObject() { return new NiSpotLight; }

private:
    NiPoint3 m_kWorldDir = NiPoint3(1.0f, 0.0f, 0.0f);
    // A new spot light has an angle of 0 until SetSpotAngle or a load gives it another.
    f32x m_fSpotAngle = 0.0f;
    f32x m_fSpotExponent = 1.0f;
};

class NiTextureEffect : public NiDynamicEffect
{
    NiDeclareRTTI;

public:
    // The type decides where NiDynamicEffectState keeps the effect: projected lights and shadows
    // go to lists and can be many, while there is a single place each for the environment map and
    // the fog map.
    enum TextureType
    {
        PROJECTED_LIGHT = 0,
        PROJECTED_SHADOW = 1,
        ENVIRONMENT_MAP = 2,
        FOG_MAP = 3,
    };
    enum CoordGenType
    {
        WORLD_PARALLEL = 0,
        WORLD_PERSPECTIVE = 1,
        SPHERE_MAP = 2,
        SPECULAR_CUBE_MAP = 3,
        DIFFUSE_CUBE_MAP = 4,
    };

    NiTextureEffect();
    ~NiTextureEffect() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ComputeWorldTransform() override;
    EffectType GetEffectType() const override { return TEXTURE_EFFECT; }

    // The model-space setters below only store their values, so the world-space matrix and
    // translation keep their old contents until they are computed again.
    void RecomputeProjection();

    NiTexture *GetEffectTexture() const { return m_spProjectedTexture; }
    // The member is a counted pointer, so the effect keeps its texture alive, and assigning
    // another one or null drops the reference to the former.
    void SetEffectTexture(NiTexture *_pkTexture) { m_spProjectedTexture = _pkTexture; }
    // The mode is held as a plain i32x, hence the cast back to the enum on reading. The coordinate
    // mode is handled the same way.
    TextureType GetTextureType() const { return TextureType(m_eTextureMode); }
    void SetTextureType(TextureType _e) { m_eTextureMode = _e; }
    CoordGenType GetTextureCoordGen() const { return CoordGenType(m_eCoordMode); }
    void SetTextureCoordGen(CoordGenType _e) { m_eCoordMode = _e; }
    const NiMatrix3 &GetModelProjectionMatrix() const { return m_kModelProjMat; }
    void SetModelProjectionMatrix(const NiMatrix3 &_k) { m_kModelProjMat = _k; }
    const NiPoint3 &GetModelProjectionTranslation() const { return m_kModelProjTrans; }
    void SetModelProjectionTranslation(const NiPoint3 &_k) { m_kModelProjTrans = _k; }
    const NiMatrix3 &GetWorldProjectionMatrix() const { return m_kProjMatWorld; }
    const NiPoint3 &GetWorldProjectionTranslation() const { return m_kProjTransWorld; }
    i32x GetTextureFilter() const { return m_eFilter; }
    void SetTextureFilter(i32x _e) { m_eFilter = _e; }
    i32x GetTextureClamp() const { return m_eClamp; }
    void SetTextureClamp(i32x _e) { m_eClamp = _e; }
    bool GetClippingPlaneEnable() const { return m_bPlaneEnable; }
    // The flag and the plane are independent: setting a model clipping plane does not turn
    // clipping on, and turning it off keeps the plane.
    void SetClippingPlaneEnable(bool _b) { m_bPlaneEnable = _b; }
    const NiPlane &GetModelClippingPlane() const { return m_kModelPlane; }
    void SetModelClippingPlane(const NiPlane &_k) { m_kModelPlane = _k; }
    const NiPlane &GetWorldClippingPlane() const { return m_kWorldPlane; }
    i16x GetL() const { return m_sL; }
    void SetL(i16x _s) { m_sL = _s; }
    i16x GetK() const { return m_sK; }
    void SetK(i16x _s) { m_sK = _s; }
    static NiObject *CreateObject() { return new NiTextureEffect; }

private:
    NiMatrix3 m_kModelProjMat;
    NiPoint3 m_kModelProjTrans;
    NiMatrix3 m_kProjMatWorld;
    NiPoint3 m_kProjTransWorld;
    NiPointer<NiTexture> m_spProjectedTexture;
    i32x m_eFilter;
    i32x m_eClamp;
    i32x m_eTextureMode;
    i32x m_eCoordMode;
    bool m_bPlaneEnable;
    NiPlane m_kModelPlane;
    NiPlane m_kWorldPlane;
    i16x m_sL;
    i16x m_sK;
};

typedef NiPointer<NiTextureEffect> NiTextureEffectPtr;

// The effects that reach a subtree: lights (types 0-3) and projected lights and shadows,
// each list kept sorted by the effect's index without duplicates, plus one environment map
// and one fog map. Entries are not counted references.
class NiDynamicEffectState : public NiRefObject
{
public:
    NiDynamicEffectState() = default;
    ~NiDynamicEffectState() override = default;
    // Copying by constructor or assignment is ruled out, so a second state can only come from
    // Copy.
    NiDynamicEffectState(const NiDynamicEffectState &) = delete;
    NiDynamicEffectState &operator=(const NiDynamicEffectState &) = delete;

    void AddEffect(NiDynamicEffect *_pkEffect);
    void RemoveEffect(NiDynamicEffect *_pkEffect);
    // The result is a raw pointer to a reference-counted object; hold it in a
    // NiDynamicEffectStatePtr so that its lifetime is managed.
    NiDynamicEffectState *Copy() const;

    bool HasTextureEffects() const { return m_bMultiTexture; }
    // The entries have the base type, so a reader has to check GetEffectType before casting one to
    // a particular light class.
    const NiTPointerList<NiDynamicEffect *> &GetLightList() const { return m_kLights; }
    const NiTPointerList<NiDynamicEffect *> &GetProjLightList() const { return m_kProjLights; }
    const NiTPointerList<NiDynamicEffect *> &GetProjShadowList() const { return m_kProjShadows; }
    // Null when the state has no environment map, which is how a new state starts; the fog map
    // works the same way.
    NiTextureEffect *GetEnvironmentMap() const { return m_pkEnvMap; }
    NiTextureEffect *GetFogMap() const { return m_pkFogMap; }

private:
    static void InsertSorted(NiTPointerList<NiDynamicEffect *> &_rkList, NiDynamicEffect *_pkEffect);
    static void RemoveByIndex(NiTPointerList<NiDynamicEffect *> &_rkList, NiDynamicEffect *_pkEffect);
    static void CopyList(const NiTPointerList<NiDynamicEffect *> &_rkFrom, NiTPointerList<NiDynamicEffect *> &_rkTo);

    bool m_bMultiTexture = false;
    NiTPointerList<NiDynamicEffect *> m_kLights;
    NiTPointerList<NiDynamicEffect *> m_kProjLights;
    NiTPointerList<NiDynamicEffect *> m_kProjShadows;
    NiTextureEffect *m_pkEnvMap = nullptr;
    NiTextureEffect *m_pkFogMap = nullptr;
};

typedef NiPointer<NiDynamicEffectState> NiDynamicEffectStatePtr;

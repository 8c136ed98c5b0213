// Small controllers that animate one property of their target: visibility, one part of a
// texture map's transform, and a roll about the local z axis.
#pragma once
#include "engine/animation/NiFloatController.h"
#include "engine/animation/NiInterpController.h"
#include "engine/main/NiTexturingProperty.h"

class NiVisController : public NiBoolInterpController
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;
    // Visible: the app-culled flag is clear.
    void GetTargetBoolValue(bool &_rbValue) override;

    static NiObject *CreateObject() { return new NiVisController; }
};

class NiTextureTransformController : public NiFloatInterpController
{
    NiDeclareRTTI;

public:
    enum TransformMember : ui32x
    {
        TT_TRANSLATE_U = 0,
        TT_TRANSLATE_V = 1,
        TT_ROTATE = 2,
        TT_SCALE_U = 3,
        TT_SCALE_V = 4,
    };

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;
    // The affected part's value; 0 for a map without a transform; unchanged without a map.
    void GetTargetFloatValue(f32x &_rfValue) override;
    // "<shader>-<map>-TT_..." made on the first request; none for an unknown member.
    const char *GetCtlrID() override;

    bool GetShaderMap() const { return m_bShaderMap; }
    void SetShaderMap(bool _bShaderMap) { m_bShaderMap = _bShaderMap; }
    ui32x GetMapIndex() const { return m_uiMapIndex; }
    void SetMapIndex(ui32x _uiIndex) { m_uiMapIndex = _uiIndex; }
    TransformMember GetAffectedMember() const { return m_eMember; }
    void SetAffectedMember(TransformMember _eMember) { m_eMember = _eMember; }

    static NiObject *CreateObject() { return new NiTextureTransformController; }

private:
    // The map is looked up on every use rather than kept: the property may replace its
    // maps, and a kept pointer would outlive them.
    NiTexturingProperty::Map *FindMap() const;

    bool m_bShaderMap = false;
    ui32x m_uiMapIndex = 0;
    TransformMember m_eMember = TT_TRANSLATE_U;
    char m_acCtlrID[51] = {};
};

class NiRollController : public NiFloatController
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // Turns the target by the sampled angle on every update that is not skipped.
    void Update(f32x _fTime) override;
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;
    bool AffectsTransform() const override { return true; }

    static NiObject *CreateObject() { return new NiRollController; }

private:
    ui32x m_uiLastIdx = 0;
};

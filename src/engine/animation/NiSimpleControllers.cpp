// Visibility, texture-transform and roll controllers: what each reads and writes of its
// target, and their stream forms old and new.
#include "engine/animation/NiSimpleControllers.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstdio>

// Each controller here turns a sampled value into one change on its target. The visibility and
// texture controllers take the value from an interpolator: Update stops unless BeginUpdate and
// then SampleValue succeed, and only then writes to the target. The roll controller has no
// interpolator and samples its float keys directly. Targets are checked for their class before
// each cast, so a controller without a fitting target does nothing. Old streams carry one more
// link, read in LoadBinary and used in LinkObject under the same condition, so both passes go
// through the links in step.
NiImplementRTTI(NiVisController, NiBoolInterpController);
NiImplementRTTI(NiTextureTransformController, NiFloatInterpController);
NiImplementRTTI(NiRollController, NiFloatController);

// ---------------------------------------------------------------------------------------
// NiVisController

NiObject *NiVisController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiVisController *pkClone = new NiVisController;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

// The old key data link comes after everything the base class reads, so the base must load first.
// The ID is only read here; LinkObject asks for the object behind it once the stream links its
// objects.
void NiVisController::LoadBinary(NiStream &_rkStream)
{
    NiBoolInterpController::LoadBinary(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiVisController::LinkObject(NiStream &_rkStream)
{
    NiBoolInterpController::LinkObject(_rkStream);
    // This must be the same test as in LoadBinary. If one pass took the link and the other did
    // not, the links that follow would be matched to the wrong objects.
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiBoolData, NiBoolInterpolator>(_rkStream);
}

void NiVisController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiBoolInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiVisController::ms_RTTI.GetName()));
}

bool NiVisController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    return NiIsKindOf<NiAVObject>(_pkTarget);
}

// Inverse of what Update writes: a set app-culled flag reads as false. Without a scene object as
// target the caller's value stays as it was.
void NiVisController::GetTargetBoolValue(bool &_rbValue)
{
    if (NiIsKindOf<NiAVObject>(m_pTarget))
        _rbValue = !static_cast<NiAVObject *>(m_pTarget)->GetAppCulled();
}

void NiVisController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    // The starting value never reaches the target, because a failed sample returns before the
    // write.
    bool bVisible = false;
    if (!SampleValue(bVisible) || !NiIsKindOf<NiAVObject>(m_pTarget))
        return;
    // The flag means hidden while the sample means visible, hence the negation: a sample of true
    // clears the flag, false sets it.
    static_cast<NiAVObject *>(m_pTarget)->SetAppCulled(!bVisible);
}

// ---------------------------------------------------------------------------------------
// NiTextureTransformController

NiObject *NiTextureTransformController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTextureTransformController *pkClone = new NiTextureTransformController;
    CopyMembers(pkClone, _rkCloning);
    // CopyMembers is given the part shared with the base; the three fields that select the map and
    // its part are copied here. The ID text is left empty in the clone, which makes its own on
    // request.
    pkClone->m_bShaderMap = m_bShaderMap;
    pkClone->m_uiMapIndex = m_uiMapIndex;
    pkClone->m_eMember = m_eMember;
    return pkClone;
}

void NiTextureTransformController::LoadBinary(NiStream &_rkStream)
{
    NiFloatInterpController::LoadBinary(_rkStream);
    ui8x ucShaderMap = 0;
    ui32x uiMember = 0;
    _rkStream.ReadUInt8(ucShaderMap);
    _rkStream.ReadUInt32(m_uiMapIndex);
    // The member is read as a plain number and cast without a range check. A value above
    // TT_SCALE_V is kept and saved again unchanged; GetCtlrID and Update test for it before they
    // use it.
    _rkStream.ReadUInt32(uiMember);
    m_bShaderMap = ucShaderMap != 0;
    m_eMember = TransformMember(uiMember);
    // The ID is built from the three fields just read, so a text made before loading must be
    // dropped for GetCtlrID to build a new one.
    m_acCtlrID[0] = '\0';
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiTextureTransformController::LinkObject(NiStream &_rkStream)
{
    NiFloatInterpController::LinkObject(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiFloatData, NiFloatInterpolator>(_rkStream);
}

// Writes the fields in the order LoadBinary reads them: one byte, then two 32-bit numbers. The old
// key data link is not written.
void NiTextureTransformController::SaveBinary(NiStream &_rkStream)
{
    NiFloatInterpController::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bShaderMap ? 1 : 0);
    _rkStream.WriteUInt32(m_uiMapIndex);
    _rkStream.WriteUInt32(ui32x(m_eMember));
}

bool NiTextureTransformController::IsEqual(NiObject *_pkObject)
{
    if (!NiFloatInterpController::IsEqual(_pkObject))
        return false;
    // The cast relies on the base comparison above having turned away objects of another class.
    NiTextureTransformController *pkOther = static_cast<NiTextureTransformController *>(_pkObject);
    return m_bShaderMap == pkOther->m_bShaderMap && m_uiMapIndex == pkOther->m_uiMapIndex &&
           m_eMember == pkOther->m_eMember;
}

void NiTextureTransformController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiFloatInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTextureTransformController::ms_RTTI.GetName()));
}

bool NiTextureTransformController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    return NiIsKindOf<NiTexturingProperty>(_pkTarget);
}

// Picks the shader map list or the ordinary map list by m_bShaderMap and checks the index against
// that list's size. With 3 shader maps, index 2 is looked up and index 3 gives null. Null can also
// come from an empty slot, so callers test the result.
NiTexturingProperty::Map *NiTextureTransformController::FindMap() const
{
    if (!NiIsKindOf<NiTexturingProperty>(m_pTarget))
        return nullptr;
    NiTexturingProperty *pkProperty = static_cast<NiTexturingProperty *>(m_pTarget);
    if (m_bShaderMap)
        return m_uiMapIndex < pkProperty->GetShaderMapCount() ? pkProperty->FindShaderMap(m_uiMapIndex) : nullptr;
    return m_uiMapIndex < pkProperty->GetMaps().GetSize() ? pkProperty->GetMaps().GetAt(m_uiMapIndex) : nullptr;
}

const char *NiTextureTransformController::GetCtlrID()
{
    // Indexed by TransformMember, so the order must match the enum. The range test below must stay
    // ahead of the lookup.
    static const char *const s_apcMembers[] = {"TT_TRANSLATE_U", "TT_TRANSLATE_V", "TT_ROTATE", "TT_SCALE_U",
                                               "TT_SCALE_V"};
    if (ui32x(m_eMember) > TT_SCALE_V)
        return nullptr;
    // Map 2 of the ordinary maps with TT_ROTATE gives "0-2-TT_ROTATE". An empty first character
    // marks the text as not made yet. The longest possible result is 28 characters, well within
    // the buffer.
    if (m_acCtlrID[0] == '\0')
        std::snprintf(m_acCtlrID, sizeof(m_acCtlrID), "%d-%d-%s", m_bShaderMap ? 1 : 0, int(m_uiMapIndex),
                      s_apcMembers[m_eMember]);
    return m_acCtlrID;
}

void NiTextureTransformController::GetTargetFloatValue(f32x &_rfValue)
{
    NiTexturingProperty::Map *pkMap = FindMap();
    if (!pkMap)
        return;
    NiTextureTransform *pkTransform = pkMap->GetTextureTransform();
    if (!pkTransform)
    {
        _rfValue = 0.0f;
        return;
    }
    switch (m_eMember)
    {
    case TT_TRANSLATE_U:
        _rfValue = pkTransform->GetTranslate().x;
        break;
    case TT_TRANSLATE_V:
        _rfValue = pkTransform->GetTranslate().y;
        break;
    case TT_ROTATE:
        _rfValue = pkTransform->GetRotate();
        break;
    case TT_SCALE_U:
        _rfValue = pkTransform->GetScale().x;
        break;
    case TT_SCALE_V:
        _rfValue = pkTransform->GetScale().y;
        break;
    }
}

// Writes one part of the map's transform and leaves the others alone. The map is looked up only
// after a value has been sampled, so a skipped update costs no lookup and creates no transform.
void NiTextureTransformController::Update(f32x _fTime)
{
    // An unknown member names nothing to write.
    if (ui32x(m_eMember) > TT_SCALE_V)
        return;
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    f32x fValue = 0.0f;
    if (!SampleValue(fValue))
        return;
    NiTexturingProperty::Map *pkMap = FindMap();
    if (!pkMap)
        return;
    NiTextureTransform *pkTransform = pkMap->GetTextureTransform();
    if (!pkTransform)
    {
        // A map without a transform gets a default one the first time there is a value to write.
        // It is then fetched back from the map, which holds it from here on.
        pkMap->SetTextureTransform(new NiTextureTransform);
        pkTransform = pkMap->GetTextureTransform();
    }
    // The setters take both coordinates at once, so the current pair is read first and the
    // untouched one passed back. With a translation of (0.2, 0.5) and a U value of 0.3,
    // SetTranslate gets (0.3, 0.5). A value equal to the current one is not written.
    NiPoint2 kTranslate = pkTransform->GetTranslate();
    NiPoint2 kScale = pkTransform->GetScale();
    switch (m_eMember)
    {
    case TT_TRANSLATE_U:
        if (kTranslate.x != fValue)
            pkTransform->SetTranslate(NiPoint2(fValue, kTranslate.y));
        break;
    case TT_TRANSLATE_V:
        if (kTranslate.y != fValue)
            pkTransform->SetTranslate(NiPoint2(kTranslate.x, fValue));
        break;
    case TT_ROTATE:
        if (pkTransform->GetRotate() != fValue)
            pkTransform->SetRotate(fValue);
        break;
    case TT_SCALE_U:
        if (kScale.x != fValue)
            pkTransform->SetScale(NiPoint2(fValue, kScale.y));
        break;
    case TT_SCALE_V:
        if (kScale.y != fValue)
            pkTransform->SetScale(NiPoint2(kScale.x, fValue));
        break;
    }
}

// ---------------------------------------------------------------------------------------
// NiRollController

NiObject *NiRollController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiRollController *pkClone = new NiRollController;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiRollController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiFloatController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiRollController::ms_RTTI.GetName()));
}

// Update needs a scene object, since it reads and sets the target's rotation.
bool NiRollController::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return NiIsKindOf<NiAVObject>(_pkTarget);
}

void NiRollController::Update(f32x _fTime)
{
    // The target test comes first, so SkipUpdate is not called at all without a usable target. It
    // must run before m_fControllerTime is read below.
    if (!NiIsKindOf<NiAVObject>(m_pTarget) || SkipUpdate(_fTime))
        return;
    ui32x uiCount = 0;
    NiAnimationKey::KeyType eType = NiAnimationKey::NOINTERP;
    ui8x ucSize = 0;
    NiAnimationKey *pkKeys = GetFloatKeys(uiCount, eType, ucSize);
    // m_uiLastIdx is kept between updates and handed to the key search each time; a new or cloned
    // controller starts at 0.
    f32x fAngle = SampleFloatKeys(m_fControllerTime, pkKeys, eType, uiCount, m_uiLastIdx, ucSize);
    NiMatrix3 kRoll;
    kRoll.MakeZRotation(-fAngle);
    NiAVObject *pkTarget = static_cast<NiAVObject *>(m_pTarget);
    // Multiplying on the right applies the roll in the target's own axes, before its present
    // rotation. The product builds on the current rotation, not on a stored rest pose: two updates
    // that each sample 0.5 turn the target by 1.0 in all if nothing else sets its rotation in
    // between.
    pkTarget->SetRotate(pkTarget->GetRotate() * kRoll);
}

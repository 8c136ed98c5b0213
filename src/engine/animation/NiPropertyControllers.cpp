// Material, light, flip and extra-data controllers: what each writes, their poses and
// blends, and their stream forms, including the files that kept keys in the controller.
#include "engine/animation/NiPropertyControllers.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexturingProperty.h"
#include <algorithm>
#include <cstdio>

// Drives a material colour, a light colour, a texture choice or a piece of extra data from an
// interpolator. In each Update the base class's BeginUpdate decides whether there is work,
// SampleValue fetches the value, and the target or extra data is checked for its type before it is
// written. Loading takes two passes: LoadBinary reads plain fields and link IDs, then LinkObject
// resolves the links in the same order, so the two must test the same conditions. For files with
// an old key data link, the keys become an ordinary interpolator, and updating needs no separate
// path for them. The pose and blend methods supply interpolators of the matching value type.
NiImplementRTTI(NiMaterialColorController, NiPoint3InterpController);
NiImplementRTTI(NiLightColorController, NiPoint3InterpController);
NiImplementRTTI(NiFlipController, NiFloatInterpController);
NiImplementRTTI(NiFloatExtraDataController, NiExtraDataController);
NiImplementRTTI(NiFloatsExtraDataController, NiExtraDataController);
NiImplementRTTI(NiColorExtraDataController, NiExtraDataController);

namespace
{
// From this file version on, the material selector and the light flags are fields of their own;
// before it they sat in the upper bits of the streamed controller flags.
constexpr ui32x VERSION_OWN_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
// Affected map numbers from here up address shader maps, counted from zero: 1026 means shader map
// 2.
constexpr ui32x FIRST_SHADER_MAP = 1024;

// Limits each channel to 0..1, since interpolated keys can run past the range of a colour: (1.2,
// 0.5, -0.1) becomes (1, 0.5, 0).
NiColor fn_kClamped(const NiPoint3 &_rkValue)
{
    return NiColor(std::clamp(_rkValue.x, 0.0f, 1.0f), std::clamp(_rkValue.y, 0.0f, 1.0f),
                   std::clamp(_rkValue.z, 0.0f, 1.0f));
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiMaterialColorController

NiObject *NiMaterialColorController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiMaterialColorController *pkClone = new NiMaterialColorController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usSelector = m_usSelector;
    return pkClone;
}

// Reading order is the file format: base fields, then the selector when the file has one, then the
// old key link.
void NiMaterialColorController::LoadBinary(NiStream &_rkStream)
{
    NiPoint3InterpController::LoadBinary(_rkStream);
    // Older files pack the selector above the five lowest flag bits. Streamed flags of 0x004C
    // shifted right by 5 give 2, the field GetCtlrID calls "SPEC".
    if (_rkStream.GetFileVersion() >= VERSION_OWN_FLAGS)
        _rkStream.ReadUInt16(m_usSelector);
    else
        m_usSelector = ui16x((GetStreamedFlags() >> 5) & 0xFF);
    // Only the ID is taken here, because the object it names can be fetched only in the link pass.
    // LinkObject repeats this test, so that each ID read is also used up.
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiMaterialColorController::LinkObject(NiStream &_rkStream)
{
    // The base links come first because their IDs were read first; swapping the calls would pair
    // IDs with the wrong objects.
    NiPoint3InterpController::LinkObject(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiPosData, NiPoint3Interpolator>(_rkStream);
}

// Writes the selector in its own field, whatever form it was loaded from, and writes no key link:
// keys from an old file are saved through the interpolator.
void NiMaterialColorController::SaveBinary(NiStream &_rkStream)
{
    NiPoint3InterpController::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usSelector);
}

bool NiMaterialColorController::IsEqual(NiObject *_pkObject)
{
    // Only the low three bits choose a colour, so selectors 1 and 9 compare equal. The cast is
    // reached only after the base comparison has succeeded.
    return NiPoint3InterpController::IsEqual(_pkObject) &&
           (m_usSelector & 7) == (static_cast<NiMaterialColorController *>(_pkObject)->m_usSelector & 7);
}

void NiMaterialColorController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPoint3InterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiMaterialColorController::ms_RTTI.GetName()));
}

// The name tells apart several controllers of this class on one material by the colour they drive.
const char *NiMaterialColorController::GetCtlrID()
{
    static const char *const s_apcFields[] = {"AMB", "DIFF", "SPEC", "SELF_ILLUM"};
    ui16x usField = m_usSelector & 7;
    // The masked field can be as high as 7, while there are only four names; values above
    // SELF_ILLUM give null instead of reading past the table.
    return usField <= SELF_ILLUM ? s_apcFields[usField] : nullptr;
}

bool NiMaterialColorController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    return NiIsKindOf<NiMaterialProperty>(_pkTarget);
}

// Yields the material's present colour for the selected field. The result is set to black first,
// so a target of another type or an unknown field still leaves a defined value.
void NiMaterialColorController::GetTargetPoint3Value(NiPoint3 &_rkValue)
{
    _rkValue = NiPoint3(0.0f, 0.0f, 0.0f);
    if (!NiIsKindOf<NiMaterialProperty>(m_pTarget))
        return;
    NiMaterialProperty *pkMaterial = static_cast<NiMaterialProperty *>(m_pTarget);
    const NiColor *pkColor = nullptr;
    switch (m_usSelector & 7)
    {
    case AMB:
        pkColor = &pkMaterial->GetAmbientColor();
        break;
    case DIFF:
        pkColor = &pkMaterial->GetDiffuseColor();
        break;
    case SPEC:
        pkColor = &pkMaterial->GetSpecularColor();
        break;
    case SELF_ILLUM:
        pkColor = &pkMaterial->GetEmittance();
        break;
    default:
        return;
    }
    _rkValue = NiPoint3(pkColor->r, pkColor->g, pkColor->b);
}

// Writes the sampled colour into the one field the selector names and leaves the material's other
// colours alone.
void NiMaterialColorController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    NiPoint3 kValue(0.0f, 0.0f, 0.0f);
    // A failed sample leaves the material as it was, rather than turning it black through the
    // initial value.
    if (!SampleValue(kValue) || !NiIsKindOf<NiMaterialProperty>(m_pTarget))
        return;
    NiMaterialProperty *pkMaterial = static_cast<NiMaterialProperty *>(m_pTarget);
    NiColor kColor = fn_kClamped(kValue);
    switch (m_usSelector & 7)
    {
    case AMB:
        pkMaterial->SetAmbientColor(kColor);
        break;
    case DIFF:
        pkMaterial->SetDiffuseColor(kColor);
        break;
    case SPEC:
        pkMaterial->SetSpecularColor(kColor);
        break;
    case SELF_ILLUM:
        pkMaterial->SetEmittance(kColor);
        break;
    // An unknown field leaves before the revision ID is raised, so the material is not marked as
    // changed when nothing was written.
    default:
        return;
    }
    // The raised revision ID lets users of the material notice that a colour changed.
    pkMaterial->SetRevisionID(pkMaterial->GetRevisionID() + 1);
}

// ---------------------------------------------------------------------------------------
// NiLightColorController

NiObject *NiLightColorController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiLightColorController *pkClone = new NiLightColorController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usLightFlags = m_usLightFlags;
    return pkClone;
}

void NiLightColorController::LoadBinary(NiStream &_rkStream)
{
    NiPoint3InterpController::LoadBinary(_rkStream);
    // Older files hold these flags in six bits above the five lowest controller flags: streamed
    // flags of 0x0020 give 1.
    if (_rkStream.GetFileVersion() >= VERSION_OWN_FLAGS)
        _rkStream.ReadUInt16(m_usLightFlags);
    else
        m_usLightFlags = ui16x((GetStreamedFlags() >> 5) & 0x3F);
    // As with the material colours, the ID read here is resolved in LinkObject under the same
    // test.
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiLightColorController::LinkObject(NiStream &_rkStream)
{
    NiPoint3InterpController::LinkObject(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiPosData, NiPoint3Interpolator>(_rkStream);
}

void NiLightColorController::SaveBinary(NiStream &_rkStream)
{
    NiPoint3InterpController::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usLightFlags);
}

// Compares only the choice between ambient and diffuse; other bits of the light flags may differ
// between equal controllers.
bool NiLightColorController::IsEqual(NiObject *_pkObject)
{
    return NiPoint3InterpController::IsEqual(_pkObject) &&
           GetAmbient() == static_cast<NiLightColorController *>(_pkObject)->GetAmbient();
}

void NiLightColorController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPoint3InterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiLightColorController::ms_RTTI.GetName()));
}

const char *NiLightColorController::GetCtlrID()
{
    return GetAmbient() ? "Ambient" : "Diffuse";
}

bool NiLightColorController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    return NiIsKindOf<NiLight>(_pkTarget);
}

// Unlike the material version, this leaves the caller's value untouched when the target is not a
// light, so callers must initialise it.
void NiLightColorController::GetTargetPoint3Value(NiPoint3 &_rkValue)
{
    if (!NiIsKindOf<NiLight>(m_pTarget))
        return;
    NiLight *pkLight = static_cast<NiLight *>(m_pTarget);
    const NiColor &rkColor = GetAmbient() ? pkLight->GetAmbientColor() : pkLight->GetDiffuseColor();
    _rkValue = NiPoint3(rkColor.r, rkColor.g, rkColor.b);
}

// Without a light there is no colour to pose from, so a default-constructed interpolator is
// returned instead of one holding a made-up colour.
NiInterpolator *NiLightColorController::CreatePoseInterpolator(ui16x _usIndex)
{
    if (!NiIsKindOf<NiLight>(m_pTarget))
        return new NiPoint3Interpolator;
    return NiPoint3InterpController::CreatePoseInterpolator(_usIndex);
}

// Sets all three light colours on each successful update, not only the animated one. In ambient
// mode diffuse and specular become black; otherwise ambient becomes black and specular follows
// diffuse. Colours set on the light by other code therefore do not outlast an update.
void NiLightColorController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    NiPoint3 kValue(0.0f, 0.0f, 0.0f);
    if (!SampleValue(kValue) || !NiIsKindOf<NiLight>(m_pTarget))
        return;
    NiLight *pkLight = static_cast<NiLight *>(m_pTarget);
    NiColor kColor = fn_kClamped(kValue);
    NiColor kBlack(0.0f, 0.0f, 0.0f);
    bool bAmbient = GetAmbient();
    pkLight->SetAmbientColor(bAmbient ? kColor : kBlack);
    // The revision is raised after each colour, so one update advances it by three.
    pkLight->IncRevisionID();
    pkLight->SetDiffuseColor(bAmbient ? kBlack : kColor);
    pkLight->IncRevisionID();
    pkLight->SetSpecularColor(bAmbient ? kBlack : kColor);
    pkLight->IncRevisionID();
}

// ---------------------------------------------------------------------------------------
// NiFlipController

NiFlipController::~NiFlipController() = default;

NiObject *NiFlipController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiFlipController *pkClone = new NiFlipController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_uiAffectedMap = m_uiAffectedMap;
    // Copies the list, not the textures: the clone's entries refer to the same texture objects.
    pkClone->m_kTextures = m_kTextures;
    return pkClone;
}

// Stores a texture at any index, growing the list as needed. Setting index 5 in a list of two
// makes six entries, with 2 to 4 null until they are set.
void NiFlipController::SetTexture(NiTexture *_pkTexture, ui32x _uiIndex)
{
    // The index is widened before adding one, so where size_t has 64 bits the largest 32-bit index
    // does not wrap to a size of zero.
    if (_uiIndex >= m_kTextures.size())
        m_kTextures.resize(size_t(_uiIndex) + 1);
    m_kTextures[_uiIndex] = _pkTexture;
}

// Reads the texture link IDs and, for old files, replaces the fixed start time and step with an
// interpolator over step keys. The start and step come between the affected map and the texture
// count, so they must be read there even though they are used only at the end.
void NiFlipController::LoadBinary(NiStream &_rkStream)
{
    NiFloatInterpController::LoadBinary(_rkStream);
    _rkStream.ReadUInt32(m_uiAffectedMap);
    f32x fStart = 0.0f;
    f32x fStep = 0.0f;
    bool bOld = HasOldKeyDataLink(_rkStream);
    if (bOld)
    {
        _rkStream.ReadFloat(fStart);
        _rkStream.ReadFloat(fStep);
    }
    ui32x uiCount = 0;
    _rkStream.ReadUInt32(uiCount);
    // A rejected count ends the load before the loop relies on it, and m_uiLinkedTextures keeps
    // its former value.
    if (!_rkStream.CheckCount(uiCount, 4))
        return;
    // LinkObject needs this number, since the texture list itself is not sized until then.
    m_uiLinkedTextures = uiCount;
    for (ui32x ui = 0; ui < uiCount; ui++)
        _rkStream.ReadLinkID();
    if (!bOld)
        return;

    // Before interpolators the controller stepped through its textures at a fixed rate:
    // the same as step keys, the last one holding the last texture.
    NiFloatData *pkData = new NiFloatData;
    // With no textures the key data stays empty. Otherwise one key more than there are textures is
    // made, so the last texture also lasts a full step.
    if (uiCount > 0)
    {
        ui8x ucSize = NiKeyFunctionTables::KeySize(NiAnimationKey::FLOATKEY, NiAnimationKey::STEPKEY);
        NiAnimationKey *pkKeys = NiKeyFunctionTables::Entry(NiKeyFunctionTables::ms_apfnNewKeyArray,
                                                            NiAnimationKey::FLOATKEY, NiAnimationKey::STEPKEY)(uiCount + 1);
        // With three textures, a start of 1 and a step of 0.5, the keys are 0 at 1.0, 1 at 1.5, 2
        // at 2.0 and 2 again at 2.5.
        for (ui32x ui = 0; ui <= uiCount; ui++)
        {
            NiFloatKey *pkKey = static_cast<NiFloatKey *>(NiAnimationKey::GetKeyAt(pkKeys, ui, ucSize));
            pkKey->m_fTime = fStart + f32x(ui) * fStep;
            pkKey->m_fValue = f32x(ui < uiCount ? ui : uiCount - 1);
        }
        pkData->ReplaceAnim(pkKeys, uiCount + 1, NiAnimationKey::STEPKEY);
    }
    m_spInterpolator = new NiFloatInterpolator(pkData);
    m_spInterpolator->Collapse();
    // The key range covers one step per texture: in the same example it runs from 1.0 to 2.5, the
    // time of the extra key. It is set after the base load, so it replaces whatever range was read
    // there.
    m_fLoKeyTime = fStart;
    m_fHiKeyTime = fStart + f32x(uiCount) * fStep;
}

void NiFlipController::LinkObject(NiStream &_rkStream)
{
    NiFloatInterpController::LinkObject(_rkStream);
    // Clearing before resizing makes each entry null, so if the stream fails midway the remaining
    // entries are null rather than left from an earlier list.
    m_kTextures.clear();
    m_kTextures.resize(m_uiLinkedTextures);
    for (ui32x ui = 0; ui < m_uiLinkedTextures && !_rkStream.HasFailed(); ui++)
        m_kTextures[ui] = _rkStream.GetObjectFromLinkIDAs<NiTexture>();
}

// A false result from the base class ends the walk before the textures. The results of the
// textures themselves are ignored, so they do not change what this returns.
bool NiFlipController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiFloatInterpController::RegisterStreamables(_rkStream))
        return false;
    for (NiTexture *pkTexture : m_kTextures)
    {
        // Gaps left by SetTexture, or links that did not resolve, are null entries.
        if (pkTexture)
            pkTexture->RegisterStreamables(_rkStream);
    }
    return true;
}

void NiFlipController::SaveBinary(NiStream &_rkStream)
{
    NiFloatInterpController::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiAffectedMap);
    _rkStream.WriteUInt32(ui32x(m_kTextures.size()));
    // Null entries are written too, so the number of link IDs matches the count before them and
    // the indices survive a reload.
    for (NiTexture *pkTexture : m_kTextures)
        _rkStream.SaveLinkID(pkTexture);
}

// The texture lists are not compared: controllers that match otherwise and affect the same map are
// equal even with different textures.
bool NiFlipController::IsEqual(NiObject *_pkObject)
{
    return NiFloatInterpController::IsEqual(_pkObject) &&
           m_uiAffectedMap == static_cast<NiFlipController *>(_pkObject)->m_uiAffectedMap;
}

void NiFlipController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiFloatInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiFlipController::ms_RTTI.GetName()));
}

// Formats the map number as decimal text on the first call; an empty buffer marks it as not yet
// built. The returned pointer is into this object and must not outlive it.
const char *NiFlipController::GetCtlrID()
{
    if (m_acCtlrID[0] == '\0')
        std::snprintf(m_acCtlrID, sizeof(m_acCtlrID), "%d", int(m_uiAffectedMap));
    return m_acCtlrID;
}

bool NiFlipController::InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const
{
    return NiIsKindOf<NiTexturingProperty>(_pkTarget);
}

// Reports the index chosen by the last Update instead of asking the property, which holds a
// texture and not its place in this list.
void NiFlipController::GetTargetFloatValue(f32x &_rfValue)
{
    _rfValue = f32x(m_uiIndex);
}

NiBlendInterpolator *NiFlipController::CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled,
                                                               bool _bAccumulate, f32x _fWeightThreshold,
                                                               ui8x _ucArraySize)
{
    // Textures do not mix: the heaviest entry alone chooses.
    NiBlendInterpolator *pkBlend = NiFloatInterpController::CreateBlendInterpolator(
        _usIndex, _bManagerControlled, _bAccumulate, _fWeightThreshold, _ucArraySize);
    // An average of indices would pick an unrelated texture: blending 0 and 4 equally would show
    // texture 2, which neither animation asked for.
    pkBlend->SetOnlyUseHighestWeight(true);
    return pkBlend;
}

// Turns the sampled value into a list index and puts that texture into the affected map, which is
// either one of the property's regular maps or a shader map.
void NiFlipController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    f32x fValue = 0.0f;
    // Without textures there is nothing to show.
    if (!SampleValue(fValue) || m_kTextures.empty())
        return;
    ui32x uiCount = ui32x(m_kTextures.size());
    // The small offset keeps values just under a whole number from truncating to the index below:
    // 1.995 becomes 2.005 and selects 2. Values between -1 and 0 truncate to 0, so -0.5 shows the
    // first texture. With three textures, 2.995 becomes 3.005, which is out of range and falls
    // back to the last, 2.
    f32x fIndex = fValue + 0.01f;
    // Negative indices count as huge ones: both show the last texture.
    ui32x uiIndex = (fIndex > -1.0f && fIndex < f32x(uiCount)) ? ui32x(fIndex) : uiCount - 1;
    // Kept before the target is checked, so GetTargetFloatValue has the current index even when
    // there is no texturing property to write to.
    m_uiIndex = uiIndex;
    if (!NiIsKindOf<NiTexturingProperty>(m_pTarget))
        return;
    NiTexturingProperty *pkProperty = static_cast<NiTexturingProperty *>(m_pTarget);
    NiTexture *pkTexture = m_kTextures[uiIndex];
    // A regular map is used only if its slot is filled; an empty slot falls through to the shader
    // test. Maps are never created here, so a missing one means the texture is not shown.
    if (m_uiAffectedMap < pkProperty->GetMaps().GetSize())
    {
        if (NiTexturingProperty::Map *pkMap = pkProperty->GetMaps().GetAt(m_uiAffectedMap))
        {
            pkMap->SetTexture(pkTexture);
            return;
        }
    }
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller
    // numbers.
    if (m_uiAffectedMap >= FIRST_SHADER_MAP && m_uiAffectedMap - FIRST_SHADER_MAP < pkProperty->GetShaderMapCount())
    {
        if (NiTexturingProperty::Map *pkMap = pkProperty->FindShaderMap(m_uiAffectedMap - FIRST_SHADER_MAP))
            pkMap->SetTexture(pkTexture);
    }
}

// ---------------------------------------------------------------------------------------
// Extra-data controllers

NiObject *NiFloatExtraDataController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiFloatExtraDataController *pkClone = new NiFloatExtraDataController;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiFloatExtraDataController::LoadBinary(NiStream &_rkStream)
{
    NiExtraDataController::LoadBinary(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

// Turns the old float keys into a float interpolator after the base links are resolved, matching
// the order of reading.
void NiFloatExtraDataController::LinkObject(NiStream &_rkStream)
{
    NiExtraDataController::LinkObject(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiFloatData, NiFloatInterpolator>(_rkStream);
}

void NiFloatExtraDataController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraDataController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiFloatExtraDataController::ms_RTTI.GetName()));
}

NiInterpolator *NiFloatExtraDataController::CreatePoseInterpolator(ui16x)
{
    // Without the extra data the pose stays invalid: the interpolator yields nothing.
    NiFloatExtraData *pkExtra = NiDynamicCast<NiFloatExtraData>(m_spExtraData);
    return pkExtra ? new NiFloatInterpolator(pkExtra->m_fValue) : new NiFloatInterpolator;
}

// Refreshes an existing pose interpolator from the extra data's present value. If the data is
// missing or of another type, or the interpolator is not a plain float one, the old pose stays.
void NiFloatExtraDataController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    NiFloatExtraData *pkExtra = NiDynamicCast<NiFloatExtraData>(m_spExtraData);
    if (pkExtra && NiIsKindOf<NiFloatInterpolator>(_pkInterpolator))
        static_cast<NiFloatInterpolator *>(_pkInterpolator)->SetPoseValue(pkExtra->m_fValue);
}

// The channel index and the accumulate request are ignored: there is a single value, and the blend
// is the same for it either way.
NiBlendInterpolator *NiFloatExtraDataController::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool,
                                                                         f32x _fWeightThreshold, ui8x _ucArraySize)
{
    return new NiBlendFloatInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

// Accepts any interpolator that can yield a float, not just NiFloatInterpolator, so blend
// interpolators can qualify as well. Null is refused.
bool NiFloatExtraDataController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    return _pkInterpolator && _pkInterpolator->IsFloatValueSupported();
}

void NiFloatExtraDataController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    f32x fValue = 0.0f;
    // When no value is available the extra data keeps its last one; the initial 0 is never
    // written.
    if (!SampleValue(fValue))
        return;
    if (NiFloatExtraData *pkExtra = NiDynamicCast<NiFloatExtraData>(m_spExtraData))
        pkExtra->m_fValue = fValue;
}

// Animates one element of a float array; the element index has to be carried over along with the
// base members.
NiObject *NiFloatsExtraDataController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiFloatsExtraDataController *pkClone = new NiFloatsExtraDataController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_iFloatsExtraDataIndex = m_iFloatsExtraDataIndex;
    return pkClone;
}

void NiFloatsExtraDataController::LoadBinary(NiStream &_rkStream)
{
    NiExtraDataController::LoadBinary(_rkStream);
    // The index precedes the old key link in the file, so it must be read first.
    _rkStream.ReadInt32(m_iFloatsExtraDataIndex);
    // The cached ID contains the index just replaced, so it is dropped and built again on the next
    // request.
    m_kCtlrID.clear();
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

void NiFloatsExtraDataController::LinkObject(NiStream &_rkStream)
{
    NiExtraDataController::LinkObject(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiFloatData, NiFloatInterpolator>(_rkStream);
}

void NiFloatsExtraDataController::SaveBinary(NiStream &_rkStream)
{
    NiExtraDataController::SaveBinary(_rkStream);
    _rkStream.WriteInt32(m_iFloatsExtraDataIndex);
}

bool NiFloatsExtraDataController::IsEqual(NiObject *_pkObject)
{
    return NiExtraDataController::IsEqual(_pkObject) &&
           m_iFloatsExtraDataIndex == static_cast<NiFloatsExtraDataController *>(_pkObject)->m_iFloatsExtraDataIndex;
}

void NiFloatsExtraDataController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraDataController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiFloatsExtraDataController::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_iFloatsExtraDataIndex", m_iFloatsExtraDataIndex));
}

// Combines name and index, so that controllers on different elements of one array stay distinct:
// "Weights" with index 2 gives "Weights[2]". Without a name it returns null and caches nothing, so
// a name set later still takes effect. The pointer holds only until the cached string changes, as
// on a new load.
const char *NiFloatsExtraDataController::GetCtlrID()
{
    if (!m_pcExtraDataName)
        return nullptr;
    if (m_kCtlrID.empty())
        m_kCtlrID = std::string(m_pcExtraDataName) + "[" + std::to_string(m_iFloatsExtraDataIndex) + "]";
    return m_kCtlrID.c_str();
}

// Missing extra data gives an interpolator without a pose, while a negative index gives one posed
// at 0.
NiInterpolator *NiFloatsExtraDataController::CreatePoseInterpolator(ui16x)
{
    NiFloatsExtraData *pkExtra = NiDynamicCast<NiFloatsExtraData>(m_spExtraData);
    if (!pkExtra)
        return new NiFloatInterpolator;
    // GetValue gives 0 beyond the array.
    return new NiFloatInterpolator(m_iFloatsExtraDataIndex < 0 ? 0.0f : pkExtra->GetValue(ui32x(m_iFloatsExtraDataIndex)));
}

void NiFloatsExtraDataController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    NiFloatsExtraData *pkExtra = NiDynamicCast<NiFloatsExtraData>(m_spExtraData);
    if (!pkExtra || !NiIsKindOf<NiFloatInterpolator>(_pkInterpolator))
        return;
    // Uses the same fallback as CreatePoseInterpolator, so a created and a refreshed pose agree.
    // The sign is tested before the cast because -1 would become 4294967295.
    f32x fValue = m_iFloatsExtraDataIndex < 0 ? 0.0f : pkExtra->GetValue(ui32x(m_iFloatsExtraDataIndex));
    static_cast<NiFloatInterpolator *>(_pkInterpolator)->SetPoseValue(fValue);
}

NiBlendInterpolator *NiFloatsExtraDataController::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool,
                                                                          f32x _fWeightThreshold, ui8x _ucArraySize)
{
    return new NiBlendFloatInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

bool NiFloatsExtraDataController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    return _pkInterpolator && _pkInterpolator->IsFloatValueSupported();
}

void NiFloatsExtraDataController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    f32x fValue = 0.0f;
    if (!SampleValue(fValue))
        return;
    NiFloatsExtraData *pkExtra = NiDynamicCast<NiFloatsExtraData>(m_spExtraData);
    // A negative index selects no element, so the sampled value is dropped rather than cast to a
    // huge unsigned index.
    if (pkExtra && m_iFloatsExtraDataIndex >= 0)
        pkExtra->SetValue(ui32x(m_iFloatsExtraDataIndex), fValue);
}

NiObject *NiColorExtraDataController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiColorExtraDataController *pkClone = new NiColorExtraDataController;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiColorExtraDataController::LoadBinary(NiStream &_rkStream)
{
    NiExtraDataController::LoadBinary(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        _rkStream.ReadLinkID();
}

// Old files supply colour keys with alpha here, hence NiColorData in place of the position data
// used by the material and light colours.
void NiColorExtraDataController::LinkObject(NiStream &_rkStream)
{
    NiExtraDataController::LinkObject(_rkStream);
    if (HasOldKeyDataLink(_rkStream))
        LinkOldKeyData<NiColorData, NiColorInterpolator>(_rkStream);
}

void NiColorExtraDataController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraDataController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiColorExtraDataController::ms_RTTI.GetName()));
}

NiInterpolator *NiColorExtraDataController::CreatePoseInterpolator(ui16x)
{
    NiColorExtraData *pkExtra = NiDynamicCast<NiColorExtraData>(m_spExtraData);
    return pkExtra ? new NiColorInterpolator(pkExtra->m_kColor) : new NiColorInterpolator;
}

// Only a plain colour interpolator takes the new pose; other kinds, or extra data of another type,
// leave it unchanged.
void NiColorExtraDataController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x)
{
    NiColorExtraData *pkExtra = NiDynamicCast<NiColorExtraData>(m_spExtraData);
    if (pkExtra && NiIsKindOf<NiColorInterpolator>(_pkInterpolator))
        static_cast<NiColorInterpolator *>(_pkInterpolator)->SetPoseValue(pkExtra->m_kColor);
}

NiBlendInterpolator *NiColorExtraDataController::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool,
                                                                         f32x _fWeightThreshold, ui8x _ucArraySize)
{
    return new NiBlendColorInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

// Requires a colour with alpha, since Update writes four channels.
bool NiColorExtraDataController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    return _pkInterpolator && _pkInterpolator->IsColorAValueSupported();
}

// Stores the sampled colour as it is, without the 0..1 limit applied to materials and lights, so
// extra data can hold values outside that range.
void NiColorExtraDataController::Update(f32x _fTime)
{
    if (!BeginUpdate(_fTime, m_spInterpolator))
        return;
    NiColorA kValue;
    if (!SampleValue(kValue))
        return;
    if (NiColorExtraData *pkExtra = NiDynamicCast<NiColorExtraData>(m_spExtraData))
        pkExtra->SetValue(kValue.r, kValue.g, kValue.b, kValue.a);
}

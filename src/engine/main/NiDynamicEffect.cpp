// Dynamic effects: the affected and unaffected node lists, the light classes and the texture
// effect with their world data and stream forms, and the effect state's sorted lists.
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStreamValues.h"
#include <atomic>
#include <cstdio>

// Implements lights and projected textures as scene objects, together with a state object that
// gathers the effects in force. Every effect takes a process-wide index when constructed, and
// NiDynamicEffectState uses it to sort its lists and reject duplicates. Loading has two steps:
// LoadBinary reads values and link IDs, then LinkObject turns the IDs into pointers, consuming
// them in the order they were read. ComputeWorldTransform runs the base class first, since
// directions and projections are derived from the fresh world transform. Stream, clone and
// comparison methods likewise start with their base class.
NiImplementRTTI(NiDynamicEffect, NiAVObject);
NiImplementRTTI(NiLight, NiDynamicEffect);
NiImplementRTTI(NiAmbientLight, NiLight);
NiImplementRTTI(NiDirectionalLight, NiLight);
NiImplementRTTI(NiPointLight, NiLight);
NiImplementRTTI(NiSpotLight, NiPointLight);
NiImplementRTTI(NiTextureEffect, NiDynamicEffect);

namespace
{
// The old values and the extra texture word are present only below their versions, the node list
// and the switch only from theirs on.
constexpr ui32x VERSION_OLD_EFFECT_VALUES = NiStream::MakeVersion(4, 1, 0, 0);
constexpr ui32x VERSION_UNAFFECTED_NODES = NiStream::MakeVersion(10, 0, 1, 14);
constexpr ui32x VERSION_EFFECT_SWITCH = NiStream::MakeVersion(10, 1, 0, 102);
constexpr ui32x VERSION_NO_EXTRA_TEXTURE_WORD = NiStream::MakeVersion(4, 1, 0, 16);

// Atomic, so effects constructed on different threads still get distinct indices. fetch_add
// returns the old value and the constructor adds 1, so the first effect has index 1.
std::atomic<i32x> s_iEffectCounter{0};
} // namespace

// ---------------------------------------------------------------------------------------
// NiDynamicEffect

NiDynamicEffect::NiDynamicEffect()
    : m_bEffectOn(true), m_iIndex(s_iEffectCounter.fetch_add(1) + 1), m_uiPushCount(0), m_uiRevision(1)
{
}

// Affected nodes hold an entry for this effect, so each one is told to drop it before the effect
// is gone. Excluded nodes were never told about their exclusion, and their list is simply emptied.
NiDynamicEffect::~NiDynamicEffect()
{
    while (!m_kAffectedNodes.IsEmpty())
    {
        // Taken off the list before the node is called, so the loop moves on whatever the node
        // does.
        NiNode *pkNode = m_kAffectedNodes.RemoveHead();
        if (pkNode)
            pkNode->RemoveEffectEntry(this);
    }
    m_kExcludedNodes.RemoveAll();
}

// Updates this side of the link only, for a caller that looks after the node's own entry;
// AddAffectedNode updates both. A null or already listed node changes nothing.
void NiDynamicEffect::AddAffectedNodeEntry(NiNode *_pkNode)
{
    if (_pkNode && !m_kAffectedNodes.FindPos(_pkNode))
        m_kAffectedNodes.AddHead(_pkNode);
}

// One-sided like AddAffectedNodeEntry: the node is not told. A node that is not listed is ignored.
void NiDynamicEffect::RemoveAffectedNodeEntry(NiNode *_pkNode)
{
    NiTListIterator kPos = m_kAffectedNodes.FindPos(_pkNode);
    if (kPos)
        m_kAffectedNodes.RemovePos(kPos);
}

void NiDynamicEffect::AddAffectedNode(NiNode *_pkNode)
{
    if (!_pkNode || m_kAffectedNodes.FindPos(_pkNode))
        return;
    // The list is changed before the node is called, so a call back into this effect would find
    // the node already listed and stop there.
    m_kAffectedNodes.AddHead(_pkNode);
    _pkNode->AddEffectEntry(this);
}

void NiDynamicEffect::RemoveAffectedNode(NiNode *_pkNode)
{
    NiTListIterator kPos = m_kAffectedNodes.FindPos(_pkNode);
    // Without this return a node that was never linked would be asked to remove an entry.
    if (!kPos)
        return;
    m_kAffectedNodes.RemovePos(kPos);
    _pkNode->RemoveEffectEntry(this);
}

// Exclusion is recorded in the effect alone; the node gets no entry and is not notified.
void NiDynamicEffect::AddUnaffectedNode(NiNode *_pkNode)
{
    if (_pkNode && !m_kExcludedNodes.FindPos(_pkNode))
        m_kExcludedNodes.AddHead(_pkNode);
}

void NiDynamicEffect::RemoveUnaffectedNode(NiNode *_pkNode)
{
    NiTListIterator kPos = m_kExcludedNodes.FindPos(_pkNode);
    if (kPos)
        m_kExcludedNodes.RemovePos(kPos);
}

bool NiDynamicEffect::ExcludesNode(const NiNode *_pkNode) const
{
    // The cast is needed only because the list stores non-const pointers; the node is merely
    // looked up.
    return _pkNode && m_kExcludedNodes.FindPos(const_cast<NiNode *>(_pkNode)) != nullptr;
}

void NiDynamicEffect::LoadBinary(NiStream &_rkStream)
{
    NiAVObject::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    // Older files have no switch byte and leave the effect as constructed, switched on.
    if (uiVersion >= VERSION_EFFECT_SWITCH)
    {
        ui8x ucOn = 1;
        _rkStream.ReadUInt8(ucOn);
        m_bEffectOn = ucOn != 0;
    }
    if (uiVersion < VERSION_OLD_EFFECT_VALUES)
    {
        ui32x uiCount = 0;
        // The old values are skipped, not used. The count is checked before it is multiplied by
        // the 4-byte element size.
        if (_rkStream.ReadUInt32(uiCount) && _rkStream.CheckCount(uiCount, 4))
            _rkStream.SkipBytes(uiCount * 4);
    }
    // Only the IDs are read here; LinkObject turns them into nodes.
    if (uiVersion >= VERSION_UNAFFECTED_NODES)
        _rkStream.ReadMultipleLinkIDs();
}

void NiDynamicEffect::LinkObject(NiStream &_rkStream)
{
    NiAVObject::LinkObject(_rkStream);
    // Must use the same version test as LoadBinary. Otherwise this method would consume IDs that
    // belong to the derived class, such as the texture link of NiTextureEffect.
    if (_rkStream.HasFailed() || _rkStream.GetFileVersion() < VERSION_UNAFFECTED_NODES)
        return;
    ui32x uiCount = _rkStream.GetNumberOfLinkIDs();
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        // A link that does not lead to a NiNode is dropped. AddHead reverses the file order, so A,
        // B, C is held as C, B, A.
        if (NiNode *pkNode = _rkStream.GetObjectFromLinkIDAs<NiNode>())
            m_kExcludedNodes.AddHead(pkNode);
    }
}

void NiDynamicEffect::SaveBinary(NiStream &_rkStream)
{
    NiAVObject::SaveBinary(_rkStream);
    // The newest layout is written, with the switch byte and the node list and without the old
    // counted values.
    _rkStream.WriteUInt8(m_bEffectOn ? 1 : 0);
    _rkStream.WriteUInt32(m_kExcludedNodes.GetSize());
    // Walking from the tail undoes the reversal made by LinkObject, so loading and saving again
    // keeps the order in the file.
    for (NiTListIterator kPos = m_kExcludedNodes.GetTailPos(); kPos; kPos = m_kExcludedNodes.GetPrevPos(kPos))
        _rkStream.SaveLinkID(m_kExcludedNodes.Get(kPos));
}

// The node lists are not copied, so a clone starts without links to the original's nodes. Its
// index also stays the one its own constructor drew, which the sorted lists rely on.
void NiDynamicEffect::CopyMembers(NiDynamicEffect *_pkClone, NiCloningProcess &_rkCloning)
{
    NiAVObject::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_bEffectOn = m_bEffectOn;
    _pkClone->m_uiPushCount = m_uiPushCount;
    _pkClone->m_uiRevision = m_uiRevision;
}

namespace
{
// Same length, and an entry at each position in both (the nodes themselves are not compared).
bool fn_bSameShape(const NiNodeList &_rkA, const NiNodeList &_rkB)
{
    if (_rkA.GetSize() != _rkB.GetSize())
        return false;
    NiTListIterator kA = _rkA.GetHeadPos(), kB = _rkB.GetHeadPos();
    for (; kA && kB; kA = _rkA.GetNextPos(kA), kB = _rkB.GetNextPos(kB))
    {
        // The negations reduce each pointer to null or not null, so a null entry has to face a
        // null entry.
        if (!_rkA.Get(kA) != !_rkB.Get(kB))
            return false;
    }
    return true;
}
} // namespace

bool NiDynamicEffect::IsEqual(NiObject *_pkObject)
{
    if (!NiAVObject::IsEqual(_pkObject))
        return false;
    // The cast relies on the base comparison having turned away objects of another type.
    NiDynamicEffect *pkOther = static_cast<NiDynamicEffect *>(_pkObject);
    return fn_bSameShape(m_kAffectedNodes, pkOther->m_kAffectedNodes) && fn_bSameShape(m_kExcludedNodes, pkOther->m_kExcludedNodes);
}

void NiDynamicEffect::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiAVObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiDynamicEffect::ms_RTTI.GetName()));
    if (m_kAffectedNodes.IsEmpty())
        return;
    i32x i = 0;
    // The longest label takes 16 characters, up to 10 digits, the bracket and the terminator: 28
    // bytes.
    char acLabel[40];
    for (NiTListIterator kPos = m_kAffectedNodes.GetHeadPos(); kPos; kPos = m_kAffectedNodes.GetNextPos(kPos), i++)
    {
        std::snprintf(acLabel, sizeof(acLabel), "affected node[%d]", i);
        _pkStrings->Add(NiGetViewerString(acLabel, static_cast<const void *>(m_kAffectedNodes.Get(kPos))));
    }
    for (NiTListIterator kPos = m_kExcludedNodes.GetHeadPos(); kPos; kPos = m_kExcludedNodes.GetNextPos(kPos), i++)
    {
        std::snprintf(acLabel, sizeof(acLabel), "unaffected node[%d]", i);
        _pkStrings->Add(NiGetViewerString(acLabel, static_cast<const void *>(m_kExcludedNodes.Get(kPos))));
    }
}

// ---------------------------------------------------------------------------------------
// Lights

NiLight::NiLight()
    : m_fDimmer(1.0f), m_kAmb(1.0f, 1.0f, 1.0f), m_kDiff(1.0f, 1.0f, 1.0f), m_kSpec(1.0f, 1.0f, 1.0f), m_pvRendererData(nullptr)
{
}

NiLight::~NiLight()
{
    // Runs ahead of the base destructor, so the renderer is told before the affected nodes are
    // unlinked.
    NiRenderer::RemoveEffect(this);
}

// No version test: the dimmer and the three colours are read in every file, in the order
// SaveBinary writes them.
void NiLight::LoadBinary(NiStream &_rkStream)
{
    NiDynamicEffect::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fDimmer);
    NiReadColor(_rkStream, m_kAmb);
    NiReadColor(_rkStream, m_kDiff);
    NiReadColor(_rkStream, m_kSpec);
}

void NiLight::SaveBinary(NiStream &_rkStream)
{
    NiDynamicEffect::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fDimmer);
    NiWriteColor(_rkStream, m_kAmb);
    NiWriteColor(_rkStream, m_kDiff);
    NiWriteColor(_rkStream, m_kSpec);
}

// m_pvRendererData is left out, so the clone keeps the null from its constructor and does not
// share the original's renderer data.
void NiLight::CopyMembers(NiLight *_pkClone, NiCloningProcess &_rkCloning)
{
    NiDynamicEffect::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_fDimmer = m_fDimmer;
    _pkClone->m_kAmb = m_kAmb;
    _pkClone->m_kDiff = m_kDiff;
    _pkClone->m_kSpec = m_kSpec;
}

bool NiLight::IsEqual(NiObject *_pkObject)
{
    if (!NiDynamicEffect::IsEqual(_pkObject))
        return false;
    NiLight *pkOther = static_cast<NiLight *>(_pkObject);
    // Exact comparison without tolerance; a NaN in any of these values makes a light differ even
    // from itself. Renderer data does not count.
    return m_fDimmer == pkOther->m_fDimmer && m_kAmb == pkOther->m_kAmb && m_kDiff == pkOther->m_kDiff && m_kSpec == pkOther->m_kSpec;
}

void NiLight::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiDynamicEffect::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiLight::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_fDimmer", m_fDimmer));
    _pkStrings->Add(m_kAmb.GetViewerString("m_kAmb"));
    _pkStrings->Add(m_kDiff.GetViewerString("m_kDiff"));
    _pkStrings->Add(m_kSpec.GetViewerString("m_kSpec"));
}

NiObject *NiAmbientLight::CreateClone(NiCloningProcess &_rkCloning)
{
    NiAmbientLight *pkClone = new NiAmbientLight;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiAmbientLight::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiLight::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiAmbientLight::ms_RTTI.GetName()));
}

NiObject *NiDirectionalLight::CreateClone(NiCloningProcess &_rkCloning)
{
    NiDirectionalLight *pkClone = new NiDirectionalLight;
    CopyMembers(pkClone, _rkCloning);
    // Gives the clone a usable direction before its own first ComputeWorldTransform.
    pkClone->m_kWorldDir = m_kWorldDir;
    return pkClone;
}

void NiDirectionalLight::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiLight::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiDirectionalLight::ms_RTTI.GetName()));
}

void NiDirectionalLight::ComputeWorldTransform()
{
    NiLight::ComputeWorldTransform();
    // Column 0 is the model's x axis turned into world space, so an unrotated light points along
    // (1, 0, 0). It has to be read after the base call has renewed m_kWorld.
    m_kWorld.m_Rotate.GetCol(0, m_kWorldDir);
    // Called on every update, even when the direction comes out unchanged.
    IncRevisionID();
}

NiObject *NiPointLight::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPointLight *pkClone = new NiPointLight;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

// Also serves NiSpotLight::CreateClone, which passes its own clone and then adds the spot values
// itself.
void NiPointLight::CopyMembers(NiPointLight *_pkClone, NiCloningProcess &_rkCloning)
{
    NiLight::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_fAtten0 = m_fAtten0;
    _pkClone->m_fAtten1 = m_fAtten1;
    _pkClone->m_fAtten2 = m_fAtten2;
}

void NiPointLight::LoadBinary(NiStream &_rkStream)
{
    NiLight::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fAtten0);
    _rkStream.ReadFloat(m_fAtten1);
    _rkStream.ReadFloat(m_fAtten2);
}

void NiPointLight::SaveBinary(NiStream &_rkStream)
{
    NiLight::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fAtten0);
    _rkStream.WriteFloat(m_fAtten1);
    _rkStream.WriteFloat(m_fAtten2);
}

bool NiPointLight::IsEqual(NiObject *_pkObject)
{
    if (!NiLight::IsEqual(_pkObject))
        return false;
    NiPointLight *pkOther = static_cast<NiPointLight *>(_pkObject);
    return m_fAtten0 == pkOther->m_fAtten0 && m_fAtten1 == pkOther->m_fAtten1 && m_fAtten2 == pkOther->m_fAtten2;
}

void NiPointLight::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiLight::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPointLight::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_fAtten0", m_fAtten0));
    _pkStrings->Add(NiGetViewerString("m_fAtten1", m_fAtten1));
    _pkStrings->Add(NiGetViewerString("m_fAtten2", m_fAtten2));
}

// Stores no world value of its own, but the light may have moved, so the revision still has to
// change.
void NiPointLight::ComputeWorldTransform()
{
    NiLight::ComputeWorldTransform();
    IncRevisionID();
}

NiObject *NiSpotLight::CreateClone(NiCloningProcess &_rkCloning)
{
    NiSpotLight *pkClone = new NiSpotLight;
    NiPointLight::CopyMembers(pkClone, _rkCloning);
    // The direction is derived data, copied so that it is valid before the clone's first update.
    pkClone->m_kWorldDir = m_kWorldDir;
    pkClone->m_fSpotAngle = m_fSpotAngle;
    pkClone->m_fSpotExponent = m_fSpotExponent;
    return pkClone;
}

void NiSpotLight::LoadBinary(NiStream &_rkStream)
{
    NiPointLight::LoadBinary(_rkStream);
    _rkStream.ReadFloat(m_fSpotAngle);
    _rkStream.ReadFloat(m_fSpotExponent);
}

void NiSpotLight::SaveBinary(NiStream &_rkStream)
{
    NiPointLight::SaveBinary(_rkStream);
    _rkStream.WriteFloat(m_fSpotAngle);
    _rkStream.WriteFloat(m_fSpotExponent);
}

bool NiSpotLight::IsEqual(NiObject *_pkObject)
{
    if (!NiPointLight::IsEqual(_pkObject))
        return false;
    NiSpotLight *pkOther = static_cast<NiSpotLight *>(_pkObject);
    // m_kWorldDir is not compared, since it follows from the world rotation.
    return m_fSpotAngle == pkOther->m_fSpotAngle && m_fSpotExponent == pkOther->m_fSpotExponent;
}

void NiSpotLight::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPointLight::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiSpotLight::ms_RTTI.GetName()));
    _pkStrings->Add(m_kWorldDir.GetViewerString("m_kWorldDir"));
    _pkStrings->Add(NiGetViewerString("m_fSpotAngle", m_fSpotAngle));
    _pkStrings->Add(NiGetViewerString("m_fSpotExponent", m_fSpotExponent));
}

void NiSpotLight::ComputeWorldTransform()
{
    NiPointLight::ComputeWorldTransform();
    m_kWorld.m_Rotate.GetCol(0, m_kWorldDir);
    // The base call has already raised the revision, but before the direction was renewed; this
    // second call follows the new direction.
    IncRevisionID();
}

// ---------------------------------------------------------------------------------------
// Texture effect

NiTextureEffect::NiTextureEffect()
    : m_kModelProjMat(NiMatrix3::IDENTITY), m_kProjMatWorld(NiMatrix3::IDENTITY), m_eFilter(0), m_eClamp(3), m_eTextureMode(PROJECTED_LIGHT),
      m_eCoordMode(WORLD_PARALLEL), m_bPlaneEnable(false), m_kModelPlane(NiPoint3::UNIT_X, 0.0f), m_kWorldPlane(NiPoint3::UNIT_X, 0.0f),
      m_sL(0), m_sK(-75)
{
}

NiTextureEffect::~NiTextureEffect() = default;

void NiTextureEffect::ComputeWorldTransform()
{
    NiDynamicEffect::ComputeWorldTransform();
    // Has to come after the base call, because the projection is built from m_kWorld.
    RecomputeProjection();
}

// Rebuilds the world-space projection and clipping plane from the model values and the current
// m_kWorld. It has to run again after a change to the coordinate mode, the model projection or the
// model plane, or the world values stay stale.
void NiTextureEffect::RecomputeProjection()
{
    const NiMatrix3 &rkR = m_kWorld.m_Rotate;
    const NiPoint3 &rkT = m_kWorld.m_Translate;
    f32x fScale = m_kWorld.m_fScale;
    switch (m_eCoordMode)
    {
    case SPHERE_MAP:
        // Uses half of rotation column 2 and minus half of column 1. For unit vectors these
        // products lie in -0.5..0.5, and the offset of 0.5 below moves them into the 0..1 texture
        // range.
        m_kProjMatWorld = NiMatrix3(0.5f * rkR.m_pEntry[0][2], 0.5f * rkR.m_pEntry[1][2], 0.5f * rkR.m_pEntry[2][2], -0.5f * rkR.m_pEntry[0][1],
                                    -0.5f * rkR.m_pEntry[1][1], -0.5f * rkR.m_pEntry[2][1], 0.0f, 0.0f, 0.0f);
        m_kProjTransWorld = NiPoint3(0.5f, 0.5f, 0.0f);
        break;
    case SPECULAR_CUBE_MAP:
    case DIFFUSE_CUBE_MAP:
        // A cube map is looked up by direction, so scale and position play no part. The transpose
        // undoes the rotation, which holds as long as the matrix is a pure rotation.
        m_kProjMatWorld = m_kModelProjMat * rkR.Transpose();
        m_kProjTransWorld = NiPoint3::ZERO;
        break;
    default:
        // Undoes the world transform before projecting, so fScale must not be zero. With identity
        // matrices, no model offset, scale 2 and position (4, 0, 0), the matrix is 0.5 and the
        // offset (-2, 0, 0); world point (6, 0, 0) maps to 1, which is (6 - 4) / 2.
        m_kProjMatWorld = (m_kModelProjMat * rkR.Transpose()) * (1.0f / fScale);
        // Uses the matrix just computed, so the two assignments cannot be swapped.
        m_kProjTransWorld = m_kModelProjTrans - m_kProjMatWorld * rkT;
        break;
    }
    NiPoint3 kNormal = rkR * m_kModelPlane.m_kNormal;
    // A plane here is the set of points whose product with the normal equals the constant. For an
    // unrotated x normal, constant 1, scale 2 and position (4, 0, 0) the world constant is 2 * 1 +
    // 4 = 6, just where the model point x = 1 ends up.
    m_kWorldPlane = NiPlane(kNormal, fScale * m_kModelPlane.m_fConstant + kNormal * rkT);
    IncRevisionID();
}

void NiTextureEffect::LoadBinary(NiStream &_rkStream)
{
    NiDynamicEffect::LoadBinary(_rkStream);
    NiReadMatrix3(_rkStream, m_kModelProjMat);
    NiReadPoint3(_rkStream, m_kModelProjTrans);
    _rkStream.ReadInt32(m_eFilter);
    _rkStream.ReadInt32(m_eClamp);
    _rkStream.ReadInt32(m_eTextureMode);
    _rkStream.ReadInt32(m_eCoordMode);
    // The texture's ID follows those of the excluded nodes read by the base class; LinkObject
    // takes them in the same order.
    _rkStream.ReadLinkID();
    ui8x ucPlane = 0;
    _rkStream.ReadUInt8(ucPlane);
    m_bPlaneEnable = ucPlane != 0;
    NiReadPlane(_rkStream, m_kModelPlane);
    ui16x usValue = 0;
    _rkStream.ReadUInt16(usValue);
    // The stream delivers unsigned words and the cast restores the sign: 0xFFB5 becomes -75.
    m_sL = i16x(usValue);
    _rkStream.ReadUInt16(usValue);
    m_sK = i16x(usValue);
    // Read only to move past the word. Both values have been stored by now, so usValue can be
    // overwritten.
    if (_rkStream.GetFileVersion() < VERSION_NO_EXTRA_TEXTURE_WORD)
        _rkStream.ReadUInt16(usValue);
}

void NiTextureEffect::LinkObject(NiStream &_rkStream)
{
    NiDynamicEffect::LinkObject(_rkStream);
    if (_rkStream.HasFailed())
        return;
    // The base class must have consumed its node IDs first, or this would pick up one of them. The
    // failure test above keeps a broken stream from being read further.
    m_spProjectedTexture = _rkStream.GetObjectFromLinkIDAs<NiTexture>();
}

bool NiTextureEffect::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiDynamicEffect::RegisterStreamables(_rkStream))
        return false;
    // Reached only when the base class returned true. The texture's own result is ignored, as the
    // return value speaks for this effect alone.
    if (m_spProjectedTexture)
        m_spProjectedTexture->RegisterStreamables(_rkStream);
    return true;
}

void NiTextureEffect::SaveBinary(NiStream &_rkStream)
{
    NiDynamicEffect::SaveBinary(_rkStream);
    NiWriteMatrix3(_rkStream, m_kModelProjMat);
    NiWritePoint3(_rkStream, m_kModelProjTrans);
    _rkStream.WriteInt32(m_eFilter);
    _rkStream.WriteInt32(m_eClamp);
    _rkStream.WriteInt32(m_eTextureMode);
    _rkStream.WriteInt32(m_eCoordMode);
    // The link sits between the coordinate mode and the plane flag, where LoadBinary expects it.
    _rkStream.SaveLinkID(m_spProjectedTexture);
    _rkStream.WriteUInt8(m_bPlaneEnable ? 1 : 0);
    NiWritePlane(_rkStream, m_kModelPlane);
    _rkStream.WriteUInt16(ui16x(m_sL));
    _rkStream.WriteUInt16(ui16x(m_sK));
}

NiObject *NiTextureEffect::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTextureEffect *pkClone = new NiTextureEffect;
    CopyMembers(pkClone, _rkCloning);
    // The clone shares the texture with the original; no second texture is made.
    pkClone->m_spProjectedTexture = m_spProjectedTexture;
    pkClone->m_kModelProjMat = m_kModelProjMat;
    pkClone->m_kModelProjTrans = m_kModelProjTrans;
    pkClone->m_eFilter = m_eFilter;
    pkClone->m_eClamp = m_eClamp;
    pkClone->m_eTextureMode = m_eTextureMode;
    pkClone->m_eCoordMode = m_eCoordMode;
    pkClone->m_bPlaneEnable = m_bPlaneEnable;
    pkClone->m_kModelPlane = m_kModelPlane;
    pkClone->m_kWorldPlane = m_kWorldPlane;
    pkClone->m_sL = m_sL;
    pkClone->m_sK = m_sK;
    return pkClone;
}

bool NiTextureEffect::IsEqual(NiObject *_pkObject)
{
    if (!NiDynamicEffect::IsEqual(_pkObject))
        return false;
    NiTextureEffect *pkOther = static_cast<NiTextureEffect *>(_pkObject);
    // Compares model-space settings only. Neither the projected texture nor the derived world
    // values are part of it.
    return m_kModelProjMat == pkOther->m_kModelProjMat && m_kModelProjTrans == pkOther->m_kModelProjTrans && m_eFilter == pkOther->m_eFilter &&
           m_eClamp == pkOther->m_eClamp && m_eTextureMode == pkOther->m_eTextureMode && m_eCoordMode == pkOther->m_eCoordMode &&
           m_bPlaneEnable == pkOther->m_bPlaneEnable && m_kModelPlane == pkOther->m_kModelPlane && m_sL == pkOther->m_sL &&
           m_sK == pkOther->m_sK;
}

void NiTextureEffect::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    // Both tables are indexed by the stored mode, so their order must follow the enumerator
    // values.
    static const char *const s_apcTextureModes[] = {"PROJECTED_LIGHT", "PROJECTED_SHADOW", "ENVIRONMENT_MAP", "FOG_MAP"};
    static const char *const s_apcCoordModes[] = {"WORLD_PARALLEL", "WORLD_PERSPECTIVE", "SPHERE_MAP", "SPECULAR_CUBE_MAP",
                                                  "DIFFUSE_CUBE_MAP"};
    NiDynamicEffect::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTextureEffect::ms_RTTI.GetName()));
    _pkStrings->Add(m_kModelProjMat.GetViewerString("m_kModelProjMat"));
    _pkStrings->Add(m_kModelProjTrans.GetViewerString("m_kModelProjTrans"));
    _pkStrings->Add(NiGetViewerString("m_eFilter", m_eFilter));
    _pkStrings->Add(NiGetViewerString("m_eClamp", m_eClamp));
    // LoadBinary stores the modes as read, so a file can bring in a value outside the table; such
    // a value is shown as a number.
    if (m_eTextureMode >= 0 && m_eTextureMode < 4)
        _pkStrings->Add(NiViewerStringFormat("%s = %s", "m_eTextureMode", s_apcTextureModes[m_eTextureMode]));
    else
        _pkStrings->Add(NiGetViewerString("m_eTextureMode", m_eTextureMode));
    if (m_eCoordMode >= 0 && m_eCoordMode < 5)
        _pkStrings->Add(NiViewerStringFormat("%s = %s", "m_eCoordMode", s_apcCoordModes[m_eCoordMode]));
    else
        _pkStrings->Add(NiGetViewerString("m_eCoordMode", m_eCoordMode));
    _pkStrings->Add(NiGetViewerString("m_bPlaneEnable", m_bPlaneEnable));
    _pkStrings->Add(m_kModelPlane.GetViewerString("m_kModelPlane"));
    _pkStrings->Add(NiGetViewerString("m_sL", m_sL));
    _pkStrings->Add(NiGetViewerString("m_sK", m_sK));
}

// ---------------------------------------------------------------------------------------
// Effect state

void NiDynamicEffectState::InsertSorted(NiTPointerList<NiDynamicEffect *> &_rkList, NiDynamicEffect *_pkEffect)
{
    // Keeps the list in ascending index order: adding 7 to 2, 5, 9 passes 2 and 5 and inserts
    // before 9.
    i32x iIndex = _pkEffect->GetIndex();
    for (NiTListIterator kPos = _rkList.GetHeadPos(); kPos; kPos = _rkList.GetNextPos(kPos))
    {
        i32x iAt = _rkList.Get(kPos)->GetIndex();
        // Indices are handed out once per effect, so an equal one means the effect is already
        // listed and a second add does nothing.
        if (iAt == iIndex)
            return;
        if (iAt > iIndex)
        {
            _rkList.InsertBefore(kPos, _pkEffect);
            return;
        }
    }
    // Reached for an empty list or when the new index is the highest.
    _rkList.AddTail(_pkEffect);
}

void NiDynamicEffectState::RemoveByIndex(NiTPointerList<NiDynamicEffect *> &_rkList, NiDynamicEffect *_pkEffect)
{
    for (NiTListIterator kPos = _rkList.GetHeadPos(); kPos; kPos = _rkList.GetNextPos(kPos))
    {
        // InsertSorted lets an index in only once, so the search can end at the first match.
        // Returning at once also avoids stepping on from a removed position.
        if (_rkList.Get(kPos)->GetIndex() == _pkEffect->GetIndex())
        {
            _rkList.RemovePos(kPos);
            return;
        }
    }
}

// Appends in source order, so the result is sorted only if the target starts empty, as it does in
// Copy. Pointers are copied, not effects.
void NiDynamicEffectState::CopyList(const NiTPointerList<NiDynamicEffect *> &_rkFrom, NiTPointerList<NiDynamicEffect *> &_rkTo)
{
    for (NiTListIterator kPos = _rkFrom.GetHeadPos(); kPos; kPos = _rkFrom.GetNextPos(kPos))
        _rkTo.AddTail(_rkFrom.Get(kPos));
}

void NiDynamicEffectState::AddEffect(NiDynamicEffect *_pkEffect)
{
    if (!_pkEffect)
        return;
    // Everything that is not a texture effect shares the one light list, whatever the kind of
    // light.
    if (_pkEffect->GetEffectType() != NiDynamicEffect::TEXTURE_EFFECT)
    {
        InsertSorted(m_kLights, _pkEffect);
        return;
    }
    NiTextureEffect *pkTexture = static_cast<NiTextureEffect *>(_pkEffect);
    switch (pkTexture->GetTextureType())
    {
    case NiTextureEffect::PROJECTED_LIGHT:
        InsertSorted(m_kProjLights, pkTexture);
        break;
    case NiTextureEffect::PROJECTED_SHADOW:
        InsertSorted(m_kProjShadows, pkTexture);
        break;
    case NiTextureEffect::ENVIRONMENT_MAP:
        // There is a single slot, so the environment map added last replaces an earlier one; fog
        // maps work the same way.
        m_pkEnvMap = pkTexture;
        break;
    case NiTextureEffect::FOG_MAP:
        m_pkFogMap = pkTexture;
        break;
    default:
        // An unknown texture type is stored nowhere, so the flag below must not be set for it.
        return;
    }
    m_bMultiTexture = true;
}

void NiDynamicEffectState::RemoveEffect(NiDynamicEffect *_pkEffect)
{
    if (!_pkEffect)
        return;
    if (_pkEffect->GetEffectType() != NiDynamicEffect::TEXTURE_EFFECT)
    {
        RemoveByIndex(m_kLights, _pkEffect);
        return;
    }
    NiTextureEffect *pkTexture = static_cast<NiTextureEffect *>(_pkEffect);
    // The type chooses where to look, so it must still be what it was when the effect was added;
    // otherwise the entry stays behind in its old place.
    switch (pkTexture->GetTextureType())
    {
    case NiTextureEffect::PROJECTED_LIGHT:
        RemoveByIndex(m_kProjLights, pkTexture);
        break;
    case NiTextureEffect::PROJECTED_SHADOW:
        RemoveByIndex(m_kProjShadows, pkTexture);
        break;
    case NiTextureEffect::ENVIRONMENT_MAP:
        // The slot may meanwhile hold a later effect, which must survive the removal of this one.
        if (m_pkEnvMap == pkTexture)
            m_pkEnvMap = nullptr;
        break;
    case NiTextureEffect::FOG_MAP:
        if (m_pkFogMap == pkTexture)
            m_pkFogMap = nullptr;
        break;
    default:
        break;
    }
    // Recomputed from what is left: removing one of two projected lights keeps the flag set,
    // removing the last texture effect clears it.
    m_bMultiTexture = !m_kProjLights.IsEmpty() || !m_kProjShadows.IsEmpty() || m_pkEnvMap || m_pkFogMap;
}

// Returns a new state with its own lists, so adding or removing effects in one does not alter the
// other. The effects themselves are shared between both.
NiDynamicEffectState *NiDynamicEffectState::Copy() const
{
    NiDynamicEffectState *pkCopy = new NiDynamicEffectState;
    pkCopy->m_bMultiTexture = m_bMultiTexture;
    CopyList(m_kLights, pkCopy->m_kLights);
    CopyList(m_kProjLights, pkCopy->m_kProjLights);
    CopyList(m_kProjShadows, pkCopy->m_kProjShadows);
    pkCopy->m_pkEnvMap = m_pkEnvMap;
    pkCopy->m_pkFogMap = m_pkFogMap;
    return pkCopy;
}

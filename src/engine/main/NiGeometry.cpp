// Geometry leaves: states handed down by the scene graph, culling into the sorter or straight
// to the renderer, skinned bounds, baked transforms, cloning and the stream form.
#include "engine/main/NiGeometry.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTimeController.h"

// Gives drawable leaves their states, bounds and culling, and their clone and stream forms. The
// scene graph first hands down properties, effects and transforms; culling then stores the plane
// mask and either lets the renderer's sorter collect the leaf or draws it at once, which ends in
// the draw of the concrete kind. Geometry data may be shared between leaves, so a bound, a
// consistency mark or a baked transform written into it shows in every leaf that uses it. Loading
// runs in steps that must keep their order: read the link IDs, resolve them in the same order,
// then check the skin against the mesh and apply the shader.
NiImplementRTTI(NiGeometry, NiAVObject);
NiImplementRTTI(NiTriBasedGeom, NiGeometry);
NiImplementRTTI(NiTriShape, NiTriBasedGeom);

namespace
{
// Files older than this end a geometry's record after its two link IDs, so the reader must not
// look for the shader byte in them.
constexpr ui32x VERSION_SHADER = NiStream::MakeVersion(5, 0, 0, 21);

// The inverse transpose of a normal transform: the adjugate transposed over the determinant,
// or the adjugate alone when the matrix is (nearly) singular.
NiMatrix3 fn_kNormalMatrix(const NiMatrix3 &_rkM)
{
    // For a stretch by 2 along x the adjugate is diag(1, 2, 2) and the determinant 2, which gives
    // diag(0.5, 1, 1): normals of a stretched surface lean away from the stretch, which the plain
    // matrix would get wrong.
    const auto &e = _rkM.m_pEntry;
    NiMatrix3 kAdj(e[1][1] * e[2][2] - e[1][2] * e[2][1], e[0][2] * e[2][1] - e[0][1] * e[2][2], e[0][1] * e[1][2] - e[0][2] * e[1][1],
                   e[1][2] * e[2][0] - e[1][0] * e[2][2], e[0][0] * e[2][2] - e[0][2] * e[2][0], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                   e[1][0] * e[2][1] - e[1][1] * e[2][0], e[0][1] * e[2][0] - e[0][0] * e[2][1], e[0][0] * e[1][1] - e[0][1] * e[1][0]);
    // Expands along the first row, reusing the first column of the adjugate as the cofactors.
    f32x fDet = e[0][0] * kAdj.m_pEntry[0][0] + e[0][1] * kAdj.m_pEntry[1][0] + e[0][2] * kAdj.m_pEntry[2][0];
    // The adjugate differs from the inverse by the factor of the determinant alone, so leaving out
    // the division changes the length of a normal and not its line. A uniform scale of 0.005 has a
    // determinant of 1.25e-7 and takes this way out instead of multiplying by a huge number.
    NiMatrix3 kInverse = (fDet > 1e-6f || fDet < -1e-6f) ? kAdj * (1.0f / fDet) : kAdj;
    return kInverse.Transpose();
}
} // namespace

// The mask starts with all planes active, so a geometry drawn before it was ever culled hands the
// renderer the full set.
NiGeometry::NiGeometry() : m_uiActivePlanes(NiCamera::ALL_PLANES)
{
}

NiGeometry::NiGeometry(NiGeometryData *_pkModelData) : m_spModelData(_pkModelData), m_uiActivePlanes(NiCamera::ALL_PLANES)
{
}

// The factory is called while the shader, data and states are still held; the references are
// dropped after that, before the base class is torn down.
NiGeometry::~NiGeometry()
{
    NiShaderFactory::StaticRemoveShader(this);
    m_spShader = nullptr;
    m_spSkinInstance = nullptr;
    m_spModelData = nullptr;
    m_spEffectState = nullptr;
    m_spPropertyState = nullptr;
}

NiSkinInstance *NiGeometry::GetSkinInstance() const
{
    return m_spSkinInstance;
}

// Stands here because the header merely forward-declares the skin class, and changing the pointer
// adjusts reference counts. The skin is not compared with the mesh: that check belongs to
// PostLinkObject, so a caller must pass a skin whose vertex numbers fit the model data.
void NiGeometry::SetSkinInstance(NiSkinInstance *_pkSkinInstance)
{
    m_spSkinInstance = _pkSkinInstance;
}

void NiGeometry::SetModelData(NiGeometryData *_pkModelData)
{
    // CopyMembers relies on this when it clones a geometry without data. It also means the data
    // cannot be cleared through this method.
    if (!_pkModelData)
        return;
    m_spModelData = _pkModelData;
    // The collision object sizes its world copies from the new data.
    if (m_spCollisionObject)
    {
        // The order matters: the collision object learns its owner, sizes its arrays from the new
        // data, and then fills them with world positions.
        m_spCollisionObject->SetSceneObject(this);
        m_spCollisionObject->RecreateFromModelData();
        m_spCollisionObject->UpdateWorldData();
    }
}

void NiGeometry::ComputeNormals()
{
    if (m_spModelData)
        m_spModelData->ComputeNormals();
}

// Decides whether the vertices will change from frame to frame, and writes the answer into the
// data itself. With data shared by several geometries, the last call decides for them all.
void NiGeometry::ComputeConsistency(bool _bAssumeHardwareSkinning)
{
    if (!m_spModelData)
        return;
    bool bVolatile = false;
    // One controller that touches the vertices settles the matter, so the walk stops there.
    for (NiTimeController *pk = GetControllerHead(); pk && !bVolatile; pk = pk->GetNext())
        bVolatile = pk->AffectsVertices();
    if (!bVolatile && m_spSkinInstance)
    {
        NiRenderer *pkRenderer = NiRenderer::GetRenderer();
        // A skin without a partition counts as software skinned. With a partition the data stays
        // static if the caller assumes hardware skinning or the current renderer reports it; no
        // renderer and no assumption gives volatile.
        bVolatile = !m_spSkinInstance->GetSkinPartition() ||
                    (!_bAssumeHardwareSkinning && !(pkRenderer && (pkRenderer->GetFlags() & NiRenderer::CAPS_HARDWARESKINNING)));
    }
    m_spModelData->SetConsistency(bVolatile ? NiGeometryData::VOLATILE : NiGeometryData::STATIC);
}

void NiGeometry::DrawImmediate(NiRenderer *_pkRenderer)
{
    if (!_pkRenderer)
        return;
    // These are the states left by the last propagation and the mask left by the last culling;
    // nothing is recomputed here, so a draw without those steps uses what was stored before.
    _pkRenderer->SetCurrentPropertyState(m_spPropertyState);
    _pkRenderer->SetCurrentEffectState(m_spEffectState);
    _pkRenderer->SetCurrentPlaneMask(m_uiActivePlanes);
    for (NiTimeController *pk = GetControllerHead(); pk; pk = pk->GetNext())
        pk->BeforeDisplay();
    RenderWith(_pkRenderer);
}

void NiGeometry::AddToVisibleSet(NiCamera *_pkCuller)
{
    if (!_pkCuller)
        return;
    // Stored before the sorter is asked: a collected object is not drawn here, and a later draw
    // must still find the planes of this culling pass.
    m_uiActivePlanes = _pkCuller->GetActivePlaneMask();
    NiRenderer *pkRenderer = _pkCuller->GetRenderer();
    if (!pkRenderer)
        return;
    NiAccumulator *pkSorter = pkRenderer->GetSorter();
    // True means the sorter has taken the object over, and drawing it here as well would show it
    // twice. Without a sorter, or when it declines, the object is drawn at once.
    if (pkSorter && pkSorter->CollectObject(this))
        return;
    DrawImmediate(pkRenderer);
}

// Shares the parent's state when the geometry has no properties of its own, which saves a copy per
// leaf. Otherwise it builds a private copy and sets its own properties on top, leaving the
// parent's state untouched for the siblings. A null parent state leads to a fresh default one, so
// the geometry ends up with a state either way.
void NiGeometry::PropagateProperties(NiPropertyState *_pkState)
{
    if (m_kProperties.IsEmpty() && _pkState)
    {
        m_spPropertyState = _pkState;
        return;
    }
    NiPropertyState *pkState = _pkState ? new NiPropertyState(*_pkState) : new NiPropertyState;
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
        pkState->SetProperty(m_kProperties.Get(kPos));
    m_spPropertyState = pkState;
}

void NiGeometry::PropagateEffects(NiDynamicEffectState *_pkState)
{
    m_spEffectState = _pkState;
}

void NiGeometry::PropagateLightsOnly(NiDynamicEffectState *_pkState)
{
    if (!_pkState || !_pkState->HasTextureEffects())
    {
        m_spEffectState = _pkState;
        return;
    }
    // The incoming state may be shared with other leaves, so the lights go into a new one instead
    // of the texture effects being removed from the old.
    NiDynamicEffectState *pkLights = new NiDynamicEffectState;
    const NiTPointerList<NiDynamicEffect *> &rkLights = _pkState->GetLightList();
    for (NiTListIterator kPos = rkLights.GetHeadPos(); kPos; kPos = rkLights.GetNextPos(kPos))
        pkLights->AddEffect(rkLights.Get(kPos));
    m_spEffectState = pkLights;
}

// Without data the previous world bound stays. For a skin the model bound is first refitted from
// the bones and written back to the data, because the world bound is derived from that stored
// value.
void NiGeometry::ComputeWorldBound()
{
    if (!m_spModelData)
        return;
    if (m_spSkinInstance)
    {
        NiBound kBound = m_spModelData->GetBound();
        m_spSkinInstance->UpdateModelBound(kBound);
        m_spModelData->SetBound(kBound);
    }
    m_kWorldBound.Update(m_spModelData->GetBound(), m_kWorld);
}

void NiGeometry::SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid)
{
    // The base class goes first, so that its answers can be overruled for a skin: the bones move
    // the mesh even when the geometry's own transform stands still, and it therefore needs updates
    // and cannot count as rigid.
    NiAVObject::SetPartialUpdateFlags(_rbSelective, _bTransforms, _rbRigid);
    if (m_spSkinInstance)
    {
        SetSelectiveUpdateTransforms(true);
        SetSelectiveUpdate(true);
        _rbSelective = true;
        _rbRigid = false;
    }
}

// Bakes a rotation and translation into the vertices and normals, so geometries sharing the data
// move with it. The local transform itself is not changed.
void NiGeometry::ApplyTransform(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, bool _bOnLeft)
{
    if (!m_spModelData)
        return;
    NiMatrix3 kRotate = _rkRotate;
    NiPoint3 kTranslate = _rkTranslate;
    if (_bOnLeft)
    {
        // A left transform acts after the local one, so it is rewritten as an equal transform in
        // model space: rotation R'AR and translation R'(AT + t - T) / s. With no rotations, scale
        // 2, T.x = 1 and t.x = 4 the shift is (1 + 4 - 1) / 2 = 2; a vertex at 0 then lands at 2 *
        // 2 + 1 = 5, which is its old place 1 plus 4.
        const NiMatrix3 &rkR = m_kLocal.m_Rotate;
        const NiPoint3 &rkT = m_kLocal.m_Translate;
        kRotate = rkR.TransposeMultiply(_rkRotate * rkR);
        kTranslate = rkR.Transpose() * (_rkRotate * rkT + _rkTranslate - rkT) / m_kLocal.m_fScale;
    }
    // Dynamic data may use just the front part of its arrays; the clamp keeps the loops inside the
    // arrays if the active count is larger.
    ui16x usCount = m_spModelData->GetActiveVertexCount();
    if (usCount > m_spModelData->GetVertexCount())
        usCount = m_spModelData->GetVertexCount();
    if (NiPoint3 *pkVertex = m_spModelData->GetVertices())
    {
        for (ui16x us = 0; us < usCount; us++)
            pkVertex[us] = kRotate * pkVertex[us] + kTranslate;
        NiBound kBound;
        // The bound is fitted anew to the moved vertices, and the change mark records that copies
        // made from the old positions are out of date.
        kBound.ComputeFromData(usCount, pkVertex);
        m_spModelData->SetBound(kBound);
        m_spModelData->MarkAsChanged(NiGeometryData::VERTEX_MASK);
    }
    if (NiPoint3 *pkNormal = m_spModelData->GetNormals())
    {
        // For a pure rotation this gives the rotation back; the two differ once the matrix
        // stretches or shears.
        NiMatrix3 kNormal = fn_kNormalMatrix(kRotate);
        for (ui16x us = 0; us < usCount; us++)
            pkNormal[us] = kNormal * pkNormal[us];
        m_spModelData->MarkAsChanged(NiGeometryData::NORMAL_MASK);
    }
}

void NiGeometry::ReleaseRendererData(NiRenderer *_pkRenderer)
{
    NiAVObject::ReleaseRendererData(_pkRenderer);
    if (!_pkRenderer)
        return;
    if (m_spModelData)
        _pkRenderer->PurgeGeometryData(m_spModelData);
    if (m_spSkinInstance)
    {
        _pkRenderer->PurgeSkinInstance(m_spSkinInstance);
        if (NiSkinPartition *pkPartition = m_spSkinInstance->GetSkinPartition())
            _pkRenderer->PurgeSkinPartitionRendererData(pkPartition);
    }
}

// ---------------------------------------------------------------------------------------
// Cloning

void NiGeometry::CopyMembers(NiGeometry *_pkClone, NiCloningProcess &_rkCloning)
{
    NiAVObject::CopyMembers(_pkClone, _rkCloning);
    // The clone points to the same data instead of copying the arrays. The skin is left out here,
    // because its clone can be settled only in ProcessClone.
    _pkClone->SetModelData(m_spModelData);
    _pkClone->m_uiActivePlanes = m_uiActivePlanes;
    if (m_spShader)
    {
        // A placeholder is duplicated as a name and implementation pair; other shaders go through
        // the factory, which is handed the clone to apply them to.
        if (m_spShader->IsPlaceholder())
            _pkClone->m_spShader = new NiShader(m_spShader->GetName(), m_spShader->GetImplementation());
        else
            NiShaderFactory::StaticApplyShader(_pkClone, m_spShader->GetName(), m_spShader->GetImplementation());
    }
}

// Second step of cloning, run on the source object: it looks up its own clone and gives it a skin.
// Nothing is done for a geometry without a skin, without a clone, or registered as its own clone.
void NiGeometry::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiAVObject::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (!m_spSkinInstance || !_rkCloning.GetClone(this, pkCloneObject) || pkCloneObject == this)
        return;
    NiObject *pkSkinClone = nullptr;
    // A skin already cloned in this process is reused, so geometries that shared a skin share the
    // cloned one too.
    if (!_rkCloning.GetClone(m_spSkinInstance, pkSkinClone))
    {
        pkSkinClone = m_spSkinInstance->CreateClone(_rkCloning);
        m_spSkinInstance->ProcessClone(_rkCloning);
    }
    static_cast<NiGeometry *>(pkCloneObject)->m_spSkinInstance = static_cast<NiSkinInstance *>(pkSkinClone);
}

bool NiGeometry::IsEqual(NiObject *_pkObject)
{
    if (!NiAVObject::IsEqual(_pkObject))
        return false;
    NiGeometry *pkOther = static_cast<NiGeometry *>(_pkObject);
    // The double negation compares presence: one null and one set pointer differ, while two nulls
    // pass on to the next test. Shader, states and plane mask take no part in the comparison.
    if (!m_spSkinInstance != !pkOther->m_spSkinInstance)
        return false;
    if (m_spSkinInstance && !m_spSkinInstance->IsEqual(pkOther->m_spSkinInstance))
        return false;
    if (!m_spModelData != !pkOther->m_spModelData)
        return false;
    return !m_spModelData || m_spModelData->IsEqual(pkOther->m_spModelData);
}

void NiGeometry::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiAVObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiGeometry::ms_RTTI.GetName()));
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiGeometry::LoadBinary(NiStream &_rkStream)
{
    NiAVObject::LoadBinary(_rkStream);
    // First the model data, then the skin. LinkObject fetches them by position, so the order here,
    // there and in SaveBinary must stay the same.
    _rkStream.ReadLinkID();
    _rkStream.ReadLinkID();
    if (_rkStream.GetFileVersion() < VERSION_SHADER || _rkStream.HasFailed())
        return;
    ui8x ucHasShader = 0;
    if (!_rkStream.ReadUInt8(ucHasShader) || !ucHasShader)
        return;
    char *pcName = _rkStream.LoadCString();
    ui32x uiImplementation = 0;
    _rkStream.ReadUInt32(uiImplementation);
    // Holds just the name and implementation for now; PostLinkObject asks the factory for the real
    // shader once the objects are linked.
    m_spShader = new NiShader(pcName, uiImplementation);
    delete[] pcName;
}

void NiGeometry::LinkObject(NiStream &_rkStream)
{
    NiAVObject::LinkObject(_rkStream);
    m_spModelData = _rkStream.GetObjectFromLinkIDAs<NiGeometryData>();
    m_spSkinInstance = _rkStream.GetObjectFromLinkIDAs<NiSkinInstance>();
}

void NiGeometry::PostLinkObject(NiStream &_rkStream)
{
    NiAVObject::PostLinkObject(_rkStream);
    // Skinning and the renderer index the mesh with the skin's vertex and bone numbers.
    if (m_spSkinInstance && m_spModelData)
    {
        NiSkinData *pkData = m_spSkinInstance->GetSkinData();
        NiSkinPartition *pkPartition = m_spSkinInstance->GetSkinPartition();
        // The skin instance's own partition has priority; the one in the skin data is a fallback
        // and must pass the same test.
        if (!pkPartition && pkData)
            pkPartition = pkData->GetSkinPartition();
        ui16x usVertices = m_spModelData->GetVertexCount();
        // Vertex numbers count from 0, so with 100 vertices 99 is the largest allowed and 100
        // damages the stream.
        if ((pkData && pkData->GetLargestWeightedVertex() >= i32x(usVertices)) ||
            (pkPartition && !pkPartition->FitsMesh(usVertices, pkData ? pkData->GetBoneCount() : 0)))
        {
            _rkStream.SetDamaged("a skin that names vertices or bones beyond its mesh");
            return;
        }
    }
    if (m_spShader && m_spShader->GetName())
        NiShaderFactory::StaticApplyShader(this, m_spShader->GetName(), m_spShader->GetImplementation());
}

bool NiGeometry::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiAVObject::RegisterStreamables(_rkStream))
        return false;
    // The results are not looked at: data or a skin shared with another geometry may be registered
    // already, which is no failure.
    if (m_spModelData)
        m_spModelData->RegisterStreamables(_rkStream);
    if (m_spSkinInstance)
        m_spSkinInstance->RegisterStreamables(_rkStream);
    return true;
}

void NiGeometry::SaveBinary(NiStream &_rkStream)
{
    NiAVObject::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spModelData);
    _rkStream.SaveLinkID(m_spSkinInstance);
    // A shader without a name could not be found again on loading, so it is written as none.
    if (m_spShader && m_spShader->GetName())
    {
        _rkStream.WriteUInt8(1);
        _rkStream.SaveCString(m_spShader->GetName());
        _rkStream.WriteUInt32(m_spShader->GetImplementation());
    }
    else
    {
        _rkStream.WriteUInt8(0);
    }
}

// ---------------------------------------------------------------------------------------
// Triangle geometry

void NiTriBasedGeom::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiGeometry::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTriBasedGeom::ms_RTTI.GetName()));
}

// The arrays must come from new[] or be null, since the data object releases them with delete[].
NiTriShape::NiTriShape(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                       ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles, ui16x *_pusTriList)
    : NiTriBasedGeom(new NiTriShapeData(_usVertices, _pkVertex, _pkNormal, _pkColor, _pkTexture, _usNumTextureSets, _usNBTMethod,
                                        _usTriangles, _pusTriList))
{
}

NiObject *NiTriShape::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTriShape *pkClone = new NiTriShape;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiTriShape::LinkObject(NiStream &_rkStream)
{
    NiGeometry::LinkObject(_rkStream);
    // The renderer draws a triangle list from triangle-list data only.
    if (m_spModelData && !NiIsKindOf<NiTriShapeData>(m_spModelData))
    {
        // The base class accepts any geometry data. The wrong object is reported before the
        // pointer is dropped, and GetTriangle's cast depends on it being dropped.
        _rkStream.SetLinkError(m_spModelData);
        m_spModelData = nullptr;
    }
}

void NiTriShape::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTriBasedGeom::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTriShape::ms_RTTI.GetName()));
}

// The pointers lead into the vertex array itself, so writing through them moves the shared vertex,
// and they go stale when the array is replaced. The data must be set and the triangle number in
// range; nothing is checked here.
void NiTriShape::GetTriangle(ui16x _usTriangle, NiPoint3 *&_rpkP0, NiPoint3 *&_rpkP1, NiPoint3 *&_rpkP2)
{
    NiTriShapeData *pkData = static_cast<NiTriShapeData *>(static_cast<NiGeometryData *>(m_spModelData));
    ui16x us0, us1, us2;
    pkData->GetTriangleIndices(_usTriangle, us0, us1, us2);
    NiPoint3 *pkVertex = pkData->GetVertices();
    _rpkP0 = pkVertex + us0;
    _rpkP1 = pkVertex + us1;
    _rpkP2 = pkVertex + us2;
}

void NiTriShape::RenderWith(NiRenderer *_pkRenderer)
{
    _pkRenderer->RenderShape(this);
}

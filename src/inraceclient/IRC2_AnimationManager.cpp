// The rider animation manager: the clip cache, the pools of skinned vertex data, the baking of
// cycles and transitions, and each rider's frame from its clock.
#include "inraceclient/IRC2_AnimationManager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiControllerSequence.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiSkinInstance.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_OptimizeCyclist.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Bakes the riders' skinned animation into cached vertex frames, then picks one frame per rider
// from that rider's clock. Initialisation loads the actor, collects the LOD meshes and gives each
// one a pool of vertex buffers, so it has to run before frames are requested. A frame request
// looks up a cycle or transition clip in the LOD's map and bakes it on a miss, posing the single
// shared actor step by step and deforming the mesh into pool buffers. Each request renews the
// clip's lifetime; the periodic release pass counts it down and returns expired buffers to their
// pool.
const char *const IRC2_CAnimationManager::s_szCyclistFile = "./ZV_Meshes/Cycliste/cycliste2.kfm";

namespace
{
// One factor per LOD; every LOD bakes at 16 frames per second.
const f32x s_a5_fLODFrameRateFactor[IRC2_CAnimationManager::NUM_LODS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

// Makes a deep copy with its own arrays, so that deforming one copy leaves the source mesh and the
// other copies alone. The arrays are not freed here because the new NiTriShapeData takes them
// over. Vertex colours are not copied.
NiTriShapeData *fn_poCopyData(const NiTriShapeData *_poSource)
{
    const ui16x usVertices = _poSource->GetVertexCount();
    // GetNormalCount is used instead of the vertex count because the normal block may also hold
    // binormals and tangents, which m_fn_vBakeFrame writes behind the normals.
    const ui32x uiNormals = _poSource->GetNormals() ? _poSource->GetNormalCount() : 0;
    const ui16x usSets = _poSource->GetTextureSets();
    NiPoint3 *poVertices = new NiPoint3[usVertices ? usVertices : 1];
    std::copy_n(_poSource->GetVertices(), usVertices, poVertices);
    NiPoint3 *poNormals = nullptr;
    if (uiNormals)
    {
        poNormals = new NiPoint3[uiNormals];
        std::copy_n(_poSource->GetNormals(), uiNormals, poNormals);
    }
    NiPoint2 *poUVs = nullptr;
    if (usSets && _poSource->GetTextures())
    {
        poUVs = new NiPoint2[ui32x(usVertices) * usSets];
        std::copy_n(_poSource->GetTextures(), ui32x(usVertices) * usSets, poUVs);
    }
    const ui32x uiIndices = ui32x(_poSource->GetTriangleCount()) * 3;
    // The trailing parentheses zero the indices, so a source without a triangle list yields
    // degenerate triangles and not random indices.
    ui16x *pusIndices = new ui16x[uiIndices ? uiIndices : 3]();
    if (_poSource->GetTriList())
        std::copy_n(_poSource->GetTriList(), uiIndices, pusIndices);
    NiTriShapeData *poCopy = new NiTriShapeData(usVertices, poVertices, poNormals, nullptr, poUVs, poUVs ? usSets : 0,
                                                _poSource->GetNormalBinormalTangentMethod(), _poSource->GetTriangleCount(), pusIndices);
    poCopy->SetBound(_poSource->GetBound());
    return poCopy;
}
} // namespace

// ---------------------------------------------------------------- frame pool

IRC2_CFramePool::IRC2_CFramePool(NiTriShape *_poMesh) : m_spMesh(_poMesh)
{
    // A null mesh, or one without triangle data, leaves the counts at zero. Taking a new buffer
    // still dereferences the mesh, so such a pool must not be asked for one.
    NiGeometryData *poData = _poMesh ? _poMesh->GetModelData() : nullptr;
    NiTriShapeData *poShapeData = NiDynamicCast<NiTriShapeData>(poData);
    m_iNumVertices = poData ? poData->GetVertexCount() : 0;
    m_iNumTriangles = poShapeData ? poShapeData->GetTriangleCount() : 0;
}

// Reuses the buffer given back last and copies the mesh data only when none is free. A reused
// buffer still holds its old pose, so the caller has to overwrite it.
NiTriShapeDataPtr IRC2_CFramePool::m_fn_spTake()
{
    ++m_iNumUsed;
    if (!m_vecFree.empty())
    {
        NiTriShapeDataPtr spData = m_vecFree.back();
        m_vecFree.pop_back();
        --m_iNumFree;
        return spData;
    }
    return fn_poCopyData(NiDynamicCast<NiTriShapeData>(m_spMesh->GetModelData()));
}

// Accepts only buffers with this mesh's vertex and triangle counts, since m_fn_spTake hands them
// out again without checking. A null or mismatched buffer leaves the counters unchanged.
void IRC2_CFramePool::m_fn_vGiveBack(NiTriShapeData *_poData)
{
    if (!_poData)
        return;
    ZV_ASSERT(_poData->GetVertexCount() == m_iNumVertices, "not the expected vertex count number");
    ZV_ASSERT(_poData->GetTriangleCount() == m_iNumTriangles, "not the expected triangle count number");
    if (_poData->GetVertexCount() != m_iNumVertices || _poData->GetTriangleCount() != m_iNumTriangles)
        return;
    --m_iNumUsed;
    ++m_iNumFree;
    m_vecFree.push_back(_poData);
}

// ---------------------------------------------------------------- manager

IRC2_CAnimationManager::IRC2_CAnimationManager()
{
    for (i32x i = 0; i < NUM_CLIPS; ++i)
        m_dqFreeClips.push_back(i);
}

IRC2_CAnimationManager::~IRC2_CAnimationManager()
{
    m_fn_vRelease();
}

// Clips are reset directly and not through m_fn_vFreeEntry, since the pools are deleted right
// after and there is no point in handing buffers back. The free list is cleared and refilled, so
// each entry appears in it once.
void IRC2_CAnimationManager::m_fn_vRelease()
{
    m_spFrontWheel = m_spRearWheel = m_spHead = nullptr;
    m_dqFreeClips.clear();
    for (i32x i = 0; i < NUM_CLIPS; ++i)
    {
        m_a256_oClips[i] = IRC2_SClip();
        m_dqFreeClips.push_back(i);
    }
    for (SLODBlock &roBlock : m_a5_oLODs)
    {
        roBlock.m_mapClips.clear();
        delete roBlock.m_poPool;
        roBlock.m_poPool = nullptr;
    }
    m_vecLODs.clear();
    m_spActor = nullptr;
}

void IRC2_CAnimationManager::m_fn_vInit(i32x _bTimeTrial, const char *_szFile)
{
    Log::m_fn_poPrint("[client] ---------- animation manager init ----------\n");
    m_fn_vInit_1(_bTimeTrial, _szFile);
    Log::m_fn_poPrint("[client] LOD infos:\n");
    for (i32x i = 0; i < i32x(m_vecLODs.size()) && i < NUM_LODS; ++i)
    {
        IRC2_CFramePool *poPool = new IRC2_CFramePool(m_vecLODs[size_t(i)]);
        m_a5_oLODs[i].m_poPool = poPool;
        // All buffers are taken before any is given back. Giving each one back at once would make
        // the pool hand out the same buffer again and leave just one in reserve.
        std::vector<NiTriShapeDataPtr> vecTaken;
        for (i32x j = 0; j < INITIAL_FREE_BUFFERS; ++j)
            vecTaken.push_back(poPool->m_fn_spTake());
        for (NiTriShapeData *poData : vecTaken)
            poPool->m_fn_vGiveBack(poData);
        Log::m_fn_poPrint("[client]\t index %i: %i vertices\n", i, poPool->m_iNumVertices);
    }
    Log::m_fn_poPrint("[client] ----------\n");
    m_fn_vInit_2(_bTimeTrial, i32x(m_vecLODs.size()));
    Log::m_fn_poPrint("[client] ---------- animation manager ok ----------\n");
}

// On a missing file or root node m_vecLODs is left as it was; when it is empty, no pools are made
// and every frame request returns null.
void IRC2_CAnimationManager::m_fn_vInit_1(i32x _bTimeTrial, const char *_szFile)
{
    m_spActor = NiKFMActorManager::Create(_szFile, false);
    ZV_ASSERT(m_spActor.GetRaw() != NULL, "missing cyclist file");
    NiNode *poRoot = m_spActor ? NiDynamicCast<NiNode>(m_spActor->GetNIFRoot()) : nullptr;
    if (!poRoot)
    {
        Log::m_fn_poPrint("[client] missing cyclist file '%s': riders have no shape\n", _szFile ? _szFile : "");
        return;
    }
    poRoot->Update(0.0f);
    poRoot->RefreshProperties();
    poRoot->RefreshEffects();
    const i32x iOption5 = i32x(RegFire1(ReadOption, 5));
    m_vecLODs = fn_vOptimizeCyclist(poRoot, _bTimeTrial, iOption5);
    // The LOD blocks are a fixed array of NUM_LODS, so extra meshes are dropped here to keep each
    // LOD index within it.
    if (m_vecLODs.size() > size_t(NUM_LODS))
        m_vecLODs.resize(NUM_LODS);
    poRoot->Update(0.0f);
}

// Deletes the pools of LODs that have no mesh, which makes the bake methods refuse those LODs. The
// three nodes may be absent: m_fn_vBakeFrame tests each one before reading its transform.
void IRC2_CAnimationManager::m_fn_vInit_2(i32x, i32x _iNumLODs)
{
    for (i32x i = std::max(_iNumLODs, 0); i < NUM_LODS; ++i)
    {
        delete m_a5_oLODs[i].m_poPool;
        m_a5_oLODs[i].m_poPool = nullptr;
    }
    NiAVObject *poRoot = m_spActor ? m_spActor->GetNIFRoot() : nullptr;
    if (!poRoot)
        return;
    m_spFrontWheel = poRoot->FindByName("RourAvDummy");
    m_spRearWheel = poRoot->FindByName("RoueArDummy");
    m_spHead = poRoot->FindByName("Bip01 Head");
}

// Option 3 at zero turns blending off for every code, before the list is consulted.
bool IRC2_CAnimationManager::s_fn_bIsBlendable(i32x _iCode)
{
    if (RegFire1(ReadOption, 3) == 0.0f)
        return false;
    static const i32x s_a17_iBlendable[] = {0, 2, 3, 5, 26, 27, 28, 29, 31, 32, 33, 34, 38, 45, 46, 47, 48};
    return std::find(std::begin(s_a17_iBlendable), std::end(s_a17_iBlendable), _iCode) != std::end(s_a17_iBlendable);
}

// Returns -1 both for a LOD out of range and for a clip that is not baked yet; the callers answer
// either with a bake attempt.
i32x IRC2_CAnimationManager::m_fn_iFindClip(i32x _iLOD, i32x _iKey) const
{
    if (_iLOD < 0 || _iLOD >= NUM_LODS)
        return -1;
    const auto it = m_a5_oLODs[_iLOD].m_mapClips.find(_iKey);
    return it != m_a5_oLODs[_iLOD].m_mapClips.end() ? it->second : -1;
}

// Gives the playing time in seconds with the frequency applied: keys from 0 to 2 at frequency 2
// last 1 second. A missing sequence, a frequency that is not positive or a result that is not
// finite gives 0, which the bakes turn into a single frame.
f32x IRC2_CAnimationManager::m_fn_fGetDuration(i32x _iCode) const
{
    NiControllerSequence *poSequence = m_spActor && _iCode >= 0 ? m_spActor->GetSequence(ui32x(_iCode)) : nullptr;
    if (!poSequence || !(poSequence->GetFrequency() > 0.0f))
        return 0.0f;
    const f32x fDuration = (poSequence->GetEndKeyTime() - poSequence->GetBeginKeyTime()) / poSequence->GetFrequency();
    return std::isfinite(fDuration) && fDuration > 0.0f ? fDuration : 0.0f;
}

i32x IRC2_CAnimationManager::m_fn_iTakeEntry()
{
    // The cache never hands out an entry it does not have.
    if (m_dqFreeClips.empty())
    {
        // The flag limits the message to one print, because a full cache would otherwise log on
        // every frame request that misses.
        if (!m_bFullLogged)
            Log::m_fn_poPrint("[client] the %d animation clips are in use: no further clip is baked\n", i32x(NUM_CLIPS));
        m_bFullLogged = true;
        return -1;
    }
    const i32x iEntry = m_dqFreeClips.front();
    m_dqFreeClips.pop_front();
    return iEntry;
}

// Buffers go back to the pool and the map entry is erased before the clip is reset, because the
// reset loses the LOD and key both steps need. A key left in the map would lead later lookups to
// an empty or reassigned entry.
void IRC2_CAnimationManager::m_fn_vFreeEntry(i32x _iEntry)
{
    IRC2_SClip &roClip = m_a256_oClips[_iEntry];
    IRC2_CFramePool *poPool = m_fn_poGetPool(roClip.m_iLOD);
    for (IRC2_SFrame &roFrame : roClip.m_vecFrames)
        if (poPool)
            poPool->m_fn_vGiveBack(roFrame.m_spData);
    if (roClip.m_iLOD >= 0 && roClip.m_iLOD < NUM_LODS)
        m_a5_oLODs[roClip.m_iLOD].m_mapClips.erase(roClip.m_iKey);
    roClip = IRC2_SClip();
    m_dqFreeClips.push_back(_iEntry);
}

// Captures the pose the skeleton has now, so the caller must have updated both the actor and the
// root node for the wanted time. It also needs a valid LOD with a pool, which the bake methods
// check first.
void IRC2_CAnimationManager::m_fn_vBakeFrame(i32x _iLOD, IRC2_SClip &_roClip, f32x)
{
    NiTriShape *poMesh = m_fn_poGetLOD(_iLOD);
    IRC2_CFramePool *poPool = m_fn_poGetPool(_iLOD);
    IRC2_SFrame oFrame;
    oFrame.m_spData = poPool->m_fn_spTake();
    NiGeometryData *poSource = poMesh->GetModelData();
    NiSkinInstance *poSkin = poMesh->GetSkinInstance();
    NiTriShapeData *poTarget = oFrame.m_spData;
    const ui16x usVertices = poSource->GetVertexCount();
    NiPoint3 *poNormals = poTarget->GetNormals();
    // Normals and the two tangent-space sets share one block, each set one vertex count long. With
    // 500 vertices the second set starts at element 500 and the third at 1000.
    const bool bTangents = poNormals && poTarget->GetNormalBinormalTangentMethod() != 0;
    if (poSkin)
        poSkin->Deform(poSource->GetVertices(), poSource->GetNormals(), usVertices, poTarget->GetVertices(), poNormals,
                       bTangents ? poNormals + usVertices : nullptr, bTangents ? poNormals + 2 * usVertices : nullptr,
                       sizeof(NiPoint3));
    // The buffer is written in place, so the renderer has to be told that positions and normals
    // changed or it could keep drawing the previous contents.
    poTarget->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::NORMAL_MASK);
    NiBound oBound;
    // The bound is recomputed for each pose, since the one copied from the source mesh need not
    // enclose the deformed vertices.
    oBound.ComputeFromData(usVertices, poTarget->GetVertices());
    poTarget->SetBound(oBound);
    if (m_spFrontWheel)
        oFrame.m_oFrontWheel = m_spFrontWheel->GetWorldTransform();
    if (m_spRearWheel)
        oFrame.m_oRearWheel = m_spRearWheel->GetWorldTransform();
    if (m_spHead)
        oFrame.m_oHead = m_spHead->GetWorldTransform();
    _roClip.m_vecFrames.push_back(oFrame);
}

IRC2_SClip *IRC2_CAnimationManager::m_fn_poBakeCycle(i32x _iLOD, i32x _iCode, f32x _fFps)
{
    NiAVObject *poRoot = m_spActor ? m_spActor->GetNIFRoot() : nullptr;
    // Everything that can fail is tested before an entry is taken, so an early return does not
    // lose one from the free list.
    if (!poRoot || !m_fn_poGetPool(_iLOD) || !m_spActor->GetSequence(ui32x(_iCode)))
        return nullptr;
    const i32x iEntry = m_fn_iTakeEntry();
    if (iEntry < 0)
        return nullptr;
    const f32x fDuration = m_fn_fGetDuration(_iCode);
    // The frame count is rounded down, with at least one frame. A 1.3 second cycle at 16 frames
    // per second gives 20.8, so 20 frames spaced 0.065 seconds apart. The end time itself is not
    // baked, because playback wraps to frame 0 there.
    const i32x iCount = std::max(1, i32x(fDuration * _fFps));
    m_spActor->Reset();
    m_spActor->SetTargetAnimation(ui32x(_iCode));
    IRC2_SClip &roClip = m_a256_oClips[iEntry];
    for (i32x i = 0; i < iCount; ++i)
    {
        const f32x fTime = f32x(i) * fDuration / f32x(iCount);
        m_spActor->Update(fTime);
        // The actor update sets the local transforms; the root update carries them into the world
        // transforms that the skinning and the wheel and head nodes read.
        poRoot->Update(fTime);
        m_fn_vBakeFrame(_iLOD, roClip, fTime);
    }
    roClip.m_iKey = _iCode;
    roClip.m_iLOD = _iLOD;
    roClip.m_fDuration = fDuration;
    ++m_iNumBakes;
    return &roClip;
}

IRC2_SClip *IRC2_CAnimationManager::m_fn_poBakeTransition(i32x _iLOD, i32x _iFrom, i32x _iTo, f32x _fFps)
{
    NiAVObject *poRoot = m_spActor ? m_spActor->GetNIFRoot() : nullptr;
    NiControllerManager *poControllers = m_spActor ? m_spActor->GetControllerManager() : nullptr;
    NiControllerSequence *poFrom = m_spActor && _iFrom >= 0 ? m_spActor->GetSequence(ui32x(_iFrom)) : nullptr;
    NiControllerSequence *poTo = m_spActor && _iTo >= 0 ? m_spActor->GetSequence(ui32x(_iTo)) : nullptr;
    // A sequence cannot be cross-faded with itself, so equal codes are refused along with missing
    // sequences.
    if (!poRoot || !poControllers || !poFrom || !poTo || poFrom == poTo || !m_fn_poGetPool(_iLOD))
        return nullptr;
    const i32x iEntry = m_fn_iTakeEntry();
    if (iEntry < 0)
        return nullptr;
    const f32x fDurationA = m_fn_fGetDuration(_iFrom);
    const f32x fDurationB = m_fn_fGetDuration(_iTo);
    const f32x fMean = (fDurationA + fDurationB) / 2.0f;
    // The transition lasts the mean of both cycles: 1 and 2 seconds give 1.5 seconds, or 24 frames
    // at 16 per second.
    const i32x iCount = std::max(1, i32x(fMean * _fFps));
    m_spActor->Reset();
    // Both sequences are stretched to the transition's length; a zero-length one keeps its pace.
    if (fDurationB > 0.0f)
        poFrom->SetFrequency(fMean / fDurationB);
    if (fDurationA > 0.0f)
        poTo->SetFrequency(fMean / fDurationA);
    poFrom->Activate(0, true, 1.0f, 0.0f, nullptr);
    poControllers->CrossFade(poFrom, poTo, fMean, 0, true, 1.0f, nullptr);
    IRC2_SClip &roClip = m_a256_oClips[iEntry];
    for (i32x i = 0; i < iCount; ++i)
    {
        const f32x fTime = f32x(i) * fMean / f32x(iCount);
        m_spActor->Update(fTime);
        poRoot->Update(fTime);
        m_fn_vBakeFrame(_iLOD, roClip, fTime);
    }
    // The sequences are shared with the cycle bakes and m_fn_fGetDuration divides by the
    // frequency, so a leftover value would distort later durations.
    poFrom->SetFrequency(1.0f);
    poTo->SetFrequency(1.0f);
    m_spActor->Reset();
    roClip.m_iKey = (_iFrom + 1) * 256 + _iTo;
    roClip.m_iLOD = _iLOD;
    roClip.m_fDuration = fMean;
    ++m_iNumBakes;
    return &roClip;
}

// The bake fills an entry but does not register it; the map is updated here, with the index
// derived from the clip's place in the array. Renewing the lifetime on hits as well keeps a clip
// alive while riders use it.
IRC2_SClip *IRC2_CAnimationManager::m_fn_poGetCycle(i32x _iLOD, i32x _iCode, f32x _fFps, f32x _fLifeTime)
{
    const i32x iEntry = m_fn_iFindClip(_iLOD, _iCode);
    IRC2_SClip *poClip = iEntry >= 0 ? &m_a256_oClips[iEntry] : m_fn_poBakeCycle(_iLOD, _iCode, _fFps);
    if (poClip && iEntry < 0)
        m_a5_oLODs[_iLOD].m_mapClips[_iCode] = i32x(poClip - m_a256_oClips);
    if (poClip)
        poClip->m_fLifeTime = _fLifeTime;
    return poClip;
}

IRC2_SClip *IRC2_CAnimationManager::m_fn_poGetTransition(i32x _iLOD, i32x _iFrom, i32x _iTo, f32x _fFps, f32x _fLifeTime)
{
    // Transitions share the map with cycles, whose key is the plain code. With codes from 0 to 255
    // the two cannot collide: from 2 to 5 gives 3 * 256 + 5 = 773, and the lowest transition key
    // is 256.
    const i32x iKey = (_iFrom + 1) * 256 + _iTo;
    const i32x iEntry = m_fn_iFindClip(_iLOD, iKey);
    IRC2_SClip *poClip = iEntry >= 0 ? &m_a256_oClips[iEntry] : m_fn_poBakeTransition(_iLOD, _iFrom, _iTo, _fFps);
    if (poClip && iEntry < 0)
        m_a5_oLODs[_iLOD].m_mapClips[iKey] = i32x(poClip - m_a256_oClips);
    if (poClip)
        poClip->m_fLifeTime = _fLifeTime;
    return poClip;
}

// Returns a pointer into the cached clip, valid only until that clip is freed. It may also advance
// the rider's animation state, so it is more than a lookup. Null means no clip could be had for
// the current state.
const IRC2_SFrame *IRC2_CAnimationManager::m_fn_spGetFrame(i32x, IRC2_CCyclist *_poCyclist, i32x _iLOD)
{
    if (!_poCyclist || m_vecLODs.empty())
        return nullptr;
    _iLOD = std::clamp(_iLOD, 0, i32x(m_vecLODs.size()) - 1);
    const f32x fFps = FRAMES_PER_SECOND * s_a5_fLODFrameRateFactor[_iLOD];
    // Each pass either returns or moves the clip start to the clock, so two passes suffice.
    for (i32x iPass = 0; iPass < 3; ++iPass)
    {
        const i32x iCur = _poCyclist->m_iCurrentAnimation;
        const i32x iNext = _poCyclist->m_iNextAnimation;
        const i32x iChosen = _poCyclist->m_iChosenAnimation;
        IRC2_SClip *poClip = iCur != iNext && m_fn_bCanBlend(iCur, iNext)
                                 ? m_fn_poGetTransition(_iLOD, iCur, iNext, fFps, TRANSITION_LIFETIME)
                                 : m_fn_poGetCycle(_iLOD, iCur, fFps, CYCLE_LIFETIME);
        if (!poClip || poClip->m_vecFrames.empty())
            return nullptr;
        const i32x iNumFrames = i32x(poClip->m_vecFrames.size());
        const f32x fDuration = poClip->m_fDuration;
        f32x fElapsed = _poCyclist->m_fAnimationClock - _poCyclist->m_fClipStartTime;
        ZV_ASSERT(fElapsed >= 0.0f, "time should be positive");
        if (!(fElapsed >= 0.0f))
            fElapsed = 0.0f;
        i32x iIndex = 0;
        if (fDuration > 0.0f)
        {
            // Turns elapsed time into a looping frame index. With 20 frames over 1.3 seconds, 1.5
            // seconds elapsed gives 23.07, truncated to 23, which wraps to frame 3.
            const f64x dIndex = std::trunc(f64x(iNumFrames) / fDuration * fElapsed);
            iIndex = i32x(std::fmod(dIndex, f64x(iNumFrames)));
            ZV_ASSERT(iIndex >= 0, "index should not be negative");
            if (iIndex < 0)
                iIndex += iNumFrames;
        }
        // Animations change only when a loop restarts, so the motion is not cut midway. Index 0
        // alone would also match a clip that has just begun, hence the test for half the duration.
        // Nothing changes once current, next and chosen agree, and the last pass always returns
        // its frame.
        if (iIndex == 0 && _poCyclist->m_fAnimationClock > _poCyclist->m_fClipStartTime + fDuration / 2.0f &&
            !(iCur == iNext && iNext == iChosen) && iPass < 2)
        {
            _poCyclist->m_fClipStartTime = _poCyclist->m_fAnimationClock;
            if (m_fn_bCanBlend(iCur, iChosen))
            {
                // A blended change takes two steps. With current and next at 2 and 5 chosen, the
                // first wrap sets next to 5 and the 2 to 5 transition starts; when that wraps, 5
                // is passed on as the current animation and its cycle follows.
                if (iCur == iNext)
                    _poCyclist->m_iNextAnimation = iChosen;
                else
                    _poCyclist->m_fn_vSetCurrentAnimation(iNext);
            }
            else
            {
                // Without blending the rider goes straight to the chosen cycle, skipping any
                // transition.
                _poCyclist->m_iNextAnimation = iChosen;
                _poCyclist->m_fn_vSetCurrentAnimation(iChosen);
            }
            continue;
        }
        return &poClip->m_vecFrames[size_t(iIndex)];
    }
    return nullptr;
}

void IRC2_CAnimationManager::m_fn_vSetCyclistFrame(i32x _iIndex, IRC2_CCyclist *_poCyclist, NiTriShape *_poShape,
                                                   NiTransform *_a3_oTransforms)
{
    if (!_poCyclist)
        return;
    const i32x iLOD = m_vecLODs.empty() ? 0 : std::min(_poCyclist->m_iLOD, i32x(m_vecLODs.size()) - 1);
    const IRC2_SFrame *poFrame = m_fn_spGetFrame(_iIndex, _poCyclist, iLOD);
    // Without a frame the rider keeps the one it shows.
    if (!poFrame)
        return;
    // The shape is pointed at the cached buffer and nothing is copied, so riders on the same frame
    // and LOD share vertex data. It must not be modified through a shape.
    if (_poShape && _poShape->GetModelData() != poFrame->m_spData)
        _poShape->SetModelData(poFrame->m_spData);
    if (_a3_oTransforms)
    {
        // The caller's array needs room for three transforms, in the order front wheel, rear
        // wheel, head.
        _a3_oTransforms[0] = poFrame->m_oFrontWheel;
        _a3_oTransforms[1] = poFrame->m_oRearWheel;
        _a3_oTransforms[2] = poFrame->m_oHead;
    }
}

void IRC2_CAnimationManager::m_fn_vReleaseUnusedFrames(f32x _fDt)
{
    if (RegFire1(KeyState, 36))
    {
        Log::m_fn_poPrint("frame stats:\n");
        for (const SLODBlock &roBlock : m_a5_oLODs)
            if (roBlock.m_poPool)
                Log::m_fn_poPrint("\tframe stats (%i vertices):\n\tused : %i\n\tfree : %i\n", roBlock.m_poPool->m_iNumVertices,
                                  roBlock.m_poPool->m_iNumUsed, roBlock.m_poPool->m_iNumFree);
    }
    for (i32x i = 0; i < NUM_CLIPS; ++i)
    {
        IRC2_SClip &roClip = m_a256_oClips[i];
        // A negative key marks an entry without a clip.
        if (roClip.m_iKey < 0)
            continue;
        roClip.m_fLifeTime -= _fDt;
        IRC2_CFramePool *poPool = m_fn_poGetPool(roClip.m_iLOD);
        // An expired clip is freed only while its pool has fewer free buffers than used ones;
        // otherwise it stays cached and can be reused without a new bake. With 100 used and 40
        // free, freeing a 30-frame clip gives 70 and 70, so the next expired clip of that LOD
        // stays.
        if (roClip.m_fLifeTime < 0.0f && poPool && poPool->m_iNumFree < poPool->m_iNumUsed)
            m_fn_vFreeEntry(i);
    }
}

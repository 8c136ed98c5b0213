// The riders' animation: one shared animation set, the rider merged into one skinned mesh per
// level of detail, and clips baked into ready-skinned vertex data at 16 frames per second that
// every rider at the same LOD and code shares. A rider only swaps in the frame of its clip.
#pragma once
#include "engine/animation/NiKFMActorManager.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiTransform.h"
#include <deque>
#include <map>
#include <vector>

class IRC2_CCyclist;

// The vertex data buffers of one LOD, recycled between the clips.
class IRC2_CFramePool
{
public:
    explicit IRC2_CFramePool(NiTriShape *_poMesh);
    // A free buffer when there is one, else a new copy of the mesh's data.
    NiTriShapeDataPtr m_fn_spTake();
    void m_fn_vGiveBack(NiTriShapeData *_poData);

    i32x m_iNumUsed = 0;
    i32x m_iNumFree = 0;
    i32x m_iNumVertices;
    i32x m_iNumTriangles;

private:
    NiTriShapePtr m_spMesh;
    std::vector<NiTriShapeDataPtr> m_vecFree;
};

// One baked frame: the skinned data and the transforms of the wheels and the head.
struct IRC2_SFrame
{
    NiTriShapeDataPtr m_spData;
    NiTransform m_oFrontWheel;
    NiTransform m_oRearWheel;
    NiTransform m_oHead;
};

// A clip in the cache: the code of a cycle, or (from + 1) x 256 + to for a transition.
struct IRC2_SClip
{
    i32x m_iKey = -1;
    i32x m_iLOD = -1;
    f32x m_fDuration = 0.0f;
    f32x m_fLifeTime = 0.0f;
    std::vector<IRC2_SFrame> m_vecFrames;
};

class IRC2_CAnimationManager
{
public:
    enum : i32x
    {
        NUM_CLIPS = 256,
        NUM_LODS = 5,
        INITIAL_FREE_BUFFERS = 30
    };
    static constexpr f32x FRAMES_PER_SECOND = 16.0f;
    static constexpr f32x CYCLE_LIFETIME = 8.0f;
    static constexpr f32x TRANSITION_LIFETIME = 4.0f;
    static const char *const s_szCyclistFile;

    IRC2_CAnimationManager();
    ~IRC2_CAnimationManager();
    IRC2_CAnimationManager(const IRC2_CAnimationManager &) = delete;
    IRC2_CAnimationManager &operator=(const IRC2_CAnimationManager &) = delete;

    // The file defaults to the race's rider; tests give their own.
    void m_fn_vInit(i32x _bTimeTrial, const char *_szFile = s_szCyclistFile);
    void m_fn_vInit_1(i32x _bTimeTrial, const char *_szFile);
    void m_fn_vInit_2(i32x _bTimeTrial, i32x _iNumLODs);
    void m_fn_vRelease();

    // Makes the rider's frame its shape's data; the transforms are written when a frame exists.
    void m_fn_vSetCyclistFrame(i32x _iIndex, IRC2_CCyclist *_poCyclist, NiTriShape *_poShape, NiTransform *_a3_oTransforms);
    // The frame to show for the rider at that LOD (clamped), null when no clip can be had.
    const IRC2_SFrame *m_fn_spGetFrame(i32x _iIndex, IRC2_CCyclist *_poCyclist, i32x _iLOD);
    void m_fn_vReleaseUnusedFrames(f32x _fDt);

    IRC2_SClip *m_fn_poGetCycle(i32x _iLOD, i32x _iCode, f32x _fFps, f32x _fLifeTime);
    IRC2_SClip *m_fn_poGetTransition(i32x _iLOD, i32x _iFrom, i32x _iTo, f32x _fFps, f32x _fLifeTime);

    static bool s_fn_bIsBlendable(i32x _iCode);
    static bool m_fn_bCanBlend(i32x _iA, i32x _iB) { return s_fn_bIsBlendable(_iA) && s_fn_bIsBlendable(_iB); }

    NiKFMActorManager *m_fn_poGetActor() const { return m_spActor; }
    i32x m_fn_iGetNumLODs() const { return i32x(m_vecLODs.size()); }
    NiTriShape *m_fn_poGetLOD(i32x _iLOD) const
    {
        return _iLOD >= 0 && _iLOD < i32x(m_vecLODs.size()) ? m_vecLODs[size_t(_iLOD)].GetRaw() : nullptr;
    }
    IRC2_CFramePool *m_fn_poGetPool(i32x _iLOD) const { return _iLOD >= 0 && _iLOD < NUM_LODS ? m_a5_oLODs[_iLOD].m_poPool : nullptr; }
    const IRC2_SClip &m_fn_roGetClip(i32x _iEntry) const { return m_a256_oClips[_iEntry]; }
    i32x m_fn_iGetNumFreeClips() const { return i32x(m_dqFreeClips.size()); }
    // The cache entry of a key at a LOD, -1 when none.
    i32x m_fn_iFindClip(i32x _iLOD, i32x _iKey) const;
    // Counts every clip baked, for the tests and the frame stats.
    i32x m_iNumBakes = 0;

private:
    struct SLODBlock
    {
        std::map<i32x, i32x> m_mapClips;
        IRC2_CFramePool *m_poPool = nullptr;
    };

    i32x m_fn_iTakeEntry();
    IRC2_SClip *m_fn_poBakeCycle(i32x _iLOD, i32x _iCode, f32x _fFps);
    IRC2_SClip *m_fn_poBakeTransition(i32x _iLOD, i32x _iFrom, i32x _iTo, f32x _fFps);
    void m_fn_vBakeFrame(i32x _iLOD, IRC2_SClip &_roClip, f32x _fTime);
    f32x m_fn_fGetDuration(i32x _iCode) const;
    void m_fn_vFreeEntry(i32x _iEntry);

    NiKFMActorManagerPtr m_spActor;
    std::vector<NiTriShapePtr> m_vecLODs;
    IRC2_SClip m_a256_oClips[NUM_CLIPS];
    std::deque<i32x> m_dqFreeClips;
    SLODBlock m_a5_oLODs[NUM_LODS];
    NiAVObjectPtr m_spFrontWheel;
    NiAVObjectPtr m_spRearWheel;
    NiAVObjectPtr m_spHead;
    bool m_bFullLogged = false;
};

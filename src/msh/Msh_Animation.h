// MSH animations: named objects with a transform, attributes and levels of detail (LODs,
// finest first), each LOD a set of modules sharing its frame count and rate; and the
// animation instances that place them in the scene.
#pragma once
#include "msh/Msh_Types.h"

// These types appear below only as pointers and references, so a declaration is enough and their
// headers are left to the source file.
class Msh_CReader;
class Msh_CModule;
class Msh_CAttribute;
class Msh_CLight;

class Msh_CAnimationLod
{
public:
    explicit Msh_CAnimationLod(Msh_Scene *_poScene);
    ~Msh_CAnimationLod();
    // The module table is owned through raw pointers: a memberwise copy would delete each module
    // twice. CopyFrom makes a deep copy instead.
    Msh_CAnimationLod(const Msh_CAnimationLod &) = delete;
    Msh_CAnimationLod &operator=(const Msh_CAnimationLod &) = delete;

    void ReserveModules(i32x _iNumModules);
    i32x AddModule(const char *_szName);
    Msh_CModule *GetModule(i32x _iModuleIndex);
    const Msh_CModule *GetModule(i32x _iModuleIndex) const;
    i32x GetNumModules() const { return m_iNumModules; }
    i32x GetNumFrames() const { return m_iNumFrames; }
    // Changes the count of the LOD alone; modules already added keep their own frame count and
    // matrices.
    void SetNumFrames(i32x _iNumFrames) { m_iNumFrames = _iNumFrames; }
    void AddFrame() { ++m_iNumFrames; }
    void SetBoundingBox(f32x _fMinX, f32x _fMinY, f32x _fMinZ, f32x _fMaxX, f32x _fMaxY, f32x _fMaxZ);
    f32x GetFrameRate() const { return m_fFrameRate; }
    void SetFrameRate(f32x _fRate) { m_fFrameRate = _fRate; }
    i32x GetLevel() const { return m_iLevel; }
    void CopyFrom(const Msh_CAnimationLod *_poOther);
    void ComputeBoundingBox();
    // Chunk 192 is open; the animation's transform takes the first per-frame position.
    void Read(Msh_CReader &_roReader, CMatrix &_roTransform);

    // Not owned. It supplies the memory block for allocation and release, so it has to outlive
    // this object.
    Msh_Scene *m_poScene;
    i32x m_iNumModules;
    // Slots in the table, of which the first m_iNumModules are filled.
    i32x m_iMaxModules;
    Msh_CModule **m_dpoModules;
    i32x m_iLevel;
    i32x m_iNumFrames;
    // Minimum x, y, z in values 0 to 2 and maximum x, y, z in values 3 to 5.
    Msh_SBoundingBox m_oBoundingBox;
    f32x m_fFrameRate;
};

class Msh_CAnimation
{
public:
    explicit Msh_CAnimation(Msh_Scene *_poScene);
    ~Msh_CAnimation();
    // LODs, attributes and the name are owned, so copying is left to CopyFrom, which duplicates
    // them.
    Msh_CAnimation(const Msh_CAnimation &) = delete;
    Msh_CAnimation &operator=(const Msh_CAnimation &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    void AllocAttributes(i32x _iNumAttributes);
    i32x GetNumAttributes() const { return m_iNumAttributes; }
    Msh_CAttribute *GetAttribute(i32x _iIndex);
    Msh_CAttribute *FindAttribute(const char *_szName);
    void ReserveLods(i32x _iNumLods);
    i32x AddLod(i32x _iLevel);
    Msh_CAnimationLod *GetLod(i32x _iLodIndex);
    const Msh_CAnimationLod *GetLod(i32x _iLodIndex) const;
    i32x GetNumLods() const { return m_iNumLods; }
    f32x GetDuration() const { return m_fDuration; }
    void SetDuration(f32x _fDuration) { m_fDuration = _fDuration; }
    CMatrix &GetTransform() { return m_oTransform; }
    const CMatrix &GetTransform() const { return m_oTransform; }

    void CopyFrom(const Msh_CAnimation *_poOther);
    // FillLevel, PrepareForMerging and MergeIntoLevel belong together in that order: count all
    // sources, allocate once, then copy all sources.
    void FillLevel(const Msh_CAnimation *_poSource, i32x _iLevel);
    void MergeIntoLevel(const Msh_CAnimation *_poSource, i32x _iLevel);
    void PrepareForMerging();
    void ComputeLighting(const Msh_CLight *_poLight);
    void StripNormals();
    void Compress(i32x _iXYZPrecision, i32x _iUVPrecision, i32x _iColourBits);
    void SortElements();
    void ReleaseGeometry(bool _bIgnoreTransparency, bool _bDropFaces);
    i32x GetMaxElementBytes() const;
    void ComputeBoundingBoxes();
    // Chunk 176 is open.
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    i32x m_iNumAttributes;
    i32x m_iMaxAttributes;
    Msh_CAttribute **m_dpoAttributes;
    // Null until a name is given; setting a null name keeps the former one.
    char *m_szName;
    f32x m_fDuration;
    i32x m_iNumLods;
    i32x m_iMaxLods;
    Msh_CAnimationLod **m_dpoLods;
    // Starts as identity. Reading a LOD may write its translation and chunk 181 replaces it whole,
    // so the later of the two in the file wins.
    CMatrix m_oTransform;

private:
    void m_fn_vReleaseAttributes();
    // Defined in the source file, which is enough because its callers are all there.
    template <class F> void m_fn_vForEachModule(F _oStep);
};

// Owns nothing: the animation is referred to by index, so reordering the animations means updating
// the instances too.
class Msh_CAnimationInstance
{
public:
    explicit Msh_CAnimationInstance(Msh_Scene *_poScene);

    void SetAnimationIndex(i32x _iIndex) { m_iAnimationIndex = _iIndex; }
    i32x GetAnimationIndex() const { return m_iAnimationIndex; }
    void SetMatrix(const CMatrix &_roMatrix) { m_oMatrix = _roMatrix; }
    const CMatrix &GetMatrix() const { return m_oMatrix; }

    Msh_Scene *m_poScene;
    i32x m_iAnimationIndex;
    CMatrix m_oMatrix;
};

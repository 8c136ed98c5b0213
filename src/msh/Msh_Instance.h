// Instance groups: copies of animations of another MSH file (or of the scene itself),
// placed with a matrix or bent by a lattice and merged per instance sector, resolved
// once at the end of loading the scene.
#pragma once
#include "msh/Msh_Types.h"

class Msh_CReader;
class Msh_CAnimation;
class Msh_CLattice;
class Msh_CLight;
class Msh_CInstanceGroup;

// GetType casts the stored integer straight back to this enum, so a value outside these three
// would come out unchanged and a switch on the type must allow for it.
enum Msh_EInstanceType
{
    Msh_EInstanceType_NULL = 0,
    Msh_EInstanceType_MATRIX = 1,
    Msh_EInstanceType_LATTICE = 2
};

// Ties a name to an animation. A new reference has neither: both pointers start null and just the
// scene is known. Copying is deleted, so references are handled by pointer.
class Msh_CReference
{
public:
    explicit Msh_CReference(Msh_Scene *_poScene) : m_szName(nullptr), m_poAnimation(nullptr), m_poScene(_poScene) {}
    ~Msh_CReference();
    Msh_CReference(const Msh_CReference &) = delete;
    Msh_CReference &operator=(const Msh_CReference &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    // Null until an animation has been set, so a caller must test it before use.
    Msh_CAnimation *GetAnimation() const { return m_poAnimation; }

    char *m_szName;
    Msh_CAnimation *m_poAnimation;
    Msh_Scene *m_poScene;
};

class Msh_CInstance
{
public:
    explicit Msh_CInstance(Msh_CInstanceGroup *_poGroup);
    ~Msh_CInstance();
    Msh_CInstance(const Msh_CInstance &) = delete;
    Msh_CInstance &operator=(const Msh_CInstance &) = delete;

    void SetType(Msh_EInstanceType _eType);
    // The type is kept as a plain i32x and converted here without a range check.
    Msh_EInstanceType GetType() const { return (Msh_EInstanceType)m_eInstanceType; }
    Msh_CLattice *GetLattice() const { return m_poLattice; }
    // Chunk 32 is open.
    void Read(Msh_CReader &_roReader);
    // Unlike PlaceIntoSector, this takes no sector animation to receive the result. Both are
    // handed the group as an argument, although the instance also holds one in m_poGroup.
    void Place(Msh_CInstanceGroup *_poGroup, const Msh_CLight *_poLight);
    void PlaceIntoSector(Msh_CInstanceGroup *_poGroup, Msh_CAnimation *_poSectorAnimation, const Msh_CLight *_poLight);

    i32x m_iReferenceIndex;
    i32x m_eInstanceType;
    Msh_CLattice *m_poLattice;
    CMatrix m_oMatrix;
    Msh_CInstanceGroup *m_poGroup;
    Msh_Scene *m_poScene;
    i32x m_iLevel;

private:
    void m_fn_vReadLattice(Msh_CReader &_roReader);
    // Being const, this leaves the instance's own members as they are. The pointer it returns may
    // still be used to change the animation.
    Msh_CAnimation *m_fn_poGetReferencedAnimation(Msh_CInstanceGroup *_poGroup) const;
};

class Msh_CInstanceSector
{
public:
    Msh_CInstanceSector(Msh_Scene *_poScene, Msh_CInstanceGroup *_poGroup);
    ~Msh_CInstanceSector();
    Msh_CInstanceSector(const Msh_CInstanceSector &) = delete;
    Msh_CInstanceSector &operator=(const Msh_CInstanceSector &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    i32x GetNumInstances() const { return m_iNumInstance; }
    i32x GetInstanceIndex(i32x index) const;
    i32x GetAnimationIndex() const { return m_iAnimationIndex; }
    // Stores the index unchecked, so the caller must pass one that fits the place where it will be
    // looked up.
    void SetAnimationIndex(i32x _iIndex) { m_iAnimationIndex = _iIndex; }
    // Chunk 48 is open (the caller named the sector).
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    Msh_CInstanceGroup *m_poGroup;
    char *m_szName;
    i32x m_iNumInstance;
    i32x m_iMaxInstance;
    // Holds plain integers and no instance pointers, so a sector's entries have to be looked up
    // before an instance can be reached.
    i32x *m_diInstances;
    i32x m_iAnimationIndex;
};

class Msh_CInstanceGroup
{
public:
    explicit Msh_CInstanceGroup(Msh_Scene *_poScene);
    ~Msh_CInstanceGroup();
    Msh_CInstanceGroup(const Msh_CInstanceGroup &) = delete;
    Msh_CInstanceGroup &operator=(const Msh_CInstanceGroup &) = delete;

    const char *GetFilename() const;
    // Tests the pointer and not the text, so an empty but stored name still counts as a file name.
    bool HasFilename() const { return m_szFilename != nullptr; }
    void SetFilename(const char *_szFilename);
    Msh_CInstance *GetInstance(i32x _iInstanceIndex) const;
    Msh_CReference *GetReference(i32x _iReferenceIndex) const;
    Msh_CInstanceSector *GetInstanceSector(i32x _iIndex) const;
    i32x GetNumInstances() const { return m_iNumInstances; }
    i32x GetNumReferences() const { return m_iNumReferences; }
    i32x GetNumInstanceSectors() const { return m_iNumSectors; }
    Msh_CInstance *AddInstance();
    Msh_CReference *AddReference(const char *_szName);
    Msh_CInstanceSector *AddInstanceSector(const char *_szName);
    Msh_Scene *GetScene() const { return m_poScene; }
    // The source scene while the group is resolved (null otherwise).
    Msh_Scene *GetSourceScene() const { return m_poSource; }
    // Chunk 16 is open (the caller set the file name).
    void Read(Msh_CReader &_roReader);
    // GetSourceScene gives a scene just while this runs. Code that needs the source scene has to
    // be called from inside it, not before or after.
    void Resolve(const char *_szDirectory, const Msh_CLight *_poLight);

    char *m_szFilename;
    ui32x m_uiReserved;
    i32x m_iNumInstances, m_iMaxInstances;
    // An array of pointers: growing it can move the pointers but not the instances, so an instance
    // keeps its address. References and sectors are held in the same way.
    Msh_CInstance **m_dpoInstances;
    i32x m_iNumReferences, m_iMaxReferences;
    Msh_CReference **m_dpoReferences;
    i32x m_iNumSectors, m_iMaxSectors;
    Msh_CInstanceSector **m_dpoSectors;
    Msh_Scene *m_poScene;

private:
    void m_fn_vCopyMaterials();
    void m_fn_vBuildSector(Msh_CInstanceSector *_poSector, const Msh_CLight *_poLight);

    // Kept apart from m_poScene, which is the scene that GetScene hands out.
    Msh_Scene *m_poSource;
};

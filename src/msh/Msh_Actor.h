// Actor types, actor sectors of placed actors, and named sets of names: loaded and kept
// with the scene so that every MSH file loads completely.
#pragma once
#include "msh/Msh_Types.h"

class Msh_CReader;

class Msh_CActorType
{
public:
    Msh_CActorType(Msh_Scene *_poScene, const char *_szDesc);
    ~Msh_CActorType();
    Msh_CActorType(const Msh_CActorType &) = delete;
    Msh_CActorType &operator=(const Msh_CActorType &) = delete;

    const char *GetDescription() const { return m_szDescription; }

    Msh_Scene *m_poScene;
    char *m_szDescription;
};

class Msh_CActor
{
public:
    explicit Msh_CActor(Msh_Scene *_poScene);
    ~Msh_CActor();
    Msh_CActor(const Msh_CActor &) = delete;
    Msh_CActor &operator=(const Msh_CActor &) = delete;

    void SetTypeIndex(i32x _iTypeIndex) { m_iTypeIndex = _iTypeIndex; }
    void SetPosition(const CVector &_roPosition) { m_oPosition = _roPosition; }
    void SetValue(ui32x _uiValue) { m_uiValue = _uiValue; }

    Msh_Scene *m_poScene;
    char *m_szName;
    i32x m_iTypeIndex;
    CVector m_oPosition;
    ui32x m_uiValue;
};

class Msh_CActorSector
{
public:
    explicit Msh_CActorSector(Msh_Scene *_poScene);
    ~Msh_CActorSector();
    Msh_CActorSector(const Msh_CActorSector &) = delete;
    Msh_CActorSector &operator=(const Msh_CActorSector &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    i32x AddActor();
    Msh_CActor *GetActor(i32x i) const;
    i32x GetNumActors() const { return m_iNumActors; }
    // Chunk 96 is open (the caller named the sector).
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    char *m_szName;
    CVector m_oPosition;
    ui32x m_uiValue;
    i32x m_iMaxActors;
    i32x m_iNumActors;
    Msh_CActor **m_dpoActors;
};

class Msh_CSet
{
public:
    explicit Msh_CSet(Msh_Scene *_poScene);
    ~Msh_CSet();
    Msh_CSet(const Msh_CSet &) = delete;
    Msh_CSet &operator=(const Msh_CSet &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    void AddMember(const char *_szMember);
    i32x GetNumMembers() const { return m_iNumMembers; }
    const char *GetMember(i32x _iIndex) const;
    // Chunk 48 is open (the caller named the set or left it unnamed).
    void Read(Msh_CReader &_roReader);

    char *m_szName;
    Msh_Scene *m_poScene;
    i32x m_iNumMembers;
    i32x m_iMaxMembers;
    char **m_dszMembers;
};

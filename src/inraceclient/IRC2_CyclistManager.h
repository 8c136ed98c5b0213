// The race client's riders and what groups them: the cyclist manager (riders in race index
// order, the first rider in road order, the named groups and the levels of detail), the teams
// in line-up order and the groups themselves.
#pragma once
#include "inraceclient/IRC2_Cyclist.h"
#include <string>
#include <vector>

class IRC2_CGroup
{
public:
    explicit IRC2_CGroup(i32x _iIndex) : m_iIndex(_iIndex) {}
    ~IRC2_CGroup();
    IRC2_CGroup(const IRC2_CGroup &) = delete;
    IRC2_CGroup &operator=(const IRC2_CGroup &) = delete;

    // Made on first request.
    IRC2_CGroup *m_fn_poGetNextGroup();
    void m_fn_vClear() { m_vecCyclists.clear(); }
    void m_fn_vAddCyclist(IRC2_CCyclist *_poCyclist);

    i32x m_iIndex;
    std::string m_oName;
    IRC2_CGroup *m_poNext = nullptr;
    std::vector<IRC2_CCyclist *> m_vecCyclists;
};

enum : i32x
{
    IRC2_MAX_CYCLISTS_PER_TEAM = 9
};

class IRC2_CTeam
{
public:
    explicit IRC2_CTeam(i32x _iKey) : m_iKey(_iKey) {}
    ~IRC2_CTeam();
    IRC2_CTeam(const IRC2_CTeam &) = delete;
    IRC2_CTeam &operator=(const IRC2_CTeam &) = delete;

    void m_fn_vAddCyclist(IRC2_CCyclist *_poCyclist);
    IRC2_CCyclist *m_fn_poGetCyclist(i32x _iIndex) const;
    i32x m_fn_iGetNumCyclists() const { return m_iNumCyclists; }
    void m_fn_vClearRoadOrder() { m_vecRoadOrder.clear(); }
    void m_fn_vAppendRoadOrder(IRC2_CCyclist *_poCyclist);
    i32x m_fn_iGetRoadOrderEntry(i32x _iIndex) const;
    i32x m_fn_iGetRoadOrderLength() const { return i32x(m_vecRoadOrder.size()); }

    i32x m_iKey;
    std::string m_oName = "NamePipoTeam";
    std::string m_oAbbreviation = "AbbrPipoTeam";
    NiTexturePtr m_poJerseyTexture; // composed by the race world; the team holds a reference
    std::vector<i32x> m_vecRoadOrder;
    IRC2_CCyclist *m_a9_poCyclists[IRC2_MAX_CYCLISTS_PER_TEAM] = {};
    i32x m_iNumCyclists = 0;
};

// The rider LOD distances shared by every rider: count first, then that many distances; the
// others become the largest float.
void fn_vSetLODDistances(i32x _iCount, ...);
f32x fn_fGetLODDistance(i32x _iIndex);

class IRC2_CCyclistManager
{
public:
    IRC2_CCyclistManager();
    ~IRC2_CCyclistManager();
    IRC2_CCyclistManager(const IRC2_CCyclistManager &) = delete;
    IRC2_CCyclistManager &operator=(const IRC2_CCyclistManager &) = delete;

    IRC2_CCyclist *m_fn_vAddCyclist(i32x _bTimeTrial, i32x _iKey, i32x _iRaceIndex);
    i32x m_fn_iGetNumCyclists() const { return i32x(m_vecCyclists.size()); }
    IRC2_CCyclist *m_fn_poGetCyclist(i32x _iIndex) const;

    IRC2_CGroup *m_fn_poGetGroup(i32x _iIndex);
    i32x m_fn_iGetNumGroups() const { return m_iNumGroups; }
    void m_fn_vBuildGroups(const std::vector<IRC2_CTeam *> &_rvecTeams);
    // From the camera's world position, for the riders that are shown.
    void m_fn_vComputeLODs(const f32x *_a3_fCameraPosition);

    IRC2_CCyclist *m_poFirstInRoadOrder = nullptr;

private:
    std::vector<IRC2_CCyclist *> m_vecCyclists;
    i32x m_iNumGroups = 0;
    IRC2_CGroup m_oFirstGroup{0};
    std::vector<IRC2_CGroup *> m_vecGroups;
};

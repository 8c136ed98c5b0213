// Waypoints: the route of a stage seen from above, one identified point each, which roads
// and road items refer to by ID.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "stagebuilder/Identified.h"
#include <map>

class CWaypoint : public NiRefObject, public CIdentified
{
public:
    CWaypoint();
    ~CWaypoint() override;

    CIDManager &fnGetIDManager() override { return m_oIDManager; }

    const NiPoint3 &fnGetPosition() const { return m_kPosition; }
    void fnSetPosition(const NiPoint3 &_rkPosition) { m_kPosition = _rkPosition; }
    bool fnIsCheckpoint() const { return m_bCheckpoint; }
    void fnSetCheckpoint(bool _bCheckpoint) { m_bCheckpoint = _bCheckpoint; }

    // The waypoint registered under the ID, or null (the lookup leaves a null entry).
    static CWaypoint *s_fn_Find(ui32x _ID);
    // A copy with the same position and flag; a registered source gives a copy registered
    // under a free ID, and the map receives source ID -> copy ID.
    CWaypoint *fnClone(std::map<ui32x, ui32x> &_rmapIDs) const;

    static CIDManager &m_oIDManager;

private:
    NiPoint3 m_kPosition;
    bool m_bCheckpoint;
};

typedef NiPointer<CWaypoint> CWaypointPtr;

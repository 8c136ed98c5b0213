// Waypoints of the route and their ID map.
#include "stagebuilder/Waypoint.h"

// Never destroyed: waypoints held by long-lived objects may still leave it at exit.
CIDManager &CWaypoint::m_oIDManager = *new CIDManager();

CWaypoint::CWaypoint() : m_bCheckpoint(false)
{
}

CWaypoint::~CWaypoint()
{
    fnUnregister();
}

CWaypoint *CWaypoint::s_fn_Find(ui32x _ID)
{
    return static_cast<CWaypoint *>(CIdentified::s_fn_Find(_ID, m_oIDManager));
}

CWaypoint *CWaypoint::fnClone(std::map<ui32x, ui32x> &_rmapIDs) const
{
    CWaypoint *poCopy = new CWaypoint();
    poCopy->m_kPosition = m_kPosition;
    poCopy->m_bCheckpoint = m_bCheckpoint;
    if (m_ID != 0)
    {
        poCopy->fnRegister(m_oIDManager.s_fn_iGetFreeID());
        _rmapIDs[m_ID] = poCopy->m_ID;
    }
    return poCopy;
}

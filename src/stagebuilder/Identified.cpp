// Identified objects and their per-class ID maps.
#include "stagebuilder/Identified.h"

ui32x CIDManager::s_fn_iGetFreeID()
{
    if (m_mapIDs.empty())
    {
        m_uiHighestID = 0;
        return 1;
    }
    for (const auto &roEntry : m_mapIDs)
        if (roEntry.first > m_uiHighestID)
            m_uiHighestID = roEntry.first;
    return m_uiHighestID + 1;
}

void CIDManager::fnRemove(ui32x _ID, const CIdentified *_poObject)
{
    auto oEntry = m_mapIDs.find(_ID);
    if (oEntry != m_mapIDs.end() && oEntry->second == _poObject)
        m_mapIDs.erase(oEntry);
}

void CIdentified::fnRegister(ui32x _ID)
{
    CIDManager &roManager = fnGetIDManager();
    // A new ID replaces the old one: the old entry must not keep naming this object.
    if (m_ID != 0 && m_ID != _ID)
        roManager.fnRemove(m_ID, this);
    m_ID = _ID;
    roManager.fnGetMap()[_ID] = this;
}

void CIdentified::fnUnregister()
{
    fnGetIDManager().fnRemove(m_ID, this);
    m_ID = 0;
}

// Landscape constraints and their ID map.
#include "stagebuilder/LandscapeConstraint.h"
#include "basic/Assert.h"

std::map<ui32x, CLandscapeConstraint *> &CLandscapeConstraint::m_mapID2Road =
    *new std::map<ui32x, CLandscapeConstraint *>();
ui32x CLandscapeConstraint::s_uiHighestID = 0;

CLandscapeConstraint::CLandscapeConstraint() : m_ID(0), m_kPosition(NiPoint3::ZERO), m_fRadius(0.0f), m_iSea(0)
{
}

CLandscapeConstraint::~CLandscapeConstraint()
{
    // An entry another constraint took over stays with that constraint; one made under the
    // refused ID 0 goes too.
    auto oEntry = m_mapID2Road.find(m_ID);
    if (oEntry != m_mapID2Road.end() && oEntry->second == this)
        m_mapID2Road.erase(oEntry);
}

ui32x CLandscapeConstraint::s_fn_iGetFreeID()
{
    for (const auto &roEntry : m_mapID2Road)
        if (roEntry.first > s_uiHighestID)
            s_uiHighestID = roEntry.first;
    return s_uiHighestID + 1;
}

void CLandscapeConstraint::fnSetID(ui32x _ID)
{
    ZV_ASSERT(_ID!=0, "can not reset ID");
    ZV_ASSERT(m_ID==0, "can not change ID");
    // A constraint moved to a new ID must not stay under its old one.
    if (m_ID != 0 && m_ID != _ID)
    {
        auto oOld = m_mapID2Road.find(m_ID);
        if (oOld != m_mapID2Road.end() && oOld->second == this)
            m_mapID2Road.erase(oOld);
    }
    m_ID = _ID;
    ZV_ASSERT(m_mapID2Road.find(m_ID)==m_mapID2Road.end(), "duplicate ID");
    m_mapID2Road[m_ID] = this;
}

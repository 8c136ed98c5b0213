// Identified objects: stage objects that files and the road network refer to by a 32-bit
// ID, entered per class in one static map from ID to object.
#pragma once
#include "platform/Types.h"
#include <map>

class CIdentified;

// One per identified class. The highest ID is remembered between free-ID queries, so
// erasing the highest entry does not hand its ID out again while others remain.
class CIDManager
{
public:
    typedef std::map<ui32x, CIdentified *> tdMap;

    CIDManager() : m_uiHighestID(0) {}
    tdMap &fnGetMap() { return m_mapIDs; }
    const tdMap &fnGetMap() const { return m_mapIDs; }
    ui32x s_fn_iGetFreeID();
    // A failed lookup leaves a null entry under the ID, which later free-ID queries count.
    CIdentified *fnFind(ui32x _ID) { return m_mapIDs[_ID]; }
    // Erases the entry of the ID only while it still names the object.
    void fnRemove(ui32x _ID, const CIdentified *_poObject);

private:
    tdMap m_mapIDs;
    ui32x m_uiHighestID;
};

class CIdentified
{
public:
    CIdentified() : m_ID(0) {}
    virtual ~CIdentified() = default;
    virtual CIDManager &fnGetIDManager() = 0;

    void fnRegister(ui32x _ID);
    ui32x fnGetID() const { return m_ID; }
    ui32x s_fn_iGetFreeID() { return fnGetIDManager().s_fn_iGetFreeID(); }
    static CIdentified *s_fn_Find(ui32x _ID, CIDManager &_roManager) { return _roManager.fnFind(_ID); }

protected:
    // Every identified class calls this from its own destructor, while its manager is
    // still reachable through the virtual table.
    void fnUnregister();

public:
    ui32x m_ID;
};

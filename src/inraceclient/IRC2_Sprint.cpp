// The stage's sprint list and their zone lengths; the client database reads that answer a
// neutral value for a key naming no row.
#include "inraceclient/IRC2_Sprint.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"

namespace
{
// Whether the database has the column of a packed id (an id the table does not define must
// not be read: the id table maps it to the key column).
bool fn_bHasColumn(DBS_CDatabase *_poDatabase, i32x _iId)
{
    if (!_poDatabase || _iId == 0)
        return false;
    DBS_CTable *poTable = _poDatabase->GetTable(_iId);
    return poTable && poTable->HasColumnId(_iId & 0xFF);
}

// Follows the foreign keys of all steps but the last; false when one names no row.
bool fn_bWalk(DBS_CDatabase *_poDatabase, i32x &_riKey, const i32x *_aiIds, i32x _iCount)
{
    for (i32x i = 0; i < _iCount; ++i)
    {
        if (!fn_bHasColumn(_poDatabase, _aiIds[i]))
            return false;
        DBS_CAccessor oStep(_poDatabase, _aiIds[i]);
        if (!oStep.IsKey(_riKey))
            return false;
        if (i + 1 < _iCount)
            _riKey = oStep.iGet(EROW_Key, _riKey);
    }
    return true;
}

i32x fn_iCount(i32x _iId1, i32x _iId2, i32x _iId3)
{
    return _iId3 ? 3 : _iId2 ? 2 : 1;
}
} // namespace

i32x IRC2_fn_iGetClientInt(DBS_CDatabase *_poDatabase, i32x _iKey, i32x _iId1, i32x _iId2, i32x _iId3)
{
    const i32x a3_iIds[3] = {_iId1, _iId2, _iId3};
    const i32x iCount = fn_iCount(_iId1, _iId2, _iId3);
    i32x iKey = _iKey;
    if (!fn_bWalk(_poDatabase, iKey, a3_iIds, iCount))
        return 0;
    return DBS_CAccessor(_poDatabase, a3_iIds[iCount - 1]).iGet(EROW_Key, iKey);
}

f32x IRC2_fn_fGetClientFloat(DBS_CDatabase *_poDatabase, i32x _iKey, i32x _iId1, i32x _iId2, i32x _iId3)
{
    const i32x a3_iIds[3] = {_iId1, _iId2, _iId3};
    const i32x iCount = fn_iCount(_iId1, _iId2, _iId3);
    i32x iKey = _iKey;
    if (!fn_bWalk(_poDatabase, iKey, a3_iIds, iCount))
        return 0.0f;
    return DBS_CAccessor(_poDatabase, a3_iIds[iCount - 1]).fGet(EROW_Key, iKey);
}

const char *IRC2_fn_szGetClientString(DBS_CDatabase *_poDatabase, i32x _iKey, i32x _iId1, i32x _iId2, i32x _iId3)
{
    const i32x a3_iIds[3] = {_iId1, _iId2, _iId3};
    const i32x iCount = fn_iCount(_iId1, _iId2, _iId3);
    i32x iKey = _iKey;
    if (!fn_bWalk(_poDatabase, iKey, a3_iIds, iCount))
        return "";
    const char *sz = DBS_CAccessor(_poDatabase, a3_iIds[iCount - 1]).szGet(EROW_Key, iKey);
    return sz ? sz : "";
}

void IRC2_CSprint::m_fn_vComputeZoneLength(i32x _bLastSprint, i32x _iRuleType, i32x _iStageKey)
{
    m_fn_vComputeZoneLength(_bLastSprint, _iRuleType, _iStageKey, RegFire0(GetClientDB));
}

void IRC2_CSprint::m_fn_vComputeZoneLength(i32x _bLastSprint, i32x _iRuleType, i32x _iStageKey, DBS_CDatabase *_poDatabase)
{
    if (m_iKind == 6 || m_iKind == 17)
    {
        m_fZoneLength = 150.0f;
        return;
    }
    if (!_bLastSprint || (m_iKind >= 1 && m_iKind <= 5))
    {
        m_fZoneLength = 0.0f;
        return;
    }
    switch (_iRuleType)
    {
    case 0: // Stage_Flat
    case 3: // Stage_Cobble_Flat
        m_fZoneLength = 300.0f;
        break;
    case 1: // Stage_Hill
    case 4: // Stage_Cobble_Hill
        m_fZoneLength = IRC2_fn_fGetClientFloat(_poDatabase, _iStageKey, 0x9518) < 11.0f ? 100.0f : 300.0f;
        break;
    case 2: // Stage_Mountain
        m_fZoneLength = IRC2_fn_fGetClientFloat(_poDatabase, _iStageKey, 0x9518) < 11.0f ? 100.0f : 200.0f;
        break;
    default:
        ZV_ASSERT(false, "unknown rule type stage");
        break;
    }
}

void IRC2_CSprintManager::m_fn_vSetNumSprints(i32x _iNumSprints)
{
    ZV_ASSERT(_iNumSprints < MAX_SPRINTS, "too many sprints");
    // The records hold 16; a caller that did not cut the list keeps what fits.
    m_iNumSprints = _iNumSprints < 0 ? 0 : _iNumSprints > MAX_SPRINTS - 1 ? MAX_SPRINTS - 1 : _iNumSprints;
}

IRC2_CSprint *IRC2_CSprintManager::m_fn_poGetSprint(i32x _iIndex)
{
    ZV_ASSERT(_iIndex < m_fn_iGetNumSprints(), "wrong sprint index");
    if (_iIndex < 0 || _iIndex >= m_iNumSprints)
        return nullptr;
    return &m_a16_oSprint[_iIndex];
}

const IRC2_CSprint *IRC2_CSprintManager::m_fn_poGetSprint(i32x _iIndex) const
{
    return const_cast<IRC2_CSprintManager *>(this)->m_fn_poGetSprint(_iIndex);
}

void IRC2_CSprintManager::m_fn_vSetSprint(i32x _iIndex, f32x _fPosition, i32x _iKind)
{
    if (IRC2_CSprint *poSprint = m_fn_poGetSprint(_iIndex))
    {
        poSprint->m_fPosition = _fPosition;
        poSprint->m_iKind = _iKind;
    }
}

// Row writer of the world generator.
#include "tools/worldgen/WG_Rows.h"
#include "basic/Log.h"

// Adds one row to a table when constructed and then fills it through chained setters, each of
// which returns the row itself. A setter finds its column through Column() and hands the outcome
// to Check(), which adds one to a failure count owned by the caller. A failed write does not stop
// the chain, so the count must outlive the row and be read after the last setter.
WG_CRow::WG_CRow(DBS_CDatabaseData &_roDatabase, i32x _iTableId, i32x _iKey, i32x &_riFailures)
    : m_riFailures(_riFailures)
{
    // The shift makes a join id with column 0, so table 0x11 is asked for as 0x1100.
    DBS_CTable *poTable = _roDatabase.GetTable(_iTableId << 8);
    m_poTable = poTable ? poTable->GetTableData() : nullptr;
    if (m_poTable && m_poTable->GetTableId() == _iTableId)
        m_iRow = m_poTable->AddRow(EROW_Index, _iKey);
    if (m_iRow < 0)
        Log::m_fn_poPrintLine("worldgen: no row %d in table 0x%02X", _iKey, _iTableId);
    Check(m_iRow >= 0);
}

DBS_CColumn *WG_CRow::Column(i32x _iColumnId)
{
    // A null table leaves m_iRow at -1, so the first test also protects the HasColumnId call. Id
    // 0, the key column, is refused.
    if (m_iRow < 0 || _iColumnId <= 0 || _iColumnId > 0xFE || !m_poTable->HasColumnId(_iColumnId))
    {
        Log::m_fn_poPrintLine("worldgen: no column 0x%02X%02X", m_poTable ? m_poTable->GetTableId() : 0, _iColumnId);
        return nullptr;
    }
    return m_poTable->GetColumn(m_poTable->GetColumnIndexFromId(_iColumnId));
}

void WG_CRow::Check(bool _bOk)
{
    if (!_bOk)
        m_riFailures++;
}

WG_CRow &WG_CRow::i(i32x _iColumnId, i32x _iValue)
{
    DBS_CColumn *poColumn = Column(_iColumnId);
    Check(poColumn && poColumn->SetInt(m_iRow, _iValue, true));
    return *this;
}

WG_CRow &WG_CRow::f(i32x _iColumnId, f32x _fValue)
{
    DBS_CColumn *poColumn = Column(_iColumnId);
    Check(poColumn && poColumn->SetFloat(m_iRow, _fValue, true));
    return *this;
}

WG_CRow &WG_CRow::s(i32x _iColumnId, const std::string &_roValue)
{
    DBS_CColumn *poColumn = Column(_iColumnId);
    Check(poColumn && poColumn->SetString(m_iRow, _roValue.c_str(), true));
    return *this;
}

WG_CRow &WG_CRow::li(i32x _iColumnId, const std::vector<i32x> &_roValues)
{
    DBS_CColumn *poColumn = Column(_iColumnId);
    bool bOk = poColumn && poColumn->GetDataType() == EDATATYPE_ListInt &&
               poColumn->SetListSize(m_iRow, i32x(_roValues.size()), true);
    // bOk in the loop condition stops at the first refused element, so a bad list counts as one
    // failure.
    for (size_t e = 0; bOk && e < _roValues.size(); e++)
        bOk = poColumn->SetListInt(m_iRow, i32x(e), _roValues[e], true);
    Check(bOk);
    return *this;
}

WG_CRow &WG_CRow::lf(i32x _iColumnId, const std::vector<f32x> &_roValues)
{
    DBS_CColumn *poColumn = Column(_iColumnId);
    bool bOk = poColumn && poColumn->GetDataType() == EDATATYPE_ListFloat &&
               poColumn->SetListSize(m_iRow, i32x(_roValues.size()), true);
    for (size_t e = 0; bOk && e < _roValues.size(); e++)
        bOk = poColumn->SetListFloat(m_iRow, i32x(e), _roValues[e], true);
    Check(bOk);
    return *this;
}

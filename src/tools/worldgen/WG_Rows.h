// Writing one row of a table by table id and column ids: each setter names the column by its
// id within the table, and every write that the table refuses (unknown table or column, wrong
// type, key in use) is counted, so that the world and the manifest cannot drift apart unseen.
#pragma once
#include "databaseserver/DBS_Database.h"
#include <initializer_list>
#include <string>
#include <vector>

class WG_CRow
{
public:
    WG_CRow(DBS_CDatabaseData &_roDatabase, i32x _iTableId, i32x _iKey, i32x &_riFailures);

    WG_CRow &i(i32x _iColumnId, i32x _iValue);
    WG_CRow &f(i32x _iColumnId, f32x _fValue);
    WG_CRow &s(i32x _iColumnId, const std::string &_roValue);
    WG_CRow &li(i32x _iColumnId, const std::vector<i32x> &_roValues);
    WG_CRow &li(i32x _iColumnId, std::initializer_list<i32x> _oValues) { return li(_iColumnId, std::vector<i32x>(_oValues)); }
    WG_CRow &lf(i32x _iColumnId, const std::vector<f32x> &_roValues);

private:
    DBS_CColumn *Column(i32x _iColumnId);
    void Check(bool _bOk);

    DBS_CTableData *m_poTable = nullptr;
    i32x m_iRow = -1;
    i32x &m_riFailures;
};

// Per-frame views of a module's elements.
#include "msh/Msh_Frame.h"
#include "basic/Assert.h"
#include "basic/Log.h"

// Serves per-element pointers and counts out of tables that Init stores by address without
// copying, so those tables must stay alive until the frame is dropped or given others by a new
// Init.
void Msh_CFrame::Init(i32x _iNumElements, ui16x **_dpFaces, ui8x **_dpWedges, i32x *_diFaceCounts, i32x *_diWedgeCounts)
{
    m_iNumElements = _iNumElements;
    m_dpFaces = _dpFaces;
    m_dpWedges = _dpWedges;
    m_diFaceCounts = _diFaceCounts;
    m_diWedgeCounts = _diWedgeCounts;
}

bool Msh_CFrame::m_fn_bCheck(i32x _iElement) const
{
    const i32x iElement = _iElement;
    ZV_ASSERT(iElement < m_iNumElements, fn_szFormat("element %d not in range %d", iElement, m_iNumElements));
    return iElement >= 0 && iElement < m_iNumElements;
}

const ui16x *Msh_CFrame::GetFaces(i32x _iElement) const
{
    // The range check comes before the table is touched, and a missing table gives null just as a
    // bad index does; with 4 elements, 0 to 3 are served.
    return m_fn_bCheck(_iElement) && m_dpFaces ? m_dpFaces[_iElement] : nullptr;
}

const ui8x *Msh_CFrame::GetWedges(i32x _iElement) const
{
    return m_fn_bCheck(_iElement) && m_dpWedges ? m_dpWedges[_iElement] : nullptr;
}

i32x Msh_CFrame::GetNumFaces(i32x _iElement) const
{
    return m_fn_bCheck(_iElement) && m_diFaceCounts ? m_diFaceCounts[_iElement] : 0;
}

i32x Msh_CFrame::GetNumWedges(i32x _iElement) const
{
    return m_fn_bCheck(_iElement) && m_diWedgeCounts ? m_diWedgeCounts[_iElement] : 0;
}

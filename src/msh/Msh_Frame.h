// One frame of a module seen per element: where its faces and wedges start and how many
// there are. The module owns the tables; a frame only points into one row of each.
#pragma once
#include "platform/Types.h"

class Msh_CFrame
{
public:
    Msh_CFrame() : m_iNumElements(0), m_dpFaces(nullptr), m_dpWedges(nullptr), m_diFaceCounts(nullptr), m_diWedgeCounts(nullptr) {}

    void Init(i32x _iNumElements, ui16x **_dpFaces, ui8x **_dpWedges, i32x *_diFaceCounts, i32x *_diWedgeCounts);
    i32x GetNumElements() const { return m_iNumElements; }
    const ui16x *GetFaces(i32x _iElement) const;
    // Null when the frame has no wedge table (compressed or released wedges).
    const ui8x *GetWedges(i32x _iElement) const;
    i32x GetNumFaces(i32x _iElement) const;
    i32x GetNumWedges(i32x _iElement) const;

    i32x m_iNumElements;
    ui16x **m_dpFaces;
    ui8x **m_dpWedges;
    i32x *m_diFaceCounts;
    i32x *m_diWedgeCounts;

private:
    bool m_fn_bCheck(i32x _iElement) const;
};

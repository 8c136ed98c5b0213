// The back-to-front and alpha sorters: the frame's list, the depth arrays that only grow, the
// sorter's own quicksort (its order of equal depths is part of what a frame draws) and drawing.
#include "engine/main/NiAccumulators.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"

// Gathers geometry while a camera's frame runs and draws it in depth order when the frame ends.
// CollectObject appends to a list; EndAccumulation calls the virtual Sort, which copies the list
// into parallel item and depth arrays and orders both together, then walks them from the last
// index down. The alpha sorter filters what enters the list and can measure depth differently, but
// shares the arrays, the quicksort and the drawing. Sort reads the camera without a check, so it
// must be set first.
NiImplementRTTI(NiBackToFrontAccumulator, NiAccumulator);
NiImplementRTTI(NiAlphaAccumulator, NiBackToFrontAccumulator);

NiBackToFrontAccumulator::NiBackToFrontAccumulator()
    : m_uiNumItems(0), m_uiMaxItems(0), m_ppkItems(nullptr), m_pfDepths(nullptr), m_uiCurrItem(0)
{
}

NiBackToFrontAccumulator::~NiBackToFrontAccumulator()
{
    delete[] m_ppkItems;
    delete[] m_pfDepths;
    m_kItems.RemoveAll();
}

NiObject *NiBackToFrontAccumulator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBackToFrontAccumulator *pkClone = new NiBackToFrontAccumulator;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

bool NiBackToFrontAccumulator::CollectObject(NiGeometry *_pkGeometry)
{
    m_kItems.AddTail(_pkGeometry);
    return true;
}

void NiBackToFrontAccumulator::PrepareArrays()
{
    m_uiNumItems = m_kItems.GetSize();
    if (m_uiMaxItems >= m_uiNumItems)
        return;
    // Old contents are dropped rather than copied, because Sort refills each slot in use. After a
    // frame of 100 items, one of 40 keeps the capacity and uses the first 40 slots.
    delete[] m_ppkItems;
    delete[] m_pfDepths;
    m_uiMaxItems = m_uiNumItems;
    m_ppkItems = new NiGeometry *[m_uiMaxItems];
    m_pfDepths = new f32x[m_uiMaxItems];
}

void NiBackToFrontAccumulator::Sort()
{
    PrepareArrays();
    if (!m_uiNumItems)
        return;
    const NiPoint3 &rkDir = m_pkCamera->GetWorldDirection();
    ui32x ui = 0;
    for (NiTListIterator kPos = m_kItems.GetHeadPos(); kPos; kPos = m_kItems.GetNextPos(kPos), ui++)
    {
        NiGeometry *pkItem = m_kItems.Get(kPos);
        const NiPoint3 &rkC = pkItem->GetWorldBound().GetCenter();
        m_ppkItems[ui] = pkItem;
        // The camera's position is left out: it would shift all depths equally and not change
        // their order. Float sums depend on term order, so rearranging y, z, x could reorder
        // nearly equal depths.
        m_pfDepths[ui] = rkDir.y * rkC.y + rkDir.z * rkC.z + rkDir.x * rkC.x;
    }
    SortObjectsByDepth(0, i32x(m_uiNumItems) - 1);
}

void NiBackToFrontAccumulator::SortObjectsByDepth(i32x _iLo, i32x _iHi)
{
    while (_iLo < _iHi)
    {
        f32x fA = m_pfDepths[_iLo], fM = m_pfDepths[(_iLo + _iHi) >> 1], fB = m_pfDepths[_iHi];
        f32x fPivot;
        if (fA < fM)
            fPivot = fM < fB ? fM : (fA < fB ? fB : fA);
        else
            fPivot = fA < fB ? fA : (fM < fB ? fB : fM);
        i32x i = _iLo - 1, j = _iHi + 1;
        for (;;)
        {
            // The pivot is a value from the range itself, so the first scans stop without a bounds
            // check. Depths 5, 2, 9 give pivot 5, and one swap makes 2, 5, 9.
            do
                j--;
            while (m_pfDepths[j] > fPivot);
            do
                i++;
            while (m_pfDepths[i] < fPivot);
            if (i >= j)
                break;
            // Both scans stop on equal depths, so equals are swapped too: two items of the same
            // depth trade places, and the backward walk then draws the one collected first.
            std::swap(m_ppkItems[i], m_ppkItems[j]);
            std::swap(m_pfDepths[i], m_pfDepths[j]);
        }
        // A split at _iHi would recurse on the same range without end, so the range shrinks by one
        // instead.
        if (j == _iHi)
        {
            _iHi--;
            continue;
        }
        SortObjectsByDepth(_iLo, j);
        _iLo = j + 1;
    }
}

void NiBackToFrontAccumulator::EndAccumulation()
{
    if (!m_pkCamera)
        return;
    Sort();
    NiRenderer *pkRenderer = m_pkCamera->GetRenderer();
    m_uiCurrItem = m_uiNumItems;
    while (m_uiCurrItem > 0)
    {
        NiGeometry *pkItem = m_ppkItems[--m_uiCurrItem];
        if (!pkItem)
            break;
        pkItem->DrawImmediate(pkRenderer);
    }
    m_kItems.RemoveAll();
    // Comes last because sorting and drawing still need the camera.
    NiAccumulator::EndAccumulation();
}

NiAlphaAccumulator::NiAlphaAccumulator() : m_bObserveNoSortHint(true), m_bSortByClosestPoint(false)
{
}

NiObject *NiAlphaAccumulator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiAlphaAccumulator *pkClone = new NiAlphaAccumulator;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_bObserveNoSortHint = m_bObserveNoSortHint;
    pkClone->m_bSortByClosestPoint = m_bSortByClosestPoint;
    return pkClone;
}

bool NiAlphaAccumulator::CollectObject(NiGeometry *_pkGeometry)
{
    NiPropertyState *pkState = _pkGeometry ? _pkGeometry->GetPropertyState() : nullptr;
    NiAlphaProperty *pkAlpha = pkState ? static_cast<NiAlphaProperty *>(pkState->GetProperty(NiProperty::ALPHA)) : nullptr;
    if (!pkAlpha || !pkAlpha->GetAlphaBlending())
        return false;
    // With the hint ignored, blended geometry marked this way is sorted like the rest.
    if (m_bObserveNoSortHint && pkAlpha->GetNoSorter())
        return false;
    return NiBackToFrontAccumulator::CollectObject(_pkGeometry);
}

void NiAlphaAccumulator::Sort()
{
    PrepareArrays();
    if (!m_uiNumItems)
        return;
    const NiPoint3 &rkDir = m_pkCamera->GetWorldDirection();
    ui32x ui = 0;
    for (NiTListIterator kPos = m_kItems.GetHeadPos(); kPos; kPos = m_kItems.GetNextPos(kPos), ui++)
    {
        NiGeometry *pkItem = m_kItems.Get(kPos);
        const NiBound &rkBound = pkItem->GetWorldBound();
        m_ppkItems[ui] = pkItem;
        m_pfDepths[ui] = rkDir * rkBound.GetCenter();
        // Center depth 10 with radius 4 becomes 6, and 8 with radius 1 becomes 7, so the larger
        // sphere is drawn later.
        if (m_bSortByClosestPoint)
            m_pfDepths[ui] -= rkBound.GetRadius();
    }
    SortObjectsByDepth(0, i32x(m_uiNumItems) - 1);
}

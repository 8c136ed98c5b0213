// Sorters a camera drives through one frame: NiBackToFrontAccumulator collects geometry and
// draws it from the farthest to the nearest along the view direction; NiAlphaAccumulator lets
// opaque geometry draw at once and sorts only the blended.
#pragma once
#include "engine/main/NiRenderer.h"
#include "engine/main/NiTPointerList.h"

class NiBackToFrontAccumulator : public NiAccumulator
{
    NiDeclareRTTI;

public:
    NiBackToFrontAccumulator();
    ~NiBackToFrontAccumulator() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    // Sorts, draws from the largest depth to the smallest, empties the list, forgets the camera.
    void EndAccumulation() override;
    // Appends at the tail; always true.
    bool CollectObject(NiGeometry *_pkGeometry) override;
    // Fills the sort arrays from the list and sorts them by ascending depth.
    virtual void Sort();

    ui32x GetItemCount() const { return m_uiNumItems; }
    ui32x GetArrayCapacity() const { return m_uiMaxItems; }
    ui32x GetListSize() const { return m_kItems.GetSize(); }
    NiGeometry *GetSortedItem(ui32x _ui) const { return m_ppkItems[_ui]; }
    f32x GetSortedDepth(ui32x _ui) const { return m_pfDepths[_ui]; }
    static NiObject *CreateObject() { return new NiBackToFrontAccumulator; }

protected:
    // Grows both arrays to at least the list's size and takes the item count.
    void PrepareArrays();
    // Median-of-three quicksort, iterative on the right part and recursive on the left.
    void SortObjectsByDepth(i32x _iLo, i32x _iHi);

    NiTPointerList<NiGeometry *> m_kItems;
    ui32x m_uiNumItems;
    ui32x m_uiMaxItems;
    NiGeometry **m_ppkItems;
    f32x *m_pfDepths;
    ui32x m_uiCurrItem;
};

class NiAlphaAccumulator : public NiBackToFrontAccumulator
{
    NiDeclareRTTI;

public:
    NiAlphaAccumulator();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    // Refuses geometry that does not blend, and with the hint flag set the no-sorter kind.
    bool CollectObject(NiGeometry *_pkGeometry) override;
    void Sort() override;

    bool GetObserveNoSortHint() const { return m_bObserveNoSortHint; }
    void SetObserveNoSortHint(bool _b) { m_bObserveNoSortHint = _b; }
    bool GetSortByClosestPoint() const { return m_bSortByClosestPoint; }
    void SetSortByClosestPoint(bool _b) { m_bSortByClosestPoint = _b; }
    static NiObject *CreateObject() { return new NiAlphaAccumulator; }

private:
    bool m_bObserveNoSortHint;
    bool m_bSortByClosestPoint;
};

typedef NiPointer<NiAlphaAccumulator> NiAlphaAccumulatorPtr;

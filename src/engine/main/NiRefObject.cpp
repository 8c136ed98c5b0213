// Reference counts and the live-object count of the engine's root class.
#include "engine/main/NiRefObject.h"

std::atomic<ui32x> NiRefObject::ms_uiObjects{0};

NiRefObject::NiRefObject() : m_uiRefCount(0)
{
    ms_uiObjects.fetch_add(1, std::memory_order_relaxed);
}

NiRefObject::~NiRefObject()
{
    ms_uiObjects.fetch_sub(1, std::memory_order_relaxed);
}

void NiRefObject::AddReference()
{
    m_uiRefCount.fetch_add(1, std::memory_order_relaxed);
}

void NiRefObject::DropReference()
{
    // acq_rel: every write another owner made before its release is seen by the destructor.
    if (m_uiRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ui32x NiRefObject::GetRefCount() const
{
    return m_uiRefCount.load(std::memory_order_relaxed);
}

ui32x NiRefObject::GetTotalObjectCount()
{
    return ms_uiObjects.load(std::memory_order_relaxed);
}

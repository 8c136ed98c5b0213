// The reference-counted root of every engine object. Counts change with atomic operations
// because the background scene loader creates and drops objects on its own thread.
#pragma once
#include "platform/Types.h"
#include <atomic>

class NiRefObject
{
public:
    NiRefObject();
    virtual ~NiRefObject();

    NiRefObject(const NiRefObject &) = delete;
    NiRefObject &operator=(const NiRefObject &) = delete;

    void AddReference();
    // Destroys the object when this drops the last reference. The test uses the value the
    // decrement returned, so two threads dropping the last two references delete it once.
    void DropReference();
    ui32x GetRefCount() const;

    // Live engine objects in the process (diagnostics and the leak report at exit).
    static ui32x GetTotalObjectCount();

protected:
    std::atomic<ui32x> m_uiRefCount;

private:
    static std::atomic<ui32x> ms_uiObjects;
};

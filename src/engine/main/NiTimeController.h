// The time-controller base as far as named objects need it: the controller list's next
// link, whether a controller is saved, and the list's registration. The controller's own
// fields, target and update come with the animation core.
#pragma once
#include "engine/main/NiObject.h"

class NiTimeController : public NiObject
{
    NiDeclareRTTI;

public:
    NiTimeController() = default;
    ~NiTimeController() override;

    // The controller and, through the next links, the rest of the list.
    bool RegisterStreamables(NiStream &_rkStream) override;

    virtual bool IsStreamable() const;

    NiTimeController *GetNext() const { return m_spNext; }
    void SetNext(NiTimeController *_pkNext) { m_spNext = _pkNext; }

protected:
    NiPointer<NiTimeController> m_spNext;
};

typedef NiPointer<NiTimeController> NiTimeControllerPtr;

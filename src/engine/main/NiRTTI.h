// Run-time type records: {class name, base record}. Records are constant data, compared by
// address, never copied; each class declares its own with NiDeclareRTTI and defines it with
// NiImplementRTTI (or NiImplementRootRTTI for a class without a base).
#pragma once
#include "platform/Types.h"

class NiRTTI
{
public:
    constexpr NiRTTI(const char *_pcName, const NiRTTI *_pkBaseRTTI) : m_pcName(_pcName), m_pkBaseRTTI(_pkBaseRTTI) {}
    NiRTTI(const NiRTTI &) = delete;
    NiRTTI &operator=(const NiRTTI &) = delete;

    const char *GetName() const { return m_pcName; }
    const NiRTTI *GetBaseRTTI() const { return m_pkBaseRTTI; }

private:
    const char *m_pcName;
    const NiRTTI *m_pkBaseRTTI;
};

#define NiDeclareRTTI                                     \
public:                                                   \
    static const NiRTTI ms_RTTI;                          \
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }

#define NiImplementRTTI(classname, baseclassname) \
    constinit const NiRTTI classname::ms_RTTI(#classname, &baseclassname::ms_RTTI)

#define NiImplementRootRTTI(classname) constinit const NiRTTI classname::ms_RTTI(#classname, nullptr)

// A class's record, for the cast functions: NiGetRTTI(NiNode).
#define NiGetRTTI(classname) (&classname::ms_RTTI)

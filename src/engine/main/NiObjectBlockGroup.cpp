// Object-group blocks and the named reference-counted base.
#include "engine/main/NiObjectBlockGroup.h"
#include <cstring>

// Keeps one zero-filled memory block for a group of objects, and a reference-counted object that
// owns a private copy of its name; each frees its memory in its destructor.
NiObjectBlockGroup::NiObjectBlockGroup(ui32x _uiSize) : m_uiSize(0), m_pucBuffer(nullptr), m_pucFill(nullptr), m_uiUseCount(0)
{
    SetSize(_uiSize);
}

NiObjectBlockGroup::~NiObjectBlockGroup()
{
    delete[] m_pucBuffer;
}

void NiObjectBlockGroup::SetSize(ui32x _uiSize)
{
    delete[] m_pucBuffer;
    m_uiSize = _uiSize;
    // The parentheses zero the new bytes. Size 0 leaves buffer and fill pointer null, which
    // delete[] accepts on the next call.
    m_pucBuffer = _uiSize ? new ui8x[_uiSize]() : nullptr;
    m_pucFill = m_pucBuffer;
}

NiNamedRefObject::NiNamedRefObject(const char *_pcName)
{
    SetName(_pcName);
}

NiNamedRefObject::~NiNamedRefObject()
{
    delete[] m_pcName;
}

void NiNamedRefObject::SetName(const char *_pcName)
{
    delete[] m_pcName;
    m_pcName = nullptr;
    if (_pcName && *_pcName)
    {
        size_t uiLength = std::strlen(_pcName) + 1;
        m_pcName = new char[uiLength];
        std::memcpy(m_pcName, _pcName, uiLength);
    }
}

ui32x NiNamedRefObject::GetTypeCode() const
{
    return 0;
}

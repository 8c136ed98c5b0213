// A scene stream over a memory stream, for reading and writing bare volume records the way
// the collision data does inside a scene file.
#pragma once
#include "engine/main/NiMemStream.h"
#include "engine/main/NiStream.h"
#include <string>

class VolumeStream : public NiStream
{
public:
    // Writing into a growable memory stream.
    VolumeStream() : m_kOutput()
    {
        m_pkOstr = &m_kOutput;
    }
    // Reading the given bytes.
    VolumeStream(const void *_pvBytes, ui32x _uiSize) : m_pkInput(new NiMemStream(_pvBytes, _uiSize))
    {
        m_pkIstr = m_pkInput;
    }
    ~VolumeStream() override
    {
        m_pkIstr = nullptr;
        m_pkOstr = nullptr;
        delete m_pkInput;
    }

    std::string Written() const { return std::string(m_kOutput.GetBuffer(), m_kOutput.GetSize()); }
    bool WriteFailed() const { return m_bWriteFailed; }

private:
    NiMemStream m_kOutput;
    NiMemStream *m_pkInput = nullptr;
};

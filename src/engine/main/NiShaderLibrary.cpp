// The shader library base.
#include "engine/main/NiShaderLibrary.h"
#include <cstring>

// Keeps its own copy of the name it is given and leaves finding shaders to derived classes.
NiShaderLibrary::NiShaderLibrary(const char *_pcName)
{
    SetName(_pcName);
}

NiShaderLibrary::~NiShaderLibrary()
{
    delete[] m_pcName;
}

NiShader *NiShaderLibrary::GetShader(NiRenderer *, const char *, ui32x)
{
    return nullptr;
}

void NiShaderLibrary::SetName(const char *_pcName)
{
    delete[] m_pcName;
    m_pcName = nullptr;
    if (!_pcName || !*_pcName)
        return;
    size_t uLength = std::strlen(_pcName);
    m_pcName = new char[uLength + 1];
    // The extra byte carries the terminating zero across.
    std::memcpy(m_pcName, _pcName, uLength + 1);
}

// NiShaderLibrary: a named source of shaders that the shader factory asks for a shader it
// does not hold yet (the binary shader library, the game framework's shader bank).
#pragma once
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "engine/main/NiShaderDesc.h"
#include "platform/Types.h"

class NiRenderer;
class NiShader;

class NiShaderLibrary : public NiRefObject
{
public:
    explicit NiShaderLibrary(const char *_pcName = nullptr);
    ~NiShaderLibrary() override;

    // The shader of that name and implementation, or null; the base knows none.
    virtual NiShader *GetShader(NiRenderer *_pkRenderer, const char *_pcName, ui32x _uiImplementation);
    // The description of every shader the library serves (none until the library makes one).
    virtual NiShaderLibraryDesc *GetShaderLibraryDesc() { return m_spLibraryDesc; }
    virtual void SetShaderLibraryDesc(NiShaderLibraryDesc *_pkDesc) { m_spLibraryDesc = _pkDesc; }
    virtual void SetRenderer(NiRenderer *_pkRenderer) { m_pkRenderer = _pkRenderer; }

    const char *GetName() const { return m_pcName ? m_pcName : ""; }
    // A null or empty text leaves no name.
    void SetName(const char *_pcName);
    NiRenderer *GetRenderer() const { return m_pkRenderer; }

private:
    char *m_pcName = nullptr;
    NiRenderer *m_pkRenderer = nullptr;
    NiShaderLibraryDescPtr m_spLibraryDesc;
};

typedef NiPointer<NiShaderLibrary> NiShaderLibraryPtr;

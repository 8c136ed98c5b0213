// NSBShaderLib: the shader library of binary shaders. It scans its directories for ".NSB"
// files, keeps the shaders read by name, describes them to the shader factory, and answers a
// request for a shader by having the named one build an NiBinaryShader for the renderer.
// Also the library's step of the engine's start-up and shutdown.
#pragma once
#include "engine/binaryshader/NSBShader.h"
#include "engine/main/NiShaderLibrary.h"
#include "engine/system/NiSystem.h"
#include <string>
#include <vector>

class NSBShaderLib : public NiShaderLibrary
{
public:
    ~NSBShaderLib() override;

    // The library is returned only when it holds at least one shader; two libraries are never
    // made at once (the second call fails).
    static bool Create(NiRenderer *_pkRenderer, i32x _iDirectoryCount, const char *const *_ppcDirectories, bool _bRecurse,
                       NSBShaderLib *&_rpkLibrary);
    bool LoadNSBShaders(const char *_pcDirectory, bool _bRecurse);
    NiShader *GetShader(NiRenderer *_pkRenderer, const char *_pcName, ui32x _uiImplementation) override;
    bool InsertShader(NSBShader *_pkShader);
    // Case-sensitive, first in load order.
    NSBShader *FindShader(const char *_pcName) const;
    ui32x GetShaderCount() const { return ui32x(m_kShaders.size()); }

    // Files with the extension (any case) under the directory, in directory order; a
    // subdirectory's files where the subdirectory is met when recursing.
    static ui32x CollectFiles(const char *_pcDirectory, const char *_pcExtension, bool _bRecurse, std::vector<std::string> &_rkFiles);

private:
    NSBShaderLib();

    std::vector<NSBShaderPtr> m_kShaders;
};

typedef NiPointer<NSBShaderLib> NSBShaderLibPtr;

void NSBShaderLibStartup();
void NSBShaderLibShutdown();
bool NSBShaderLibIsStarted();

inline NiLibraryRegistrar<NI_LIBRARY_BINARYSHADER, &NSBShaderLibStartup, &NSBShaderLibShutdown> NSBShaderLibRegistrar;

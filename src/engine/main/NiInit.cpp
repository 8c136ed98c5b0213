// NiInit and NiShutdown: every engine start-up step, in order, in the tables below. Later
// engine modules add their steps here (the scene library's) or register a library under
// its id (NiRegisterLibrary); nothing runs from a static initialiser.
#include "engine/main/NiInit.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiNodePool.h"
#include "engine/main/NiPictureConverter.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSceneGraphClasses.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiBltSource.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexture.h"
#include "engine/main/NiTransform.h"
#include "engine/system/NiSystem.h"

namespace
{
struct NiEngineStep
{
    const char *m_pcName;
    void (*m_pfnRun)();
};

const NiEngineStep s_akStartup[] = {
    {"system", &NiSystemStartup},
    {"scene", &NiMainLibraryStartup},
    {"libraries", &NiRunLibraryStartups},
};

const NiEngineStep s_akShutdown[] = {
    {"libraries", &NiRunLibraryShutdowns},
    {"scene", &NiMainLibraryShutdown},
    {"system", &NiSystemShutdown},
};

bool s_bInitialized;
NiStartupTraceFunction s_pfnTrace;
} // namespace

void NiMainLibraryStartup()
{
    NiStream::CreateRegistry();
    NiPictureConverter::SetPictureConverter(new NiPictureConverter);
    NiRegisterExtraDataClasses();
    NiRegisterPropertyClasses();
    NiRegisterSceneGraphClasses();
    NiRegisterImageClasses();
    NiRegisterTextureClasses();
    NiInstallPointArrayTransforms();
    NiScreenElementPool::Create();
}

void NiMainLibraryShutdown()
{
    NiUnregisterTextureClasses();
    NiUnregisterImageClasses();
    NiUnregisterSceneGraphClasses();
    NiUnregisterPropertyClasses();
    NiUnregisterExtraDataClasses();
    NiPictureConverter::SetPictureConverter(nullptr);
    NiScreenElementPool::Destroy();
    NiStream::DestroyRegistry();
    // No list or pooled map may hold nodes once the scene library is down.
    NiNodePool::FreeAllBlocks();
}

void NiInit()
{
    if (s_bInitialized)
        return;
    s_bInitialized = true;
    for (const NiEngineStep &rkStep : s_akStartup)
    {
        if (s_pfnTrace)
            s_pfnTrace(rkStep.m_pcName, true);
        rkStep.m_pfnRun();
    }
}

void NiShutdown()
{
    if (!s_bInitialized)
        return;
    for (const NiEngineStep &rkStep : s_akShutdown)
    {
        if (s_pfnTrace)
            s_pfnTrace(rkStep.m_pcName, false);
        rkStep.m_pfnRun();
    }
    s_bInitialized = false;
}

bool NiIsInitialized()
{
    return s_bInitialized;
}

void NiSetStartupTrace(NiStartupTraceFunction _pfnTrace)
{
    s_pfnTrace = _pfnTrace;
}

// Fuzz target: scene files through NiStream::Load (buffer) after NiInit, so every class
// that the engine registers is read as well; a file that loads is saved and must load
// again from its own saved bytes.
#include "engine/animation/NiAnimation.h"
#include "engine/animation/NiFloatController.h"
#include "engine/collision/NiCollision.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiParticleLibrary.h"
#include "gameframework/GFRenderer.h"
#include <cstddef>
#include <cstdint>

namespace
{
// A named object class, registered under the name the tests' files use, so that the
// named-object fields are fuzzed before the scene graph registers its own.
class FuzzNamed : public NiObjectNET
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        FuzzNamed *pkClone = new FuzzNamed;
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    static NiObject *CreateObject() { return new FuzzNamed; }
};

// Saved under the registered name, so that what loads saves and loads again.
constinit const NiRTTI FuzzNamed::ms_RTTI("TestNamed", &NiObjectNET::ms_RTTI);

// A keyed float controller under the name the animation tests' files use, so that the
// controller's link to its float data is fuzzed.
class FuzzFloatController : public NiFloatController
{
    NiDeclareRTTI;

public:
    void Update(f32x) override {}
    bool AcceptsTarget(NiObjectNET *) override { return true; }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        FuzzFloatController *pkClone = new FuzzFloatController;
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    static NiObject *CreateObject() { return new FuzzFloatController; }
};
constinit const NiRTTI FuzzFloatController::ms_RTTI("TestFloatController", &NiFloatController::ms_RTTI);

bool fn_bStart()
{
    NiInit();
    GFRegisterExtraDataLoaders();
    NiStream::RegisterLoader("TestNamed", &FuzzNamed::CreateObject);
    NiStream::RegisterLoader("TestFloatController", &FuzzFloatController::CreateObject);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    static bool s_bStarted = fn_bStart();
    (void)s_bStarted;
    if (_uiSize > 0xFFFFFFFFu)
        return 0;
    NiStream kStream;
    if (!kStream.Load(reinterpret_cast<const char *>(_pucData), ui32x(_uiSize)))
        return 0;

    NiStream kSaver;
    for (ui32x ui = 0; ui < kStream.GetRootObjectCount(); ui++)
        kSaver.InsertObject(kStream.GetRootObjectAt(ui));
    char *pcBuffer = nullptr;
    ui32x uiBytes = 0;
    bool bSaved = kSaver.Save(pcBuffer, uiBytes);
    NiStream kReloader;
    bool bReloaded = bSaved && kReloader.Load(pcBuffer, uiBytes);
    delete[] pcBuffer;
    if (!bReloaded)
        __builtin_trap();
    for (ui32x ui = 0; ui < kStream.GetRootObjectCount(); ui++)
    {
        NiObject *pkObject = kStream.GetRootObjectAt(ui);
        if (pkObject)
        {
            NiPointer<NiObject> spClone = pkObject->Clone();
        }
    }
    return 0;
}

// Fuzz target: argument lists of any count, tags and values sent to the 102 natives of the menu
// script library, on an engine initialised on the recording device: object arguments are live
// handles the calls handed out, stale handles of objects given back, handles of another kind,
// foreign handles and plain numbers. Names come from a small dictionary, so that loads reach
// the kits written once into a temporary folder and never wander the file system.
#include "Draw_Menu/MenuVMLib.h"
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_MultiAPI/tests/support/RecordingDevice.cpp"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/tests/TempFolder.h"
#include "FuzzInput.h"
#include "msh/tests/MshTestTools.h"
#include "net/Net_Argument.h"
#include <string>
#include <vector>

namespace
{
// A kit of two maps (3 areas and 1 area); with instances it is also a mesh kit.
std::string fn_oWriteKit(const Test_CTempFolder &_roFolder, const char *_szName)
{
    Msh_Scene oScene(nullptr);
    i32x t = oScene.AddTexture("font", 0);
    oScene.GetTexture(t)->SetFile("font.tga", 0);
    Msh_Material *poMaterial = oScene.GetMaterial(oScene.AddMaterial("mat"));
    poMaterial->SetNumStages(1);
    *poMaterial->GetStage(0) = Msh_SMaterialStage{0, 0, 0, 4, {0, 0, 0}, 0};
    const char *const a2_szMaps[2] = {"Font", "Wide"};
    for (i32x m = 0; m < 2; ++m)
    {
        i32x iAnim = oScene.AddAnimation(a2_szMaps[m]);
        Msh_CAnimation *poAnimation = oScene.GetAnimation(iAnim);
        poAnimation->SetDuration(1.0f);
        Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(0));
        poLod->SetNumFrames(1);
        poLod->SetFrameRate(24.0f);
        poLod->SetBoundingBox(0, 0, 0, 64.0f + 36.0f * m, 32, 0);
        Msh_CModule *poModule = poLod->GetModule(poLod->AddModule("m"));
        msh_test::BuildFormatsModule(poModule, {MSH_WEDGE_UV}, m == 0 ? 6 : 3, 1);
        poModule->ComputeBoundingBox();
        oScene.GetAnimationInstance(oScene.AddAnimationInstance())->SetAnimationIndex(iAnim);
    }
    std::string oPath = _roFolder.m_fn_oPath(_szName);
    if (Msh_CWriter::m_fn_iSave(&oScene, oPath.c_str(), false) != 0)
        __builtin_trap();
    return oPath;
}

struct SWorld
{
    Test_CTempFolder m_oFolder;
    std::vector<std::string> m_oNames;
    // Handles that outlived their objects in earlier inputs.
    std::vector<ui32x> m_oStale;
    i32x m_iForeign = 0;
    ui32x m_uiForeign = 0;
};

SWorld &fn_roWorld()
{
    static SWorld *s_po = nullptr;
    if (!s_po)
    {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
        s_po = new SWorld;
        s_po->m_oNames = {fn_oWriteKit(s_po->m_oFolder, "kit.msh"), "Font", "Wide", "pic.tga", "", "x.def", "Fo",
                          s_po->m_oFolder.m_fn_oPath("missing.msh")};
        s_po->m_uiForeign = Handle_fn_uiCreate(&s_po->m_iForeign, Handle_eKind_Test);
    }
    return *s_po;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    SWorld &roWorld = fn_roWorld();
    Fuzz_CInput oIn{_pData, _uiSize};
    std::vector<ui32x> oHandles = {0, roWorld.m_uiForeign, 0xFFFFFFFFu};
    {
        DLC_CRecordingDevice oDevice(DLC_CRecordingDevice::s_fn_oFullCaps());
        Menu_CEngine oEngine;
        MenuVMLib oLib(nullptr);
        // Some inputs run without an engine, or before it is initialised.
        const ui8x ucStart = oIn.Byte();
        if (ucStart % 8 != 0)
            oLib.m_fn_vSetEngine(&oEngine);
        if (ucStart % 8 > 1)
        {
            DLC_SViewport oViewport;
            oViewport.m_iWidth = ucStart % 2 ? 800 : 1024;
            oViewport.m_iHeight = ucStart % 2 ? 600 : 768;
            oEngine.m_fn_bInit(&oDevice, &oViewport, 4, 24, 32, 1.0f, 3000.0f, 1);
        }
        for (i32x iCalls = 0; oIn.m_uiSize > 0 && iCalls < 32; ++iCalls)
        {
            const char *szName = MenuVMLib::s_fn_szGetFunctionName(oIn.Byte() % MenuVMLib::s_fn_iGetNumFunctions());
            ui32x uiCount = oIn.Byte() % 10;
            std::vector<Net_CArgument> oArgs(uiCount);
            for (Net_CArgument &roArg : oArgs)
            {
                switch (oIn.Byte() % 6)
                {
                case 0:
                    roArg.Set_i32Value(oIn.Small());
                    break;
                case 1:
                    roArg.Set_f32Value(oIn.Float());
                    break;
                case 2:
                    roArg.Set_szValue(roWorld.m_oNames[oIn.Byte() % roWorld.m_oNames.size()].c_str());
                    break;
                case 3:
                    if (!roWorld.m_oStale.empty())
                    {
                        roArg.Set_i32Value((i32x)roWorld.m_oStale[oIn.Byte() % roWorld.m_oStale.size()]);
                        break;
                    }
                    [[fallthrough]];
                default:
                    roArg.Set_dynamicValue(oHandles[oIn.Byte() % oHandles.size()]);
                    break;
                }
            }
            Net_CArgument oResult;
            oLib.m_fn_bCall(szName, uiCount, oArgs.data(), &oResult);
            if (ui32x uiHandle = (ui32x)oResult.Get_i32Value())
                if (Handle_fn_eGetKind(uiHandle) != Handle_eKind_None)
                    oHandles.push_back(uiHandle);
            oDevice.m_fn_vClear();
        }
        // The program gives back what the scripts left: sprites through the GUI, singles by script.
        for (i32x i = 0; oEngine.m_apoSprite && i < oEngine.m_i32MaxSprites; ++i)
            if (oEngine.m_apoSprite[i])
                oEngine.m_fn_vReleaseSprite(oEngine.m_apoSprite[i]);
        for (i32x i = 0; oEngine.m_apSingle && i < oEngine.m_i32MaxMaterials; ++i)
            if (oEngine.m_apSingle[i])
                oEngine.m_fn_vReleaseSingle(oEngine.m_apSingle[i]);
    }
    // Everything of this input is gone now: its handles are stale for the next inputs.
    for (ui32x uiHandle : oHandles)
        if (uiHandle != roWorld.m_uiForeign && Handle_fn_eGetKind(uiHandle) == Handle_eKind_None && uiHandle != 0 &&
            roWorld.m_oStale.size() < 64)
            roWorld.m_oStale.push_back(uiHandle);
    return 0;
}

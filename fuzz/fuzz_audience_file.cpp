// Fuzz target: bytes read as the ".audience" cache entry with 0, 1 and 3 species models; what
// loads goes through the audience controller's set-up and one frame.
#include "basic/Assert.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiInit.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Stores the input as one entry of a disk cache, then has RoadBorderData load that entry again for
// each species count. A load that succeeds must hold only valid model indices and must yield a
// controller, which is then updated once with a parent node and a camera. The cache is created on
// the first call and shared by the later ones, which reuse the same entry name.
GFHardDriveCache *fn_poCache()
{
    static GFHardDriveCache *s_poCache = [] {
        // The temporary file only serves to obtain a path; it has to be removed before a directory
        // can take that path.
        std::string oRoot = Plat_fn_oMakeTempFile("zvaud");
        Plat_fn_bRemoveFile(oRoot.c_str());
        Plat_fn_bMakeDirectory(oRoot.c_str());
        GFHardDriveCache *poCache = new GFHardDriveCache((oRoot + "/Cache").c_str(), oRoot.c_str(), 1u << 22);
        poCache->Initialize();
        return poCache;
    }();
    return s_poCache;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > 56u * 2000u)
        return 0;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    NiInit();
    static const char s_szConfig[] = "<stagebuilder><generate audience=\"1\"/></stagebuilder>";
    fn_vReadStageBuilderConfigText(s_szConfig, sizeof(s_szConfig) - 1);
    BlocManager::m_poHDCache = fn_poCache();
    if (!BlocManager::m_poHDCache->Write("fuzz.audience", _pData, ui32x(_uiSize)))
        return 0;

    for (ui32x uiSpecies : {0u, 1u, 3u})
    {
        RoadBorderData oData;
        for (ui32x i = 0; i < uiSpecies; i++)
        {
            NiNode *pkModel = new NiNode;
            pkModel->AttachChild(new NiNode);
            oData.m_AudienceGfxObjects.push_back(pkModel);
        }
        if (!oData.fnLoadAudience("fuzz.audience"))
            continue;
        // Valid indices run from 0 to uiSpecies - 1: with 3 species an index of 3 traps, and with
        // 0 species a successful load must leave no record at all.
        for (const SAudienceRecord &roRecord : oData.m_vecAudience)
            if (roRecord.m_uiModel >= uiSpecies)
                __builtin_trap();
        NiNodePtr spParent = new NiNode;
        NiCameraPtr spCamera = new NiCamera;
        spCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1000.0f));
        spCamera->Update(0.0f);
        RoadBorderAudienceControlerPtr spController = oData.fnCreateAudienceController(spParent, spCamera);
        if (!spController)
            __builtin_trap();
        spController->Update(0.0f);
        spController->SetTarget(nullptr);
        RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
    }
    return 0;
}

// Fuzz target: KFM animation-set files. The bytes are written to a file of a folder of the
// target's own and loaded with the KFM tool; a loaded set is then asked for its paths,
// transitions and chains as the actor manager asks.
#include "engine/animation/NiKFMTool.h"
#include "engine/main/NiInit.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string s_oFolder;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char a_cFolder[] = "/tmp/fuzz_kfm_XXXXXX";
    if (!mkdtemp(a_cFolder))
        abort();
    s_oFolder = a_cFolder;
    std::atexit([] {
        unlink((s_oFolder + "/set.kfm").c_str());
        rmdir(s_oFolder.c_str());
    });
    NiInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    const std::string oPath = s_oFolder + "/set.kfm";
    FILE *pFile = std::fopen(oPath.c_str(), "wb");
    if (!pFile)
        return 0;
    std::fwrite(_pData, 1, _uiSize, pFile);
    std::fclose(pFile);

    NiKFMToolPtr spTool = new NiKFMTool;
    ui32x uiResult = spTool->LoadFile(oPath.c_str());
    switch (uiResult)
    {
    case NiKFMTool::KFM_SUCCESS:
    case NiKFMTool::KFM_ERR_FILE_FORMAT:
    case NiKFMTool::KFM_ERR_FILE_VERSION:
        break;
    default:
        abort();
    }
    (void)spTool->GetFullModelPath();
    ui32x *puiCodes = nullptr;
    ui32x uiCount = 0;
    spTool->GetSequenceCodes(puiCodes, uiCount);
    // The pairs of the first codes: enough to reach every transition form.
    const ui32x uiAsked = uiCount < 32 ? uiCount : 32;
    for (ui32x ui = 0; ui < uiAsked; ui++)
    {
        (void)spTool->GetFullKFFilename(puiCodes[ui]);
        for (ui32x uj = 0; uj < uiAsked; uj++)
        {
            NiKFMTool::Transition *pkTransition = spTool->GetTransition(puiCodes[ui], puiCodes[uj]);
            if (!pkTransition)
                continue;
            (void)spTool->GetEffectiveType(pkTransition);
            (void)spTool->GetEffectiveDuration(pkTransition);
            // Chains as the actor manager walks them: each item's hop.
            ui32x uiPrevious = pkTransition->m_uiSrcID;
            for (const NiKFMTool::ChainInfo &rkItem : pkTransition->m_kChain)
            {
                (void)spTool->GetTransition(uiPrevious, rkItem.m_uiSequenceID);
                uiPrevious = rkItem.m_uiSequenceID;
            }
            spTool->AddChainItem(puiCodes[ui], puiCodes[uj], puiCodes[0], -1.0f);
        }
    }
    delete[] puiCodes;
    return 0;
}

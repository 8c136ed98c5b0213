// Fuzz target: the bytes become a bloc node's "UserPropBuffer" text, then the user-property
// walk runs over the node and a child that holds the same text, and the strip walk after it.
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/StageSceneWalks.h"
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    std::string oText((const char *)_pData, _uiSize);
    NiNodePtr spBloc = new NiNode;
    NiNode *pkChild = new NiNode;
    spBloc->AttachChild(pkChild);
    spBloc->AddExtraDataByKey("UserPropBuffer", new NiStringExtraData(oText.c_str()));
    pkChild->AddExtraDataByKey("UserPropBuffer", new NiStringExtraData(oText.c_str()));
    fn_vWalkNodes(spBloc, fn_bParseUserProperties);
    fn_vWalkNodes(spBloc, fn_bStripUserProperties);
    return 0;
}

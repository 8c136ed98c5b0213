// The race's models as the client race reads them, written into a test folder: the rider
// "cycliste2.kfm" with its NIF and KF, a wheel "roue2.nif" and the shadow "shadow.nif", all
// under <folder>/ZV_Meshes/Cycliste.
#pragma once
#include "IRC_RiderFixture.h"
#include "IRC_ShapeSupport.h"
#include "engine/main/NiTexturingProperty.h"

namespace IRC_Test
{
inline void fn_vWriteRaceModels(const std::string &_oDir, const SRiderOptions &_roOptions)
{
    const std::string oFolder = _oDir + "/ZV_Meshes/Cycliste";
    fn_oWriteRider(oFolder, _roOptions);
    std::filesystem::rename(oFolder + "/rider.kfm", oFolder + "/cycliste2.kfm");
    NiPointer<NiNode> spWheelScene = new NiNode;
    NiTriShape *poWheel = fn_poMakeQuad();
    poWheel->SetName("Roue_av_LOD3");
    poWheel->AttachProperty(new NiTexturingProperty);
    spWheelScene->AttachChild(poWheel);
    std::ofstream(oFolder + "/roue2.nif", std::ios::binary) << fn_oSaveObjects({spWheelScene});
    NiPointer<NiNode> spShadowScene = new NiNode;
    NiTriShape *poShadow = fn_poMakeQuad();
    poShadow->SetName("Editable Mesh");
    spShadowScene->AttachChild(poShadow);
    std::ofstream(oFolder + "/shadow.nif", std::ios::binary) << fn_oSaveObjects({spShadowScene});
}
} // namespace IRC_Test

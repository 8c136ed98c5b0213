// Fuzz target: MSH scenes loaded from arbitrary bytes in memory, then used as the drawing
// layer uses them: meshes converted, every element of every module unpacked into a buffer
// of exactly the size the module announces, boxes recomputed, the scene written again; a
// spline of some length without meshes becomes a route profile. The target works in an
// empty folder of its own, so the files that instance groups name are never found.
#include "msh/Msh_Scene.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_CWriter.h"
#include "msh/Msh_Profile.h"
#include "msh/Msh_Spline.h"
#include "data/File.h"
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <vector>

static void s_fn_vUseModule(Msh_CModule *_poModule)
{
    _poModule->ComputeBoundingBox();
    for (i32x m = 0; m < _poModule->GetNumMesh(); ++m)
        for (i32x e = 0; e < _poModule->GetNumElements(); ++e)
        {
            Msh_CFrame *poFrame = _poModule->GetFrame(m);
            i32x iWedges = _poModule->m_diWedgeCounts && _poModule->GetCountRows() > m
                               ? _poModule->m_diWedgeCounts[(size_t)m * _poModule->GetNumElements() + e]
                               : 0;
            i64x llBytes = (i64x)iWedges * Msh_fn_iGetWedgeSize(_poModule->GetWedgeFormat(e));
            if (_poModule->GetFrameType() != Msh_EFrameType_MESH)
                llBytes = _poModule->m_iAllocatedWedges;
            std::vector<ui8x> oOut((size_t)std::max<i64x>(llBytes, 1));
            _poModule->Decompress(m, e, oOut.data());
            if (poFrame)
                for (i32x f = 0; f < 3 * poFrame->GetNumFaces(e) && poFrame->GetFaces(e); ++f)
                    (void)poFrame->GetFaces(e)[f];
        }
}

static std::string s_oFolder;

// The scene's name puts its directory in an empty folder of its own (and so does the root
// directory, for directory mode 2); the corpus paths stay relative to where we started.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char a_cFolder[] = "/tmp/fuzz_msh_XXXXXX";
    if (!mkdtemp(a_cFolder))
        abort();
    s_oFolder = a_cFolder;
    fn_vOverrideRootDirectory(a_cFolder);
    std::atexit([] { rmdir(s_oFolder.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    ui8x ui8Options = _uiSize > 0 ? _pData[_uiSize - 1] : 0;
    Msh_Scene oScene(nullptr);
    oScene.SetFirstLod(ui8Options & 3);
    oScene.SetDirectoryMode((ui8Options & 4) ? 2 : 1);
    oScene.m_bDimLight = (ui8Options >> 3) & 1;
    oScene.m_bHeightTint = (ui8Options >> 4) & 1;
    oScene.m_fTintHeight = 1.0f;
    std::string oName = s_oFolder + ((ui8Options & 32) ? "/crowd/PeopleAnims.msh" : "/fuzz.msh");
    if (oScene.m_fn_iLoadFromMemory(oName.c_str(), _pData, (ui32x)_uiSize) != 0)
        return 0;
    if (oScene.GetSpline()->GetLength() > 0.0f && oScene.GetNumMeshes() == 0)
    {
        Msh_Profile oProfile(nullptr);
        oProfile.SetSpline(oScene.GetSpline());
        oProfile.SetNumVertices(1000);
        oProfile.Build();
    }
    if (ui8Options & 64)
        oScene.ConvertMeshesToFlipBook("animation", "module", 24.0f);
    else
        oScene.ConvertMeshesToAnimations();
    for (i32x a = 0; a < oScene.GetNumAnimations(); ++a)
    {
        Msh_CAnimation *poAnimation = oScene.GetAnimation(a);
        for (i32x l = 0; l < poAnimation->GetNumLods(); ++l)
            for (i32x m = 0; m < poAnimation->GetLod(l)->GetNumModules(); ++m)
                s_fn_vUseModule(poAnimation->GetLod(l)->GetModule(m));
        poAnimation->ComputeBoundingBoxes();
        if (ui8Options & 128)
            poAnimation->SortElements();
    }
    (void)oScene.GetMaxElementBytes();
    std::vector<ui8x> oBytes;
    Msh_CWriter::m_fn_bSaveToMemory(&oScene, false, oBytes);
    oScene.ReleaseGeometry(false, true);
    return 0;
}

// Fuzz target: MSH scenes loaded from arbitrary bytes in memory, then used as the drawing
// layer uses them: meshes converted, every element of every module unpacked into a buffer
// of exactly the size the module announces, boxes recomputed, the scene written again.
#include "msh/Msh_Scene.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_CWriter.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    ui8x ui8Options = _uiSize > 0 ? _pData[_uiSize - 1] : 0;
    Msh_Scene oScene(nullptr);
    oScene.SetFirstLod(ui8Options & 3);
    oScene.SetDirectoryMode((ui8Options & 4) ? 2 : 1);
    oScene.m_bDimLight = (ui8Options >> 3) & 1;
    oScene.m_bHeightTint = (ui8Options >> 4) & 1;
    oScene.m_fTintHeight = 1.0f;
    if (oScene.m_fn_iLoadFromMemory((ui8Options & 32) ? "crowd/PeopleAnims.msh" : "fuzz.msh", _pData, (ui32x)_uiSize) != 0)
        return 0;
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

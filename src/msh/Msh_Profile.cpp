// Route profile: a strip of quads under the exaggerated altitude of the spline.
#include "msh/Msh_Profile.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Scene.h"
#include "msh/Msh_Spline.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cmath>

// Builds a scene with one mesh that draws the altitude of a spline as a flat strip, its heights
// scaled towards the range 0 to 1. SetSpline and SetNumVertices come first, then Build, which
// makes the material, the faces, the texture and the wedges and finally converts the mesh to an
// animation. The profile owns the scene until TakeScene hands it over. The spline is only borrowed
// and must stay alive during Build.
Msh_Profile::Msh_Profile(Mem_CBlock *_poMemoryBlock)
    : m_poMemoryBlock(_poMemoryBlock), m_poSpline(nullptr), m_iNumVertices(0), m_uiReserved(0), m_poScene(nullptr), m_poMesh(nullptr),
      m_poElement(nullptr)
{
}

Msh_Profile::~Msh_Profile()
{
    // After TakeScene the pointer is null and the scene is left to its new owner.
    Msh_fn_vDelete(m_poMemoryBlock, m_poScene);
}

// The mesh and element pointers are cleared too, because they point into the scene being given
// away. The scene was made in m_poMemoryBlock, so that block must outlive it.
Msh_Scene *Msh_Profile::TakeScene()
{
    Msh_Scene *po = m_poScene;
    m_poScene = nullptr;
    m_poMesh = nullptr;
    m_poElement = nullptr;
    return po;
}

bool Msh_Profile::Build()
{
    ZV_ASSERT(m_iNumVertices > 1, "number of vertices to low");
    ZV_ASSERT(m_poSpline != NULL, "no spline");
    // Checked before anything is built: 2N - 2 faces would be negative for N = 0.
    if (m_iNumVertices < 2 || !m_poSpline || m_iNumVertices > 0x7FFF)
        return false;
    Msh_fn_vDelete(m_poMemoryBlock, m_poScene);
    m_poScene = Msh_fn_poNew<Msh_Scene>(m_poMemoryBlock, m_poMemoryBlock);
    if (!m_poScene)
        return false;
    // N counts points along the strip, each with an upper and a lower wedge. The limit 0x7FFF
    // keeps the highest index, 2 * 32767 - 1 = 65533, within 16 bits.
    const i32x N = m_iNumVertices, h = N / 2;
    m_poScene->SetNumMaterials(1);
    m_poScene->SetNumTextures(1);
    m_poScene->AllocMeshes(1);
    // The scene may hold fewer objects than asked for; this check is what allows the lookups below
    // to go without null tests.
    if (m_poScene->GetNumMaterials() < 1 || m_poScene->GetNumTextures() < 1 || m_poScene->GetNumMeshes() < 1)
        return false;

    Msh_Material *poMaterial = m_poScene->GetMaterial(0);
    poMaterial->SetBlendingMode(1);
    poMaterial->SetNumStages(1);
    Msh_SMaterialStage *poStage = poMaterial->GetStage(0);
    poStage->m_iTextureIndex = 0;
    poStage->m_iAddressMode1 = 1;
    poStage->m_iAddressMode2 = 3;
    poStage->m_iShadingMode = 4;
    poStage->m_iTexCoordGen = 0;
    poStage->m_a3_iFlag[0] = poStage->m_a3_iFlag[1] = 0;

    m_poMesh = m_poScene->GetMesh(0);
    m_poMesh->AllocElements(1);
    m_poMesh->SetName("Profile2D");
    if (m_poMesh->GetNumElements() < 1)
        return false;
    m_poElement = m_poMesh->GetElement(0);
    m_poElement->SetMaterialIndex(0);
    m_poElement->AllocWedges(2 * N);
    m_poElement->AllocFaces(2 * N - 2);
    // A failed allocation leaves a count of 0, so passing here means GetFace cannot give null in
    // the loop.
    if (m_poElement->m_iNumWedges != 2 * N || m_poElement->m_iNumFaces != 2 * N - 2)
        return false;
    // Two triangles join each pair of wedges to the next. For k = 1 they are 2, 4, 3 and 3, 4, 5:
    // even numbers lie on the upper edge, odd ones on the lower, and both triangles turn the same
    // way.
    for (i32x k = 0; k <= N - 2; ++k)
    {
        ui16x *p = m_poElement->GetFace(2 * k);
        p[0] = (ui16x)(2 * k), p[1] = (ui16x)(2 * k + 2), p[2] = (ui16x)(2 * k + 1);
        p = m_poElement->GetFace(2 * k + 1);
        p[0] = (ui16x)(2 * k + 1), p[1] = (ui16x)(2 * k + 2), p[2] = (ui16x)(2 * k + 3);
    }

    Msh_Texture *poTexture = m_poScene->GetTexture(0);
    poTexture->AllocFiles(1);
    poTexture->SetFile("./Textures/box/profil.tga", 0);
    const Msh_CZone *poPaves = m_poSpline->FindZone("PAVES");
    const f32x L = m_poSpline->GetLength();

    const Msh_Spline *poSpline = m_poSpline;
    const f32x a0 = poSpline->GetAltitude(0.0f);
    // Stretches differences from the starting altitude five times: with a start of 100, an
    // altitude of 120 becomes 200.
    auto z = [&](f32x t) { return a0 + 5.0f * (poSpline->GetAltitude(t) - a0); };
    f32x c = 1e13f;
    for (i32x i = 0; i <= N - 3; ++i)
        c = std::min(c, z((f32x)i / (f32x)(N - 1)));
    // A lowest sample in this range needs no shift, so such routes share one scale and can be
    // compared. Otherwise the lowest sample becomes the base.
    if (c >= -200.0f && c <= 2800.0f)
        c = 0.0f;
    // Maps 3000 units of stretched altitude to 1. With c = 0, -200 gives 0, 1300 gives 0.5 and
    // 2800 gives 1; a base c taken from the lowest sample puts that sample at about 0.067.
    auto y = [&](f32x t) { return (z(t) - c + 200.0f) * 0.00033333333f; };
    // A zone bound as a step index, held to the strip (a spline without length has none).
    auto step = [&](f32x _fDistance) {
        f64x d = L > 0.0f ? std::trunc((f64x)h * _fDistance / L) : 0.0;
        // Written as a negated test so that a value that is not a number also gives step 0.
        if (!(d > 0.0) || h - 1 < 1)
            return 0;
        // Limited while still a double, so a far too large distance cannot overflow the
        // conversion. With h = 100 and L = 2000, a distance of 500 gives step 25.
        return (i32x)std::min(d, (f64x)(h - 1));
    };

    for (i32x i = 0; i < h - 2; ++i)
    {
        i32x w = 4 * i;
        bool bCobbled = false;
        for (i32x k = 0; poPaves && k < poPaves->GetNumEntries() && !bCobbled; ++k)
        {
            const Msh_CZoneEntry *poEntry = poPaves->m_dpoEntries[k];
            // Both ends are included, so a zone shorter than one step still marks the step it lies
            // in. Without a zone list no step is marked.
            bCobbled = step(poEntry->m_fStart) <= i && i <= step(poEntry->m_fEnd);
        }
        // The middle of the right or left half of the texture, away from the seam between them.
        const f32x u = bCobbled ? 0.75f : 0.25f;
        const f32x tA = (f32x)i / (f32x)h, tB = (f32x)(i + 2) / (f32x)h;
        const f32x a4_fX[4] = {tA, tA, tB, tB};
        const f32x a4_fY[4] = {y(tA), 0.0f, y(tB), 0.0f};
        for (i32x k = 0; k < 4; ++k)
        {
            Msh_SWorkingWedge oWedge;
            oWedge.Clear();
            oWedge.m_a3_fPosition[0] = a4_fX[k];
            oWedge.m_a3_fPosition[1] = a4_fY[k];
            oWedge.m_a2_fUV[0] = u;
            // The texture's vertical coordinate equals the height, so its picture stays at fixed
            // heights instead of stretching with the strip.
            oWedge.m_a2_fUV[1] = a4_fY[k];
            for (ui8x &rui8 : oWedge.m_a4_ui8Colour)
                rui8 = 255;
            ZV_ASSERT(oWedge.m_a3_fPosition[0] >= 0.0f && oWedge.m_a3_fPosition[0] <= 1.0f && oWedge.m_a3_fPosition[1] >= 0.0f &&
                          oWedge.m_a3_fPosition[1] <= 1.0f,
                      "error");
            ZV_ASSERT(oWedge.m_a2_fUV[0] >= 0.0f && oWedge.m_a2_fUV[0] <= 1.0f && oWedge.m_a2_fUV[1] >= 0.0f && oWedge.m_a2_fUV[1] <= 1.0f,
                      "error");
            m_poElement->SetWedge(w + k, oWedge);
        }
    }
    m_poMesh->m_a3_fBoxMin[0] = m_poMesh->m_a3_fBoxMin[1] = m_poMesh->m_a3_fBoxMin[2] = 0.0f;
    m_poMesh->m_a3_fBoxMax[0] = m_poMesh->m_a3_fBoxMax[1] = 1.0f;
    m_poMesh->m_a3_fBoxMax[2] = 0.0f;
    // Has to come after the last write to the wedges and the box, since the mesh does not survive
    // it.
    m_poScene->ConvertMeshesToAnimations();
    // The mesh and its element were released by the conversion.
    m_poMesh = nullptr;
    m_poElement = nullptr;
    return true;
}

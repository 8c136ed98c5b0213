// Scenes built in code for the renderer's pictures and its benchmark: a textured cylinder skinned
// to two bones, a ring of alpha-blended particles, lights, and the camera that frames them.
#pragma once
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiParticles.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include <cmath>
#include <cstring>

// Two colours in 2 x 2 texel squares.
inline NiSourceTexture *TestScene_fn_pkChecker(ui32x _uiA = 0xFF3060E0u, ui32x _uiB = 0xFFE0C040u)
{
    NiPixelData *pkPixels = new NiPixelData(8, 8, NiPixelLayout::RGBA32, 1);
    ui8x *puc = pkPixels->GetPixels(0);
    for (ui32x uiY = 0; uiY < 8; uiY++)
    {
        for (ui32x uiX = 0; uiX < 8; uiX++)
        {
            // Halving the coordinates makes the 2-texel squares, and the parity of their sum picks
            // the colour: texel (2, 0) gives 1 and takes _uiB, texel (2, 2) gives 2 and takes
            // _uiA.
            ui32x ui = ((uiX / 2 + uiY / 2) & 1) ? _uiB : _uiA;
            // The colours arrive as 0xAARRGGBB but the pixels are stored as R, G, B, A bytes, so
            // 0xFF3060E0 becomes 30 60 E0 FF.
            const ui8x auc[4] = {ui8x(ui >> 16), ui8x(ui >> 8), ui8x(ui), ui8x(ui >> 24)};
            std::memcpy(puc + 4 * (uiY * 8 + uiX), auc, 4);
        }
    }
    return NiSourceTexture::Create(pkPixels);
}

// A cylinder of radius 0.3 from y = 0 to y = 2 whose upper half follows a second bone at y = 1,
// blended over y in 0.6..1.4. Bones are children of _pkParent; the lower bone is returned
// through _rpkUpper so callers can bend it.
inline NiTriShape *TestScene_fn_pkSkinnedCylinder(NiNode *_pkParent, NiNode *&_rpkUpper, bool _bPartition, NiTexture *_pkTexture)
{
    // Each ring has one vertex more than it has segments: the last repeats the first position with
    // u = 1 instead of 0, so the texture does not run backwards across the seam. That makes 17 x
    // 17 = 289 vertices.
    const ui32x uiRings = 17, uiSegments = 16, uiVerts = uiRings * (uiSegments + 1);
    NiPoint3 *pkVerts = new NiPoint3[uiVerts];
    NiPoint3 *pkNormals = new NiPoint3[uiVerts];
    NiPoint2 *pkUV = new NiPoint2[uiVerts];
    f32x *pfUpper = new f32x[uiVerts];
    for (ui32x uiR = 0; uiR < uiRings; uiR++)
    {
        const f32x fY = 2.0f * f32x(uiR) / f32x(uiRings - 1);
        for (ui32x uiS = 0; uiS <= uiSegments; uiS++)
        {
            const f32x fA = 6.2831853f * f32x(uiS) / f32x(uiSegments);
            const ui32x ui = uiR * (uiSegments + 1) + uiS;
            pkVerts[ui] = NiPoint3(0.3f * std::cos(fA), fY, 0.3f * std::sin(fA));
            pkNormals[ui] = NiPoint3(std::cos(fA), 0.0f, std::sin(fA));
            pkUV[ui] = NiPoint2(f32x(uiS) / f32x(uiSegments), fY * 0.5f);
            // Smoothstep of the height, clamped to 0..1: y = 0.6 gives 0, y = 1 gives 0.5 and y =
            // 1.4 gives 1. The clamp makes the weights outside the blend exactly 0 or 1, which the
            // bone tests below rely on.
            const f32x fT = std::fmin(1.0f, std::fmax(0.0f, (fY - 0.6f) / 0.8f));
            pfUpper[ui] = fT * fT * (3.0f - 2.0f * fT);
        }
    }
    const ui32x uiTriangles = 2 * (uiRings - 1) * uiSegments;
    ui16x *pusTris = new ui16x[3 * uiTriangles];
    ui16x *pus = pusTris;
    for (ui32x uiR = 0; uiR + 1 < uiRings; uiR++)
    {
        for (ui32x uiS = 0; uiS < uiSegments; uiS++)
        {
            // The corners of one quad: a and b lie next to each other on this ring, c and d above
            // them on the next. The first quad is 0, 1, 17, 18 and yields triangles (0, 17, 1) and
            // (1, 17, 18), which share the edge b-c.
            const ui16x a = ui16x(uiR * (uiSegments + 1) + uiS), b = ui16x(a + 1), c = ui16x(a + uiSegments + 1), d = ui16x(c + 1);
            const ui16x aus[6] = {a, c, b, b, c, d};
            std::memcpy(pus, aus, sizeof(aus));
            pus += 6;
        }
    }
    NiTriShapeData *pkData = new NiTriShapeData(ui16x(uiVerts), pkVerts, pkNormals, nullptr, pkUV, 1, 0, ui16x(uiTriangles), pusTris);
    NiTriShape *pkShape = new NiTriShape(pkData);

    NiNode *pkLower = new NiNode;
    NiNode *pkUpper = new NiNode;
    pkUpper->SetTranslate(NiPoint3(0.0f, 1.0f, 0.0f));
    pkLower->AttachChild(pkUpper);
    _pkParent->AttachChild(pkLower);
    _pkParent->AttachChild(pkShape);
    _rpkUpper = pkUpper;

    NiSkinData::BoneData *pkBones = new NiSkinData::BoneData[2];
    ui32x auiCounts[2] = {0, 0};
    for (ui32x ui = 0; ui < uiVerts; ui++)
    {
        // Counts with the same tests as the fill loop below, so each bone's array is exactly as
        // long as what is written to it. A blended vertex counts for both bones; rings 5 to 11 are
        // blended, giving each bone 12 rings of 17, or 204 entries.
        auiCounts[0] += pfUpper[ui] < 1.0f ? 1 : 0;
        auiCounts[1] += pfUpper[ui] > 0.0f ? 1 : 0;
    }
    for (ui32x uiB = 0; uiB < 2; uiB++)
    {
        pkBones[uiB].m_usVerts = ui16x(auiCounts[uiB]);
        pkBones[uiB].m_pkBoneVertData = new NiSkinData::BoneVertData[auiCounts[uiB]];
    }
    ui32x auiAt[2] = {0, 0};
    for (ui32x ui = 0; ui < uiVerts; ui++)
    {
        // A vertex's two weights add up to 1, and a bone with zero weight gets no entry for it.
        if (pfUpper[ui] < 1.0f)
            pkBones[0].m_pkBoneVertData[auiAt[0]++] = {ui16x(ui), 1.0f - pfUpper[ui]};
        if (pfUpper[ui] > 0.0f)
            pkBones[1].m_pkBoneVertData[auiAt[1]++] = {ui16x(ui), pfUpper[ui]};
    }
    delete[] pfUpper;
    // Undoes the upper bone's rest position at y = 1: a vertex at y = 1.5 becomes 0.5 in bone
    // space, and the unbent bone puts it back at 1.5. Must change together with the translation
    // set on pkUpper.
    pkBones[1].m_kSkinToBone.m_Translate = NiPoint3(0.0f, -1.0f, 0.0f);
    NiSkinData *pkSkinData = new NiSkinData(2, pkBones, NiTransform(), pkData->GetVertices());
    // Same order as pkBones, since weights and bones are matched by index: 0 is the lower bone, 1
    // the upper.
    NiAVObject *apkBones[2] = {pkLower, pkUpper};
    NiSkinInstance *pkSkin = new NiSkinInstance(pkSkinData, _pkParent, apkBones);
    if (_bPartition)
    {
        NiSkinPartition *pkPartition = new NiSkinPartition;
        // If partitioning fails, the partition is deleted here and the skin instance is left
        // without one.
        if (pkPartition->MakePartitions(pkData, pkSkinData, 4, 4, false))
            pkSkin->SetSkinPartition(pkPartition);
        else
            delete pkPartition;
    }
    pkShape->SetSkinInstance(pkSkin);

    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    if (_pkTexture)
        pkTexturing->SetBaseMap(new NiTexturingProperty::Map(_pkTexture, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
    pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    pkShape->AttachProperty(pkTexturing);
    NiMaterialProperty *pkMaterial = new NiMaterialProperty;
    pkMaterial->SetAmbientColor(NiColor(1, 1, 1));
    pkMaterial->SetDiffuseColor(NiColor(1, 1, 1));
    pkShape->AttachProperty(pkMaterial);
    return pkShape;
}

// _uiCount particles on a ring of radius _fRadius around the y axis at height _fY, in
// translucent warm colours, unlit and blended over what is behind them.
inline NiParticles *TestScene_fn_pkParticleRing(ui32x _uiCount, f32x _fRadius, f32x _fY, f32x _fSize)
{
    NiPoint3 *pkVerts = new NiPoint3[_uiCount];
    NiColorA *pkColors = new NiColorA[_uiCount];
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        // Dividing by the count leaves out the full turn, so the last particle does not land on
        // the first.
        const f32x fA = 6.2831853f * f32x(ui) / f32x(_uiCount);
        // The height follows three waves per turn, up to 0.2 above and below _fY.
        pkVerts[ui] = NiPoint3(_fRadius * std::cos(fA), _fY + 0.2f * std::sin(3.0f * fA), _fRadius * std::sin(fA));
        // Green cycles through 0.25, 0.5 and 0.75 from particle to particle; alpha stays at 0.5,
        // an even mix with the background.
        pkColors[ui] = NiColorA(1.0f, 0.25f + 0.5f * f32x(ui % 3) / 2.0f, 0.1f, 0.5f);
    }
    NiParticlesData *pkData = new NiParticlesData(ui16x(_uiCount), pkVerts, nullptr, pkColors, nullptr);
    for (ui32x ui = 0; ui < _uiCount; ui++)
        pkData->GetRadii()[ui] = _fSize;
    NiParticles *pkParticles = new NiParticles(pkData);
    NiVertexColorProperty *pkColorsProperty = new NiVertexColorProperty;
    pkColorsProperty->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkColorsProperty->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    pkParticles->AttachProperty(pkColorsProperty);
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    pkAlpha->SetAlphaBlending(true);
    pkAlpha->SetSrcBlendMode(NiAlphaProperty::ALPHA_SRCALPHA);
    pkAlpha->SetDestBlendMode(NiAlphaProperty::ALPHA_INVSRCALPHA);
    pkParticles->AttachProperty(pkAlpha);
    NiZBufferProperty *pkDepth = new NiZBufferProperty;
    pkDepth->SetZBufferTest(true);
    // Particles are still hidden by nearer solid surfaces, but without depth writes they cannot
    // cut out other particles drawn after them.
    pkDepth->SetZBufferWrite(false);
    pkParticles->AttachProperty(pkDepth);
    return pkParticles;
}

// A directional light shining down and away from the viewer, and a dim ambient one.
inline void TestScene_fn_vLights(NiNode *_pkRoot)
{
    NiDirectionalLight *pkSun = new NiDirectionalLight;
    pkSun->SetDiffuseColor(NiColor(1.0f, 1.0f, 1.0f));
    pkSun->SetAmbientColor(NiColor(0.0f, 0.0f, 0.0f));
    NiMatrix3 kRotate;
    // The light shines along its model x axis: towards -z, down and to the right.
    NiPoint3 kDir(0.5f, -0.5f, -0.7071f);
    NiPoint3 kUp(0.0f, 1.0f, 0.0f);
    NiPoint3 kSide = kDir.UnitCross(kUp);
    // The up vector is rebuilt because (0, 1, 0) is not perpendicular to the direction. The three
    // columns then form a right-handed orthonormal basis, as a rotation needs; a direction
    // parallel to y would make the first cross product vanish.
    kUp = kSide.UnitCross(kDir);
    kRotate.SetCol(0, kDir);
    kRotate.SetCol(1, kUp);
    kRotate.SetCol(2, kSide);
    pkSun->SetRotate(kRotate);
    _pkRoot->AttachChild(pkSun);
    _pkRoot->AttachEffect(pkSun);
    NiAmbientLight *pkAmbient = new NiAmbientLight;
    pkAmbient->SetAmbientColor(NiColor(0.3f, 0.3f, 0.3f));
    pkAmbient->SetDiffuseColor(NiColor(0.0f, 0.0f, 0.0f));
    _pkRoot->AttachChild(pkAmbient);
    _pkRoot->AttachEffect(pkAmbient);
}

// A camera at _rkAt looking at _rkTarget with a 4:3 frustum.
inline NiCamera *TestScene_fn_pkCamera(const NiPoint3 &_rkAt, const NiPoint3 &_rkTarget)
{
    NiCamera *pkCamera = new NiCamera;
    // 0.8 wide by 0.6 high gives the 4:3 shape; with the near plane at 1 the vertical view angle
    // is about 33 degrees.
    pkCamera->SetViewVolume(NiFrustum(-0.4f, 0.4f, 0.3f, -0.3f, 1.0f, 50.0f));
    pkCamera->SetTranslate(_rkAt);
    // Aiming works from the world position, so the translation has to be brought into the world
    // transform first; the second update does the same for the new rotation.
    pkCamera->Update(0.0f);
    pkCamera->AimAtWorldPoint(_rkTarget, NiPoint3(0.0f, 1.0f, 0.0f));
    pkCamera->Update(0.0f);
    return pkCamera;
}

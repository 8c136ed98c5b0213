// Vertex colour lighting: ambient plus the diffuse light falling on each vertex, multiplied
// into its colour, after which the normals are dropped.
#include "stagebuilder/VertexColorLighting.h"
#include "basic/Assert.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/BlocPreProcess.h"
#include <algorithm>

namespace
{
// Keep-flag bit of data that must stay as loaded.
constexpr ui8x s_ucKeepData = 2;
} // namespace

// Each vertex gets colour × (ambient + diffuse × light), where light is the cosine between its
// world-space normal and the way back to the sun, never below zero. The light is multiplied into
// the stored colours, so a second pass would darken them again; the test for normals stops that,
// because the first pass drops them. Every path returns 1.
i32x fn_iPrepareGeometryColors(NiGeometry *_pkGeometry, const NiColor &_rkAmbient, const NiColor &_rkDiffuse,
                               const NiPoint3 &_rkDirection)
{
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    if (!pkData || (pkData->GetKeepFlags() & s_ucKeepData) || !pkData->GetNormals())
        return 1;

    auto *pkVertexColor = NiDynamicCast<NiVertexColorProperty>(_pkGeometry->GetProperty(NiProperty::VERTEX_COLOR));
    if (!pkVertexColor)
    {
        pkVertexColor = new NiVertexColorProperty;
        _pkGeometry->AttachProperty(pkVertexColor);
    }
    // The stored colours already hold the sun, so they are shown as emissive with no scene light
    // added on top.
    pkVertexColor->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkVertexColor->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    _pkGeometry->SetShader(nullptr);

    if (auto *pkMaterial = NiDynamicCast<NiMaterialProperty>(_pkGeometry->GetProperty(NiProperty::MATERIAL)))
    {
        const NiColor kWhite(1.0f, 1.0f, 1.0f);
        pkMaterial->SetAmbientColor(kWhite);
        pkMaterial->SetRevisionID(pkMaterial->GetRevisionID() + 1);
        pkMaterial->SetDiffuseColor(kWhite);
        pkMaterial->SetRevisionID(pkMaterial->GetRevisionID() + 1);
        pkMaterial->SetSpecularColor(kWhite);
        pkMaterial->SetRevisionID(pkMaterial->GetRevisionID() + 1);
    }

    const ui16x usCount = pkData->GetVertexCount();
    // White is the neutral start for the multiplication: a shape loaded without colours ends up
    // with the light itself.
    if (!pkData->GetColors())
    {
        pkData->CreateColors(false);
        if (NiColorA *pkColors = pkData->GetColors())
            std::fill(pkColors, pkColors + usCount, NiColorA(1.0f, 1.0f, 1.0f, 1.0f));
    }
    NiColorA *pkColors = pkData->GetColors();
    ZV_ASSERT(pkColors, "no vertex color");
    if (pkColors)
    {
        // Only the rotation matters for a direction. It must be current, which is why
        // fn_vPrepareVertexColors updates the object before walking it.
        const NiMatrix3 &rkRotate = _pkGeometry->GetWorldRotate();
        const NiPoint3 *pkNormals = pkData->GetNormals();
        for (ui16x us = 0; us < usCount; ++us)
        {
            const NiPoint3 kNormal = rkRotate * pkNormals[us];
            // The direction runs from the sun to the ground, hence the minus: normal (0, 0, 1)
            // under direction (0, 0, -1) gives 1, and a face turned away goes negative and keeps
            // only ambient.
            const f32x fDot = -(kNormal * _rkDirection);
            const f32x fLight = fDot > 0.0f ? fDot : 0.0f;
            NiColorA &rkColor = pkColors[us];
            // With ambient 0.3, diffuse 0.7 and light 0.5 the factor is 0.65, so a red of 0.8
            // becomes 0.52.
            rkColor.r *= _rkAmbient.r + fLight * _rkDiffuse.r;
            rkColor.g *= _rkAmbient.g + fLight * _rkDiffuse.g;
            rkColor.b *= _rkAmbient.b + fLight * _rkDiffuse.b;
            // Ambient and diffuse can add up to more than 1. Alpha is capped too but takes no
            // light.
            rkColor.r = std::min(rkColor.r, 1.0f);
            rkColor.g = std::min(rkColor.g, 1.0f);
            rkColor.b = std::min(rkColor.b, 1.0f);
            rkColor.a = std::min(rkColor.a, 1.0f);
        }
    }
    // Must follow the loop, which still reads the normals given up here.
    pkData->Replace(usCount, pkData->GetVertices(), nullptr, pkColors, pkData->GetTextures(), pkData->GetTextureSets(), 0);
    pkData->MarkAsChanged(NiGeometryData::NORMAL_MASK | NiGeometryData::COLOR_MASK);
    return 1;
}

void fn_vPrepareVertexColors(NiAVObject *_pkObject, NiDirectionalLight *_pkSun)
{
    if (!_pkObject || !_pkSun)
        return;
    _pkObject->Update(0.0f, true);
    const NiColor kAmbient = _pkSun->GetAmbientColor();
    const NiColor kDiffuse = _pkSun->GetDiffuseColor();
    const NiPoint3 kDirection = _pkSun->GetWorldDirection();
    fn_vWalkNodes(_pkObject, [&](NiAVObject *_pkVisited) -> i32x {
        if (auto *pkGeometry = NiDynamicCast<NiGeometry>(_pkVisited))
            fn_iPrepareGeometryColors(pkGeometry, kAmbient, kDiffuse, kDirection);
        return 1;
    });
}

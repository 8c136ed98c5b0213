// The road tags: five riders' last names painted on the road of the climbing zones, each text
// a DXT5 texture scattered as flat quads 3 cm above the road.
#pragma once
#include "engine/main/NiFont.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiTexture.h"

enum : i32x
{
    iMaxTagsInGeometry = 200
};

class IRC2_CTagArrays
{
public:
    // One quad of side lengths L = road width x effective size across the road and 2 x L x
    // aspect along it, at (distance, lateral fraction) of the route; quads never cross the
    // road's edge. Nothing for an index outside the arrays.
    void m_fn_vSetQuad(f32x _fDistance, f32x _fFraction, f32x _fSize, i32x _iQuad, f32x _fAspect);

    NiPoint3 m_a800_oPositions[4 * iMaxTagsInGeometry];
    NiPoint3 m_a800_oNormals[4 * iMaxTagsInGeometry];
    NiPoint2 m_a800_oUVs[4 * iMaxTagsInGeometry];
    ui16x m_a1200_usIndices[6 * iMaxTagsInGeometry];
};

// The effective size of a quad: the size, at most twice the distance to the nearer road edge.
f32x IRC2_fn_fGetTagSize(f32x _fFraction, f32x _fSize);
// The tag count of a zone: one per 30 m, truncated.
i32x IRC2_fn_iGetTagCount(f32x _fStart, f32x _fEnd);
// The text as it is painted: "?" when empty, upper case.
std::string IRC2_fn_oGetTagText(const char *_szText);

// A texture of the text drawn in white, centred, in a power-of-two render target, then copied
// into a DXT5 texture with its full chain; null when the font, the text's extent, the renderer
// or any step fails, and for a text wider than the device's largest texture.
NiTexturePtr IRC2_fn_spMakeTextTexture(NiFont *_poFont, const char *_szText);
// A shape of count quads of the texture scattered over [start, end] (at most 199), null without
// a texture or quads.
NiTriShape *IRC2_fn_spBuildTagShape(NiTexture *_poTexture, f32x _fStart, f32x _fEnd, i32x _iCount);
NiTriShape *IRC2_fn_spMakeTagGeometry(const IRC2_CTagArrays &_roArrays, i32x _iCount);

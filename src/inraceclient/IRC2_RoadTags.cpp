// The road tags of the race world: the five texts, their textures, the quads of each zone of
// type 1 and the properties of the tag root.
#include "inraceclient/IRC2_RoadTags.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "inraceclient/IRC2_Sprint.h"
#include "inraceclient/IRC2_World.h"
#include "inraceserver/SplineInfo.h"
#include "platform/d3d9/D3DX9.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Rounds up to a power of two: 0 and 1 give 1, 100 gives 128, 128 stays. The second condition
// stops the shift at the top bit; one more would make ui zero and the loop endless.
ui32x fn_uiPow2(ui32x _uiValue)
{
    ui32x ui = 1;
    while (ui < _uiValue && ui < 0x80000000u)
        ui <<= 1;
    return ui;
}

// The pointer is borrowed from the texture, with no reference added, so callers must not release
// it and must keep the texture alive. Null for a missing texture, one without DX9 data, or one
// that is not a plain 2D texture.
IDirect3DTexture9 *fn_poD3DTexture(NiTexture *_poTexture)
{
    NiDX9TextureData *poData = _poTexture ? dynamic_cast<NiDX9TextureData *>(_poTexture->GetRendererData()) : nullptr;
    IDirect3DBaseTexture9 *poBase = poData ? poData->GetD3DTexture() : nullptr;
    return poBase && poBase->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9 *>(poBase) : nullptr;
}

// The render target's picture as a DXT5 texture with a filtered chain; the caller owns it.
IDirect3DTexture9 *fn_poMakeDxt5(IDirect3DDevice9 *_poDevice, IDirect3DTexture9 *_poTarget, ui32x _uiWidth, ui32x _uiHeight)
{
    IDirect3DTexture9 *poTexture = nullptr;
    // A level count of 0 asks D3DX for the full chain down to 1 x 1.
    if (FAILED(D3DXCreateTexture(_poDevice, _uiWidth, _uiHeight, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &poTexture)) || !poTexture)
        return nullptr;
    IDirect3DSurface9 *poSource = nullptr, *poDestination = nullptr;
    // Copies the top level and compresses it on the way. D3DX_FILTER_NONE does not scale, so width
    // and height must be those of the target.
    bool bOk = SUCCEEDED(_poTarget->GetSurfaceLevel(0, &poSource)) && SUCCEEDED(poTexture->GetSurfaceLevel(0, &poDestination)) &&
               SUCCEEDED(D3DXLoadSurfaceFromSurface(poDestination, nullptr, nullptr, poSource, nullptr, nullptr, D3DX_FILTER_NONE, 0));
    // Each surface is released if it was obtained, even when a later step of the chain failed;
    // otherwise the textures would be kept alive.
    if (poSource)
        poSource->Release();
    if (poDestination)
        poDestination->Release();
    // Builds the smaller levels from level 0, so it must follow the copy.
    bOk = bOk && SUCCEEDED(D3DXFilterTexture(poTexture, nullptr, 0, D3DX_DEFAULT));
    if (!bOk)
    {
        poTexture->Release();
        return nullptr;
    }
    return poTexture;
}
} // namespace

f32x IRC2_fn_fGetTagSize(f32x _fFraction, f32x _fSize)
{
    // The margin is the distance to the nearer edge as a share of the road's width. At fraction
    // 0.4 a size of 0.9 shrinks to 0.8, and the quad reaches from 0 to 0.8.
    const f32x fMargin = _fFraction < 0.5f ? _fFraction : 1.0f - _fFraction;
    return std::min(_fSize, 2.0f * fMargin);
}

i32x IRC2_fn_iGetTagCount(f32x _fStart, f32x _fEnd)
{
    // The factor is one thirtieth: 95 m gives 3.17 and so 3 tags, 29 m gives none. Capping before
    // the conversion matters, as turning a float too large for the integer type into one is
    // undefined.
    const f32x fCount = (_fEnd - _fStart) * 0.033333335f;
    // NaN and negative lengths give no tag; the cap is the caller's.
    return fCount >= 1.0f ? (fCount < 1e9f ? i32x(fCount) : 1000000000) : 0;
}

std::string IRC2_fn_oGetTagText(const char *_szText)
{
    std::string oText = _szText && _szText[0] ? _szText : "?";
    // Only the letters a to z change; every other byte, such as part of an accented letter, stays
    // as it is.
    for (char &rc : oText)
        if (rc >= 'a' && rc <= 'z')
            rc = char(rc - 'a' + 'A');
    return oText;
}

// Writes one quad into the arrays: four vertices from 4 * _iQuad and six indices from 6 * _iQuad.
// Quads are independent, so they can be set in any order, and setting one again replaces it.
void IRC2_CTagArrays::m_fn_vSetQuad(f32x _fDistance, f32x _fFraction, f32x _fSize, i32x _iQuad, f32x _fAspect)
{
    if (_iQuad < 0 || _iQuad >= iMaxTagsInGeometry)
        return;
    const f32x fWidth = IRC2_CWorld::s_fn_fGetRoadWidth(_fDistance);
    const f32x L = fWidth * IRC2_fn_fGetTagSize(_fFraction, _fSize);
    NiPoint3 oPosition;
    NiMatrix3 oRotation;
    IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPosition, oRotation, _fDistance, _fFraction, 0.0f, 0.0f);
    const NiPoint3 a4_oCorners[4] = {NiPoint3(-L / 2, -L * _fAspect, 0.03f), NiPoint3(L / 2, -L * _fAspect, 0.03f),
                                     NiPoint3(-L / 2, L * _fAspect, 0.03f), NiPoint3(L / 2, L * _fAspect, 0.03f)};
    // U falls from 1 to 0 as x grows and v rises with y. This fixes which way the text reads on
    // the road; swapping the u values would mirror it.
    static const NiPoint2 s_a4_oUVs[4] = {NiPoint2(1, 0), NiPoint2(0, 0), NiPoint2(1, 1), NiPoint2(0, 1)};
    const NiPoint3 oUp = oRotation * NiPoint3(0, 0, 1);
    const i32x k = 4 * _iQuad;
    for (i32x c = 0; c < 4; ++c)
    {
        // Corners are turned into the road's frame first and then moved to its position, so the
        // quad follows slope and bend at its middle but is itself flat.
        m_a800_oPositions[k + c] = oRotation * a4_oCorners[c] + oPosition;
        m_a800_oNormals[k + c] = oUp;
        m_a800_oUVs[k + c] = s_a4_oUVs[c];
    }
    // Two triangles share the edge between corners 1 and 2 and wind the same way. Quad 1 uses
    // vertices 4 to 7 and gets 4, 5, 6 and 5, 7, 6.
    ui16x *pus = m_a1200_usIndices + 6 * _iQuad;
    pus[0] = ui16x(k), pus[1] = ui16x(k + 1), pus[2] = ui16x(k + 2);
    pus[3] = ui16x(k + 1), pus[4] = ui16x(k + 3), pus[5] = ui16x(k + 2);
}

NiTriShape *IRC2_fn_spMakeTagGeometry(const IRC2_CTagArrays &_roArrays, i32x _iCount)
{
    // Only the first iCount quads are copied, so the caller must have set all of them. At most 200
    // quads means 800 vertices, well within 16-bit indices.
    const i32x iCount = std::clamp(_iCount, 0, i32x(iMaxTagsInGeometry));
    if (iCount == 0)
        return nullptr;
    const i32x iVertices = 4 * iCount;
    // Exact-size copies are made because the shape outlives the caller's arrays; they are handed
    // to NiTriShapeData and not freed here.
    NiPoint3 *poPositions = new NiPoint3[iVertices];
    NiPoint3 *poNormals = new NiPoint3[iVertices];
    NiPoint2 *poUVs = new NiPoint2[iVertices];
    ui16x *pusIndices = new ui16x[6 * iCount];
    std::copy(_roArrays.m_a800_oPositions, _roArrays.m_a800_oPositions + iVertices, poPositions);
    std::copy(_roArrays.m_a800_oNormals, _roArrays.m_a800_oNormals + iVertices, poNormals);
    std::copy(_roArrays.m_a800_oUVs, _roArrays.m_a800_oUVs + iVertices, poUVs);
    std::copy(_roArrays.m_a1200_usIndices, _roArrays.m_a1200_usIndices + 6 * iCount, pusIndices);
    NiTriShapeData *poData =
        new NiTriShapeData(ui16x(iVertices), poPositions, poNormals, nullptr, poUVs, 1, 0, ui16x(2 * iCount), pusIndices);
    return new NiTriShape(poData);
}

NiTriShape *IRC2_fn_spBuildTagShape(NiTexture *_poTexture, f32x _fStart, f32x _fEnd, i32x _iCount)
{
    // The height is the divisor of the aspect below, so a texture without height is refused along
    // with a null one.
    if (!_poTexture || _poTexture->GetHeight() == 0)
        return nullptr;
    const f32x fAspect = f32x(_poTexture->GetWidth()) / f32x(_poTexture->GetHeight());
    i32x iNumTags = _iCount;
    ZV_ASSERT(iNumTags < iMaxTagsInGeometry, "Too Much Tags!");
    // The arrays hold 200 quads: a longer zone keeps 199.
    if (iNumTags >= iMaxTagsInGeometry)
        iNumTags = iMaxTagsInGeometry - 1;
    // Leaves before anything is allocated, and guarantees a count of 1 to 199, so the geometry
    // call below cannot return null.
    if (iNumTags <= 0)
        return nullptr;
    auto poArrays = std::make_unique<IRC2_CTagArrays>();
    CRandom *poRandom = fn_poGetRandom();
    i32x i = 0;
    while (i < iNumTags && i < iMaxTagsInGeometry)
    {
        const f32x p = poRandom->m_fn_fRandRange(_fStart, _fEnd);
        // About one draw in five makes a row of three tags, provided all three fit into the
        // arrays. The row may pass iNumTags: with 4 tags wanted and i at 3, quads 3 to 5 are
        // written, but only quad 3 is used.
        if (poRandom->m_fn_uiRandRaw() % 1000 < 200 && i + 2 < iMaxTagsInGeometry && i < iNumTags)
        {
            // One fraction for the whole row keeps its tags in line, 0.8 apart. Between 0.25 and
            // 0.75 the edge allows at least 0.5, so these tags keep their full 0.45.
            const f32x b = poRandom->m_fn_fRandRange(0.25f, 0.75f);
            poArrays->m_fn_vSetQuad(p, b, 0.45f, i, fAspect);
            poArrays->m_fn_vSetQuad(p + 0.8f, b, 0.45f, i + 1, fAspect);
            poArrays->m_fn_vSetQuad(p + 1.6f, b, 0.45f, i + 2, fAspect);
            i += 3;
        }
        else
        {
            // A single tag is twice as large and is often trimmed by IRC2_fn_fGetTagSize: it keeps
            // 0.9 only between 0.45 and 0.55, and at 0.4 or 0.6 it is down to 0.8.
            poArrays->m_fn_vSetQuad(p, poRandom->m_fn_fRandRange(0.4f, 0.6f), 0.9f, i, fAspect);
            i += 1;
        }
    }
    // Passes iNumTags, not i, which drops whatever a last row of three wrote beyond the wanted
    // count.
    NiTriShape *poShape = IRC2_fn_spMakeTagGeometry(*poArrays, iNumTags);
    NiTexturingProperty *poTexturing = new NiTexturingProperty;
    // Each shape carries its own texturing because each text has its own texture; blending, depth
    // and material are shared through the tag root. Trilinear filtering uses the chain built by
    // fn_poMakeDxt5.
    poTexturing->SetBaseMap(new NiTexturingProperty::Map(_poTexture, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_TRILERP));
    poShape->AttachProperty(poTexturing);
    return poShape;
}

NiTexturePtr IRC2_fn_spMakeTextTexture(NiFont *_poFont, const char *_szText)
{
    if (!_poFont)
        return nullptr;
    const std::string oText = IRC2_fn_oGetTagText(_szText);
    f32x fWidth = 0.0f, fHeight = 0.0f;
    _poFont->GetTextExtent(oText.c_str(), fWidth, fHeight);
    // Written as a negation so that a NaN extent is refused too, along with an empty one.
    if (!(fWidth * fHeight > 0.0f))
        return nullptr;
    NiDX9Renderer *poRenderer = NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
    IDirect3DDevice9 *poDevice = poRenderer ? poRenderer->GetD3DDevice() : nullptr;
    if (!poDevice)
        return nullptr;
    // The limit of 65536 keeps the conversion to an integer defined for huge extents; such a text
    // then fails the size test below. A width of 100.2 becomes 101 and then 128.
    const ui32x uiWidth = fn_uiPow2(ui32x(std::ceil(std::min(fWidth, 65536.0f))));
    const ui32x uiHeight = fn_uiPow2(ui32x(std::ceil(std::min(fHeight, 65536.0f))));
    const D3DCAPS9 &roCaps = poRenderer->GetDeviceCaps();
    // Both sides are powers of two, so 16384 is the largest that passes the fixed limit, and half
    // of it fits the 16-bit centre coordinates used for drawing.
    if (uiWidth > roCaps.MaxTextureWidth || uiHeight > roCaps.MaxTextureHeight || uiWidth > 32767 || uiHeight > 32767)
    {
        Log::m_fn_poPrint("[client] road tag '%s' is wider than the largest texture\n", oText.c_str());
        return nullptr;
    }
    // A target with an alpha channel: the text is cut out of transparent black.
    NiTexture::FormatPrefs oPrefs;
    oPrefs.m_ePixelLayout = NiTexture::FormatPrefs::TRUE_COLOR_32;
    oPrefs.m_eAlphaFmt = NiTexture::FormatPrefs::SMOOTH;
    NiTexturePtr spTarget = NiRenderedTexture::Create(uiWidth, uiHeight, poRenderer, oPrefs);
    IDirect3DTexture9 *poTarget = fn_poD3DTexture(spTarget);
    if (!poTarget)
        return nullptr;
    // The background colour belongs to the shared renderer, so it is saved here and put back below
    // on both paths, whether or not the target could be set.
    NiColorA oBackground;
    poRenderer->GetBackgroundColor(oBackground);
    poRenderer->SetBackgroundColor(NiColorA(0.0f, 0.0f, 0.0f, 0.0f));
    bool bDrawn = poRenderer->SetRenderTarget(static_cast<NiRenderedTexture *>(spTarget.GetRaw()));
    if (bDrawn)
    {
        poRenderer->BeginFrame();
        poRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_BACKBUFFER);
        // The length counts the terminating zero, and the position is the middle of the target.
        NiScreenFontStringPtr spString = new NiScreenFontString(_poFont, 0x3, ui32x(oText.size() + 1), oText.c_str(),
                                                                NiColorA(1.0f, 1.0f, 1.0f, 1.0f), i16x(uiWidth / 2), i16x(uiHeight / 2));
        spString->Draw(poRenderer);
        poRenderer->EndFrame();
        poRenderer->DisplayFrame();
        // Null gives drawing back to the renderer's default target; otherwise later frames would
        // go into this texture.
        poRenderer->SetRenderTarget(nullptr);
    }
    poRenderer->SetBackgroundColor(oBackground);
    if (!bDrawn)
        return nullptr;
    IDirect3DTexture9 *poDxt5 = fn_poMakeDxt5(poDevice, poTarget, uiWidth, uiHeight);
    if (!poDxt5)
        return nullptr;
    NiTexturePtr spTexture = poRenderer->CreateTextureFromD3D(poDxt5);
    // Gives up the reference that fn_poMakeDxt5 passed to this method, whether or not the wrapping
    // worked. The render target goes with its smart pointer on return.
    poDxt5->Release();
    return spTexture;
}

// ---------------------------------------------------------------- the world's step

void IRC2_CWorld::m_fn_vBuildRoadTags(CSplineInfo *_poZones, i32x)
{
    // Without a root the tags have nowhere to hang, so neither font nor database is touched.
    if (!m_spRoadTagsRoot)
        return;
    // 1.
    NiFontPtr spFont = NiFont::Create(NiRenderer::GetRenderer(), "./ZV_Gui/tag2.NFF");
    DBS_CDatabase *poDatabase = RegFire0(GetClientDB);
    DBS_CTable *poTable = poDatabase ? poDatabase->GetTable(0x2C00) : nullptr;
    // The key comes from row 0, which is read only if the table has a row; otherwise the key is 0.
    const i32x iKey = poTable && DBS_CAccessor(poDatabase, 0x2C00).GetNumRows() > 0 ? DBS_CAccessor(poDatabase, 0x2C00).iGet(EROW_Index, 0) : 0;
    std::string a5_oTexts[5];
    for (i32x i = 0; i < 5; ++i)
        a5_oTexts[i] = poTable ? IRC2_fn_szGetClientString(poDatabase, iKey, 0x2C01 + i, 0x111D) : "";
    // 2.
    NiAlphaProperty *poAlpha = new NiAlphaProperty;
    poAlpha->SetAlphaBlending(true);
    poAlpha->SetSrcBlendMode(NiAlphaProperty::ALPHA_SRCALPHA);
    poAlpha->SetDestBlendMode(NiAlphaProperty::ALPHA_INVSRCALPHA);
    // Blending handles the letters' soft edges, while the test above 0 throws away the fully
    // transparent ground around them.
    poAlpha->SetAlphaTesting(true);
    poAlpha->SetTestMode(NiAlphaProperty::TEST_GREATER);
    poAlpha->SetTestRef(0);
    m_spRoadTagsRoot->AttachProperty(poAlpha);
    NiZBufferProperty *poDepth = new NiZBufferProperty;
    poDepth->SetZBufferTest(true);
    // Tags overlap at nearly the same height. Without depth writes they do not cut holes into each
    // other, while the test still hides them behind nearer things.
    poDepth->SetZBufferWrite(false);
    poDepth->SetTestFunction(NiAlphaProperty::TEST_LESSEQUAL);
    m_spRoadTagsRoot->AttachProperty(poDepth);
    NiMaterialProperty *poMaterial = new NiMaterialProperty;
    poMaterial->SetAmbientColor(NiColor(1.0f, 1.0f, 1.0f));
    poMaterial->SetDiffuseColor(NiColor(1.0f, 1.0f, 1.0f));
    poMaterial->SetSpecularColor(NiColor(1.0f, 1.0f, 1.0f));
    m_spRoadTagsRoot->AttachProperty(poMaterial);
    // 3.
    NiTexturePtr a5_spTextures[5];
    if (spFont)
        for (i32x i = 0; i < 5; ++i)
            a5_spTextures[i] = IRC2_fn_spMakeTextTexture(spFont, a5_oTexts[i].c_str());
    else
        Log::m_fn_poPrint("[client] no road tag font\n");
    // 4.
    for (i32x z = _poZones ? _poZones->m_fn_iGetNumZones() - 1 : -1; z >= 0; --z)
    {
        // Tags go on climbs only. Null zones start the loop at -1, so it never runs, but the root
        // still has its properties.
        if (_poZones->m_fn_eGetZoneType(z) != eZoneType_Climb)
            continue;
        const f32x fStart = _poZones->m_fn_fGetZoneStart(z), fEnd = _poZones->m_fn_fGetZoneEnd(z);
        // The count holds for each text, not for all five together: a climb of 3000 m gets 100
        // tags per text, up to 500 in all. At 6000 m the count is 200 and the shape keeps 199.
        const i32x iCount = IRC2_fn_iGetTagCount(fStart, fEnd);
        for (NiTexturePtr &rspTexture : a5_spTextures)
            if (NiTriShape *poShape = IRC2_fn_spBuildTagShape(rspTexture, fStart, fEnd, iCount))
                m_spRoadTagsRoot->AttachChild(poShape);
    }
    // 5.
    m_spRoadTagsRoot->RefreshProperties();
    // The refreshes and the update run once, after the last shape is attached, so that the new
    // children take on the root's properties and get their world transforms.
    m_spRoadTagsRoot->RefreshEffects();
    m_spRoadTagsRoot->Update(0.0f);
}

// The batched object buffers: copies of one source mesh appended each frame into one dynamic
// shape. Texture coordinates and triangles of a slot are written once, the first time the slot
// is used; later frames only rewrite positions and normals.
#include "inraceclient/IRC2_ObjectBuffer.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <cstring>

// Packs many transformed copies of one mesh into a single shape. The constructor sizes the arrays
// for a fixed number of copies, hands them to the shape's data and keeps raw pointers for writing.
// Each frame then needs m_fn_vReset, one m_fn_vAppend per copy and finally m_fn_vCommit, which
// passes on the counts, the change marks and the bound. This counter only numbers the shapes'
// names.
i32x IRC2_CObjectBuffer::s_iCounter = 0;

namespace
{
bool fn_bFileExists(const char *_szPath)
{
    FILE *poFile = fopen(_szPath, "rb");
    if (!poFile)
        return false;
    fclose(poFile);
    return true;
}
} // namespace

IRC2_CObjectBuffer::IRC2_CObjectBuffer(i32x _iCopies, NiTriShape *_poSource, const char *_szTexturePath, i32x _bNoNormals,
                                       i32x _bNoTangents)
    : m_bNoNormals(_bNoNormals), m_bNoTangents(_bNoNormals || _bNoTangents), m_spSource(_poSource)
{
    // A missing source or one with other geometry data leaves both counts at 0, and the buffer
    // then has no vertex or index capacity.
    NiTriShapeData *poSourceData = _poSource ? NiDynamicCast<NiTriShapeData>(_poSource->GetModelData()) : nullptr;
    const i32x iSourceVertices = poSourceData ? poSourceData->GetVertexCount() : 0;
    const i32x iSourceTriangles = poSourceData ? poSourceData->GetTriangleCount() : 0;
    // The counts are 32-bit; the shape's vertex count is 16-bit, so only whole copies that fit
    // in 65535 vertices are kept.
    i32x iCopies = _iCopies > 0 ? _iCopies : 0;
    // The product is taken in 64 bits so that it cannot overflow. For 100 copies of 1200 vertices,
    // 120000 is too many and 65535 / 1200 = 54 copies are kept.
    if (iSourceVertices > 0 && i64x(iCopies) * iSourceVertices > 65535)
    {
        const i32x iFit = 65535 / iSourceVertices;
        Log::m_fn_poPrint("[client] object buffer of %d copies of %d vertices keeps %d copies\n", iCopies, iSourceVertices, iFit);
        iCopies = iFit;
    }
    // Triangle counts are handed over as 16-bit values too, so they may lower the number of copies
    // again. The divisor cannot be 0 here, since the product exceeded 65535.
    if (i64x(iCopies) * iSourceTriangles > 65535)
        iCopies = 65535 / iSourceTriangles;
    m_iMaxCopies = iCopies;
    m_iMaxVertices = iCopies * iSourceVertices;
    m_iMaxIndices = iCopies * iSourceTriangles * 3;

    // Normals take one block of m_iMaxVertices entries, and tangent data adds two more blocks
    // behind it in the same array.
    const i32x iNormalBlocks = m_bNoNormals ? 0 : (m_bNoTangents ? 1 : 3);
    // At least one element is allocated, so the shape's data gets real arrays even for an empty
    // source.
    const i32x iAlloc = m_iMaxVertices > 0 ? m_iMaxVertices : 1;
    m_poVertices = new NiPoint3[iAlloc];
    if (iNormalBlocks)
        m_poNormals = new NiPoint3[iAlloc * iNormalBlocks];
    m_poUVs = new NiPoint2[iAlloc];
    m_pusIndices = new ui16x[m_iMaxIndices > 0 ? m_iMaxIndices : 3]();
    // The buffer starts out counted as full, so m_fn_vReset has to run before the first append or
    // that copy finds no room.
    m_iNumCurrentVertices = m_iMaxVertices;
    m_iNumCurrentIndices = m_iMaxIndices;

    m_spData = new NiTriShapeDynamicData(ui16x(m_iMaxVertices), m_poVertices, m_poNormals, nullptr, m_poUVs, 1,
                                         m_bNoTangents ? 0 : 0x1000, ui16x(m_iMaxIndices / 3), m_pusIndices, ui16x(m_iMaxVertices),
                                         ui16x(m_iMaxIndices / 3));
    m_spData->SetConsistency(NiGeometryData::VOLATILE);
    m_spShape = new NiTriShape(m_spData);
    char szName[32];
    snprintf(szName, sizeof(szName), "objectbuffer%d", s_iCounter++);
    m_spShape->SetName(szName);

    const char *szPath = _szTexturePath ? _szTexturePath : "";
    snprintf(m_szTexturePath, sizeof(m_szTexturePath), "%s", szPath);
    const char *szDot = strrchr(szPath, '.');
    // The 5 covers ".dds" and the closing zero. A path "bike.tga" becomes "bike.dds" if that file
    // can be opened; otherwise the given path stays.
    if (szDot && size_t(szDot - szPath) + 5 < sizeof(m_szTexturePath))
    {
        char szDds[sizeof(m_szTexturePath)];
        snprintf(szDds, sizeof(szDds), "%.*s.dds", i32x(szDot - szPath), szPath);
        if (fn_bFileExists(szDds))
            snprintf(m_szTexturePath, sizeof(m_szTexturePath), "%s", szDds);
    }
    NiTexturingProperty *poTexturing = new NiTexturingProperty;
    // A missing file (a wheel type without texture rows gives "/") would be drawn as the
    // engine's missing-image picture: the source model's own texture stands in.
    const bool bReadable = m_szTexturePath[0] && Plat_fn_bFileExists(m_szTexturePath) && !Plat_fn_bIsDirectory(m_szTexturePath);
    NiTexture *poTexture = bReadable ? NiSourceTexture::Create(m_szTexturePath) : nullptr;
    if (!poTexture && _poSource)
    {
        const NiTexturingProperty *poSourceTexturing = NiDynamicCast<NiTexturingProperty>(_poSource->GetProperty(NiProperty::TEXTURING));
        poTexture = poSourceTexturing ? poSourceTexturing->GetBaseTexture() : nullptr;
        if (m_szTexturePath[0])
            Log::m_fn_poPrint("[client] object buffer texture \"%s\" cannot be read: %s\n", m_szTexturePath,
                              poTexture ? "the model's own texture is used" : "no texture");
    }
    // Without any texture the property is still attached, just with no base map.
    if (poTexture)
        poTexturing->SetBaseMap(
            new NiTexturingProperty::Map(poTexture, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_TRILERP));
    m_spShape->AttachProperty(poTexturing);
    m_spShape->RefreshProperties();
}

IRC2_CObjectBuffer::~IRC2_CObjectBuffer()
{
    m_fn_vRelease();
}

void IRC2_CObjectBuffer::m_fn_vRelease()
{
    // The arrays belong to the shape's data.
    m_spShape = nullptr;
    m_spData = nullptr;
    m_spSource = nullptr;
    m_poVertices = m_poNormals = nullptr;
    m_poUVs = nullptr;
    m_pusIndices = nullptr;
    m_iMaxVertices = m_iMaxIndices = m_iMaxCopies = 0;
    m_iNumCurrentVertices = m_iNumCurrentIndices = m_iNumCopies = m_iNumWrittenCopies = 0;
}

void IRC2_CObjectBuffer::m_fn_vReset()
{
    // m_iNumWrittenCopies is left alone on purpose of the slot scheme: texture coordinates and
    // triangles written in earlier frames remain valid.
    m_iNumCurrentVertices = 0;
    m_iNumCurrentIndices = 0;
    m_iNumCopies = 0;
}

void IRC2_CObjectBuffer::m_fn_vAppend(const NiTransform &_roTransform)
{
    // While the shape is culled, copies are skipped and the counts do not move.
    if (!m_spShape || m_spShape->GetAppCulled() || !m_spSource)
        return;
    NiTriShapeData *poSource = NiDynamicCast<NiTriShapeData>(m_spSource->GetModelData());
    if (!poSource)
        return;
    const i32x iV = poSource->GetVertexCount();
    const i32x iK = poSource->GetTriangleCount();
    // All copies have the same size, so copy n starts at vertex n * iV in every frame. That fixed
    // place is what lets a slot's triangles be reused.
    const i32x iO = m_iNumCurrentVertices;
    // A copy past the capacity the buffer was sized for adds nothing.
    if (m_iNumCopies >= m_iMaxCopies || iO + iV > m_iMaxVertices || m_iNumCurrentIndices + 3 * iK > m_iMaxIndices)
    {
        ZV_ASSERT(m_iNumCurrentIndices + 3 * iK <= m_iMaxIndices, "too many indices a sa m\xe8re");
        return;
    }
    const NiPoint3 *poSrcVertices = poSource->GetVertices();
    const NiPoint3 *poSrcNormals = poSource->GetNormals();
    const bool bSrcTangents = poSource->GetNormalBinormalTangentMethod() != 0;
    // The scale is folded in for positions only; normals use the plain rotation below and so keep
    // their length.
    const NiMatrix3 oRotate = _roTransform.m_Rotate * _roTransform.m_fScale;
    for (i32x i = 0; i < iV; ++i)
        m_poVertices[iO + i] = oRotate * poSrcVertices[i] + _roTransform.m_Translate;
    if (!m_bNoNormals)
    {
        // A source without normals gets a constant one, so no stale values are left in the slot.
        for (i32x i = 0; i < iV; ++i)
            m_poNormals[iO + i] = poSrcNormals ? _roTransform.m_Rotate * poSrcNormals[i] : NiPoint3(0, 0, 1);
        // Blocks lie m_iMaxVertices apart here but iV apart in the source. With room for 1000
        // vertices and a source of 100, vertex 5 of the third copy goes in block 1 from source
        // entry 105 to 1000 + 200 + 5 = 1205.
        if (!m_bNoTangents)
            for (i32x iBlock = 1; iBlock < 3; ++iBlock)
                for (i32x i = 0; i < iV; ++i)
                    m_poNormals[iBlock * m_iMaxVertices + iO + i] =
                        poSrcNormals && bSrcTangents ? _roTransform.m_Rotate * poSrcNormals[iBlock * iV + i] : NiPoint3(0, 0, 0);
    }
    // True only for a slot not filled before: after a frame with 3 copies, a frame with 5 writes
    // just slots 3 and 4.
    if (m_iNumCopies >= m_iNumWrittenCopies)
    {
        const NiPoint2 *poSrcUVs = poSource->GetTextures();
        for (i32x i = 0; i < iV; ++i)
            m_poUVs[iO + i] = poSrcUVs ? poSrcUVs[i] : NiPoint2(0, 0);
        // Indices are shifted to the copy's own vertices: source index 7 in a slot starting at 200
        // becomes 207. The limit of 65535 vertices keeps the sum within 16 bits.
        const ui16x *pusSrc = poSource->GetTriList();
        for (i32x j = 0; j < iK * 3; ++j)
            m_pusIndices[m_iNumCurrentIndices + j] = ui16x((pusSrc ? pusSrc[j] : 0) + iO);
        ++m_iNumWrittenCopies;
    }
    // The counts advance last because the writes above use them as offsets.
    m_iNumCurrentVertices += iV;
    m_iNumCurrentIndices += 3 * iK;
    ++m_iNumCopies;
}

void IRC2_CObjectBuffer::m_fn_vCommit(f32x _fTime)
{
    if (!m_spShape)
        return;
    // Only this frame's copies are made active; entries left from a fuller frame stay in the
    // arrays but are not drawn.
    m_spData->SetActiveVertexCount(ui16x(m_iNumCurrentVertices));
    m_spData->SetActiveTriangleCount(ui16x(m_iNumCurrentIndices / 3));
    // Triangles have no mark of their own: everything is marked changed.
    m_spData->MarkAsChanged(NiGeometryData::DIRTY_MASK);
    NiBound oBound;
    // The bound covers just the vertices in use and is set before Update, which derives the
    // shape's world bound from it.
    oBound.ComputeFromData(ui32x(m_iNumCurrentVertices), m_poVertices);
    m_spData->SetBound(oBound);
    m_spShape->Update(_fTime);
}

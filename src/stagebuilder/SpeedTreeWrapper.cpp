// Tree kind geometry. The library's answers are checked before they are copied (vertex and
// index counts within 16 bits, indices within the vertices) so that a damaged tree gives
// fewer shapes, never an engine object reading outside its arrays.
#include "stagebuilder/SpeedTreeWrapper.h"
#include "basic/Assert.h"
#include "engine/main/NiMatrix3.h"
#include "platform/Plat_Debug.h"
#include <cmath>
#include <cstring>

namespace
{
// Vertex counts are kept in ui16x, and a ui16x loop counter must be able to reach the count to
// stop, so 65535 is the highest usable value.
const ui32x MAX_VERTICES = 65535;
const f32x COLOR_SCALE = 0.003921569f;
const ui8x DEFAULT_ALPHA_REF = 84;

// Makes a new property for each shape, because fnUpdateLod changes the reference value per level
// through fnSetAlphaRef. Texels are either drawn or dropped, without blending.
NiAlphaProperty *fnMakeAlphaTestProperty()
{
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    pkAlpha->SetAlphaBlending(false);
    pkAlpha->SetAlphaTesting(true);
    pkAlpha->SetTestMode(NiAlphaProperty::TEST_GREATER);
    pkAlpha->SetTestRef(DEFAULT_ALPHA_REF);
    return pkAlpha;
}

// Red is the lowest byte, then green, then blue. The top byte is ignored and alpha is 1, so
// 0x00FF8000 gives about (0, 0.5, 1, 1).
NiColorA fnColor(ui32x _uiColor)
{
    return NiColorA(f32x(_uiColor & 0xFF) * COLOR_SCALE, f32x((_uiColor >> 8) & 0xFF) * COLOR_SCALE,
                    f32x((_uiColor >> 16) & 0xFF) * COLOR_SCALE, 1.0f);
}

// The integer part of the library's value, held within a byte.
void fnSetAlphaRef(NiAlphaProperty *_pkAlpha, f32x _fValue)
{
    if (!_pkAlpha)
        return;
    // Handled before the conversion, since casting a NaN to an integer is undefined. With the
    // greater-than test, 255 lets nothing through.
    if (!std::isfinite(_fValue))
        _fValue = 255.0f;
    // 84.9 becomes 84, -3 becomes 0 and 300 becomes 255.
    _pkAlpha->SetTestRef(ui8x(std::fmin(255.0f, std::fmax(0.0f, std::trunc(_fValue)))));
}

bool fnIsFinite(const NiPoint3 &_rk)
{
    return std::isfinite(_rk.x) && std::isfinite(_rk.y) && std::isfinite(_rk.z);
}

// Leaf k's four vertices: its centre plus each corner of its card.
void fnLeafPositions(const CSpeedTreeRT::SGeometry::SLeaves &_rs, NiPoint3 *_pkVertex, i32x _iLeaves)
{
    for (i32x k = 0; k < _iLeaves; k++)
    {
        const f32x *pfCenter = _rs.m_pCenters + 3 * size_t(k);
        for (i32x j = 0; j < 4; j++)
        {
            // Each leaf has 12 corner floats, three for each of four corners. Leaf 2, corner 1
            // reads its centre from offset 6 and its corner from offset 27, and writes vertex 9.
            const f32x *pfCorner = _rs.m_pCorners + 12 * size_t(k) + 3 * size_t(j);
            _pkVertex[4 * k + j] = NiPoint3(pfCenter[0] + pfCorner[0], pfCenter[1] + pfCorner[1], pfCenter[2] + pfCorner[2]);
        }
    }
}

// The limit is 65535 / 4 = 16383 leaves, which gives 65532 vertices and keeps the highest index
// within ui16x. Both the building and the rewriting of leaf vertices go through this test.
bool fnHasLeafArrays(const CSpeedTreeRT::SGeometry::SLeaves &_rs)
{
    return _rs.m_iLeafCount > 0 && ui32x(_rs.m_iLeafCount) <= MAX_VERTICES / 4 && _rs.m_pCenters && _rs.m_pColors &&
           _rs.m_pTexCoords && _rs.m_pCorners;
}
} // namespace

SpeedTreeWrapper::SpeedTreeWrapper(bool _bInstance) : m_pTree(std::make_unique<CSpeedTreeRT>()), m_bInstance(_bInstance)
{
    m_pTree->SetWindStrength(0.3f, -1.0f, -1.0f);
    m_pTree->SetLocalMatrices(0, 4);
}

SpeedTreeWrapper::~SpeedTreeWrapper() = default;

// The returned part points into this object's own vectors, so it must be taken from the wrapper
// being built or updated and not outlive it. fnBuildStrips and fnUpdateStrips use it to serve
// branches and fronds with one body.
SpeedTreeWrapper::SStripPart SpeedTreeWrapper::fnBranchPart()
{
    return {CSpeedTreeRT::BRANCH_GEOMETRY, &m_vecBranchShapes, &m_vecBranchAlphas, &m_vecBranchData, NiGeometryData::STATIC};
}

SpeedTreeWrapper::SStripPart SpeedTreeWrapper::fnFrondPart()
{
    return {CSpeedTreeRT::FROND_GEOMETRY, &m_vecFrondShapes, &m_vecFrondAlphas, &m_vecFrondData, NiGeometryData::MUTABLE};
}

// Loads the file, sets up the library tree, computes it and then builds the engine geometry. An
// instance is refused, as its data comes from the wrapper that made it. _pfColor must point to
// four floats for the billboard colour. On false after a failed load or compute, no shapes or
// nodes have been built by this call.
bool SpeedTreeWrapper::fnLoad(const char *_szFile, const f32x *_pfColor, i32x _iSeed, f32x _fSize, f32x _fSizeVariance)
{
    if (!m_pTree || m_bInstance)
        return false;
    CSpeedTreeRT::SetDropToBillboard(true);
    if (!m_pTree->LoadTree(_szFile))
    {
        ZV_ASSERT(0, CSpeedTreeRT::GetCurrentError());
        return false;
    }
    // These settings, the size and the material are all made before Compute, which generates the
    // geometry that the build steps read.
    m_pTree->SetBranchLightingMethod(1);
    m_pTree->SetLeafLightingMethod(1);
    m_pTree->SetFrondLightingMethod(1);
    m_pTree->SetStaticLightingStyle(1);
    m_pTree->SetBranchWindMethod(2);
    m_pTree->SetLeafWindMethod(2);
    m_pTree->SetFrondWindMethod(2);
    // A negative size or variance leaves the size that came with the tree file.
    if (_fSize >= 0.0f && _fSizeVariance >= 0.0f)
        m_pTree->SetTreeSize(_fSize, _fSizeVariance);

    // Halved so that the bark does not glare beside the leaves.
    f32x a13_fMaterial[13];
    // Copied to a local array, so that the values are scaled here and handed back through
    // SetBranchMaterial.
    memcpy(a13_fMaterial, m_pTree->GetBranchMaterial(), sizeof(a13_fMaterial));
    for (f32x &rf : a13_fMaterial)
        rf *= 0.5f;
    m_pTree->SetBranchMaterial(a13_fMaterial);

    m_pTree->SetNumLeafRockingGroups(1);
    if (!m_pTree->Compute(nullptr, ui32x(_iSeed), true))
        return false;
    // Valid only after Compute. Elements 0 to 2 are the minimum corner and 3 to 5 the maximum, as
    // fnGetSize reads them.
    m_pTree->GetBoundingBox(m_a6_fBoundingBox);
    m_pTree->SetLeafRockingState(false);

    fnBuildStrips(fnBranchPart());
    fnBuildLeaves();
    fnBuildBillboards(_pfColor);
    fnBuildStrips(fnFrondPart());
    // Must come last, since it attaches the shapes that the four steps before it have stored.
    fnBuildNodes();

    f32x fHeight = m_a6_fBoundingBox[5] - m_a6_fBoundingBox[2];
    // The limits grow with the tree: a height of 10 gives 50 and 180.
    m_pTree->SetLodLimits(fHeight * 5.0f, fHeight * 18.0f);
    return true;
}

// Makes a wrapper with its own library tree, shapes, alpha properties and nodes, but with the
// geometry data of this one. Both hold the same data objects, so vertices rewritten by the source
// also show in its instances. The result is never null, even when the library gives no tree.
std::unique_ptr<SpeedTreeWrapper> SpeedTreeWrapper::fnMakeInstance()
{
    auto pInstance = std::make_unique<SpeedTreeWrapper>(true);
    // The constructor has made an empty library tree, which is dropped here so that the failure
    // path returns a wrapper without one. fnSetPosition and fnUpdateLod then return at once.
    pInstance->m_pTree.reset();
    CSpeedTreeRT *pTree = m_pTree ? m_pTree->MakeInstance() : nullptr;
    if (!pTree)
    {
        // The instance keeps no library tree, so it never reaches the library.
        Plat_fn_iMessageBox(m_pTree ? CSpeedTreeRT::GetCurrentError() : "No tree to make an instance of",
                            "SpeedTreeRT Error", PLAT_MB_ICONWARNING);
        return pInstance;
    }
    pInstance->m_pTree.reset(pTree);
    pInstance->m_bShowLeaves = m_bShowLeaves;
    pInstance->m_bShowBranches = m_bShowBranches;
    pInstance->m_bShowFronds = m_bShowFronds;
    // The data must be in place before the build steps, because an instance looks up its data in
    // these vectors instead of querying the library for it.
    pInstance->m_vecBranchData = m_vecBranchData;
    pInstance->m_vecLeafData = m_vecLeafData;
    pInstance->m_vecFrondData = m_vecFrondData;
    pInstance->m_a2_spBillboardData[0] = m_a2_spBillboardData[0];
    pInstance->m_a2_spBillboardData[1] = m_a2_spBillboardData[1];
    // Only fills the parameter: the colour is read when billboard data is created, which an
    // instance skips.
    const f32x a4_fWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    pInstance->fnBuildStrips(pInstance->fnBranchPart());
    pInstance->fnBuildLeaves();
    pInstance->fnBuildBillboards(a4_fWhite);
    pInstance->fnBuildStrips(pInstance->fnFrondPart());
    pInstance->fnBuildNodes();
    pTree->GetBoundingBox(pInstance->m_a6_fBoundingBox);
    return pInstance;
}

void SpeedTreeWrapper::fnGetSize(f32x &_rfWidth, f32x &_rfDepth, f32x &_rfHeight) const
{
    _rfWidth = m_a6_fBoundingBox[3] - m_a6_fBoundingBox[0];
    _rfDepth = m_a6_fBoundingBox[4] - m_a6_fBoundingBox[1];
    _rfHeight = m_a6_fBoundingBox[5] - m_a6_fBoundingBox[2];
}

// Reads three floats. The library tree gets the position as well as the nodes, because its level
// of detail depends on the distance to the camera. The scale goes to the nodes only.
void SpeedTreeWrapper::fnSetPosition(const f32x *_pfPosition, f32x _fScale)
{
    if (!m_pTree)
        return;
    m_pTree->SetTreePosition(_pfPosition[0], _pfPosition[1], _pfPosition[2]);
    NiPoint3 kPosition(_pfPosition[0], _pfPosition[1], _pfPosition[2]);
    // Nodes not built yet are skipped.
    for (NiNode *pkNode : {m_spBranchNode.GetRaw(), m_spLeafNode.GetRaw(), m_spFrondNode.GetRaw(), m_spBillboardNode.GetRaw()})
        if (pkNode)
        {
            pkNode->SetTranslate(kPosition);
            // The sign is dropped, so -2 scales like 2.
            pkNode->SetScale(std::fabs(_fScale));
        }
}

// Builds one shape per level of detail. Levels that are empty or fail a check stay null at their
// index, so an index into the vectors remains the library's level number, and later users must
// test for null.
void SpeedTreeWrapper::fnBuildStrips(const SStripPart &_rsPart)
{
    const bool bBranches = _rsPart.m_uiMask == CSpeedTreeRT::BRANCH_GEOMETRY;
    i32x iLevels = bBranches ? m_pTree->GetNumBranchLodLevels() : m_pTree->GetNumFrondLodLevels();
    if (iLevels < 0)
        iLevels = 0;
    _rsPart.m_pvecShapes->assign(size_t(iLevels), nullptr);
    _rsPart.m_pvecAlphas->assign(size_t(iLevels), nullptr);
    // An instance keeps the data copied in by fnMakeInstance; clearing it here would leave it
    // without shapes.
    if (!m_bInstance)
        _rsPart.m_pvecData->assign(size_t(iLevels), nullptr);

    // Reused for each level. The query asks for one level and passes -1 for the other parts, so
    // branch level 2 is asked for as (2, -1, -1) and frond level 2 as (-1, 2, -1).
    CSpeedTreeRT::SGeometry sGeometry;
    for (i32x l = 0; l < iLevels; l++)
    {
        NiTriStripsData *pkData = nullptr;
        // The level count comes from the instance's own tree, so the index is checked against the
        // shared vector before use.
        if (m_bInstance)
            pkData = size_t(l) < _rsPart.m_pvecData->size() ? (*_rsPart.m_pvecData)[size_t(l)].GetRaw() : nullptr;
        else
        {
            // Each level's query also gives the shared vertices, read before the next query.
            m_pTree->GetGeometry(sGeometry, _rsPart.m_uiMask, bBranches ? i16x(l) : i16x(-1), bBranches ? i16x(-1) : i16x(l), -1);
            const CSpeedTreeRT::SGeometry::SIndexed &rs = bBranches ? sGeometry.m_sBranches : sGeometry.m_sFronds;
            if (rs.m_iStripCount < 1 || !rs.m_pStripLengths || !rs.m_ppStrips || !rs.m_ppStrips[0])
                continue;
            // Only the first strip of a level is used. Fewer than three indices make no triangle.
            i32x iCount = rs.m_pStripLengths[0];
            if (iCount < 3 || ui32x(iCount) > MAX_VERTICES || rs.m_iVertexCount < 1 || ui32x(rs.m_iVertexCount) > MAX_VERTICES ||
                !rs.m_pCoords || !rs.m_pTexCoords || !rs.m_pColors)
                continue;
            const ui16x *pusStrip = rs.m_ppStrips[0];
            bool bInside = true;
            // Every index must lie below the vertex count, and one bad index rejects the whole
            // level before anything is allocated.
            for (i32x i = 0; i < iCount && bInside; i++)
                bInside = pusStrip[i] < rs.m_iVertexCount;
            if (!bInside)
                continue;

            ui16x usVertices = ui16x(rs.m_iVertexCount);
            // Fresh arrays are filled and handed to NiTriStripsData, which takes them over, so
            // none is deleted here. The library's own buffers may change with the next query.
            NiPoint3 *pkVertex = new NiPoint3[usVertices];
            NiPoint2 *pkTexture = new NiPoint2[usVertices];
            NiColorA *pkColor = new NiColorA[usVertices];
            for (ui16x v = 0; v < usVertices; v++)
            {
                pkVertex[v] = NiPoint3(rs.m_pCoords[3 * v], rs.m_pCoords[3 * v + 1], rs.m_pCoords[3 * v + 2]);
                pkTexture[v] = NiPoint2(rs.m_pTexCoords[2 * v], rs.m_pTexCoords[2 * v + 1]);
                pkColor[v] = fnColor(rs.m_pColors[v]);
            }
            // One strip of n indices makes n - 2 triangles: 10 indices are passed on as 8
            // triangles and one strip length of 10.
            ui16x *pusLengths = new ui16x[1]{ui16x(iCount)};
            ui16x *pusIndices = new ui16x[size_t(iCount)];
            memcpy(pusIndices, pusStrip, sizeof(ui16x) * size_t(iCount));
            pkData = new NiTriStripsData(usVertices, pkVertex, nullptr, pkColor, pkTexture, 1, 0, ui16x(iCount - 2), 1,
                                         pusLengths, pusIndices);
            pkData->SetConsistency(_rsPart.m_usConsistency);
            (*_rsPart.m_pvecData)[size_t(l)] = pkData;
        }
        if (!pkData)
            continue;
        NiAlphaProperty *pkAlpha = fnMakeAlphaTestProperty();
        NiTriStrips *pkShape = new NiTriStrips(pkData);
        pkShape->AttachProperty(pkAlpha);
        (*_rsPart.m_pvecShapes)[size_t(l)] = pkShape;
        (*_rsPart.m_pvecAlphas)[size_t(l)] = pkAlpha;
    }
}

// Works like fnBuildStrips, but with four vertices and two triangles for each leaf card. Every
// level gets an alpha property, even one that ends up without a shape.
void SpeedTreeWrapper::fnBuildLeaves()
{
    i32x iLevels = std::max(0, m_pTree->GetNumLeafLodLevels());
    m_vecLeafShapes.assign(size_t(iLevels), nullptr);
    m_vecLeafAlphas.assign(size_t(iLevels), nullptr);
    if (!m_bInstance)
        m_vecLeafData.assign(size_t(iLevels), nullptr);

    CSpeedTreeRT::SGeometry sGeometry;
    for (i32x l = 0; l < iLevels; l++)
    {
        m_vecLeafAlphas[size_t(l)] = fnMakeAlphaTestProperty();
        if (!m_bInstance)
        {
            m_pTree->GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, i16x(l));
            const CSpeedTreeRT::SGeometry::SLeaves &rs = sGeometry.m_asLeaves[0];
            // A level without leaves has no shape: an empty shape has no bound to draw by.
            if (!fnHasLeafArrays(rs))
                continue;
            i32x iLeaves = rs.m_iLeafCount;
            ui16x usVertices = ui16x(4 * iLeaves);
            NiPoint3 *pkVertex = new NiPoint3[usVertices];
            NiPoint2 *pkTexture = new NiPoint2[usVertices];
            NiColorA *pkColor = new NiColorA[usVertices];
            ui16x *pusTriangles = new ui16x[6 * size_t(iLeaves)];
            fnLeafPositions(rs, pkVertex, iLeaves);
            for (i32x k = 0; k < iLeaves; k++)
            {
                // The library gives one colour per leaf, repeated here for its four corners.
                NiColorA kColor = fnColor(rs.m_pColors[k]);
                for (i32x j = 0; j < 4; j++)
                {
                    pkTexture[4 * k + j] = NiPoint2(rs.m_pTexCoords[8 * size_t(k) + 2 * j], rs.m_pTexCoords[8 * size_t(k) + 2 * j + 1]);
                    pkColor[4 * k + j] = kColor;
                }
                const ui16x us = ui16x(4 * k);
                // Splits the card along the diagonal between corners 1 and 3. Leaf 1 starts at
                // vertex 4 and gives 4, 5, 7 and 7, 5, 6.
                const ui16x a6_us[6] = {us, ui16x(us + 1), ui16x(us + 3), ui16x(us + 3), ui16x(us + 1), ui16x(us + 2)};
                memcpy(pusTriangles + 6 * size_t(k), a6_us, sizeof(a6_us));
            }
            NiTriShapeData *pkData = new NiTriShapeData(usVertices, pkVertex, nullptr, pkColor, pkTexture, 1, 0,
                                                        ui16x(2 * iLeaves), pusTriangles);
            // A single non-finite coordinate can spoil the bound and with it the culling. Such
            // data is kept, but with a fixed sphere of radius 3 about the origin.
            if (!std::isfinite(pkData->GetBound().GetRadius()) || !fnIsFinite(pkData->GetBound().GetCenter()))
            {
                ZV_ASSERT(0, "Speedtree memory corruption");
                pkData->SetBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 3.0f));
            }
            m_vecLeafData[size_t(l)] = pkData;
        }
        NiTriShapeData *pkData = size_t(l) < m_vecLeafData.size() ? m_vecLeafData[size_t(l)].GetRaw() : nullptr;
        if (!pkData)
            continue;
        NiTriShape *pkShape = new NiTriShape(pkData);
        pkShape->AttachProperty(m_vecLeafAlphas[size_t(l)]);
        // Marked volatile because fnWriteLeafPositions rewrites the vertices whenever the source
        // wrapper updates with its leaves shown.
        pkData->SetConsistency(NiGeometryData::VOLATILE);
        m_vecLeafShapes[size_t(l)] = pkShape;
    }
}

// The source creates the data for two cards, and then source and instance alike make shapes from
// whatever data exists. _pfColor is read only by a source.
void SpeedTreeWrapper::fnBuildBillboards(const f32x *_pfColor)
{
    if (!m_bInstance)
    {
        const f32x a3_fOrigin[3] = {0.0f, 0.0f, 0.0f};
        const f32x a3_fDirection[3] = {0.0f, -1.0f, 0.0f};
        // Fixes the view at the origin, looking along negative y, and the lowest detail before the
        // query, so the result does not depend on an earlier camera.
        CSpeedTreeRT::SetCamera(a3_fOrigin, a3_fDirection);
        m_pTree->SetLodLevel(0.0f);
        CSpeedTreeRT::SGeometry sGeometry;
        m_pTree->GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
        if (!sGeometry.m_pBillboardCoords || !sGeometry.m_asBillboards[0].m_pTexCoords || !sGeometry.m_asBillboards[1].m_pTexCoords)
        {
            ZV_ASSERT(NULL, "One or more trees has not been exported for real-time use; the billboard coordinated are null. "
                            "Usually, this occurs when you are attempting to use the original SPT file instead of the one "
                            "generated by SpeedTreeCAD on export.");
            // Leaves without making shapes. The null data and shape pointers are skipped by the
            // later steps, so the tree simply has no billboard.
            return;
        }
        const NiColorA kColor(_pfColor[0], _pfColor[1], _pfColor[2], _pfColor[3]);
        // Both cards have the same corners and differ only in their texture coordinates, so that
        // fnUpdateLod can show two billboard images at once.
        for (i32x k = 0; k < 2; k++)
        {
            const f32x *pfCorners = sGeometry.m_pBillboardCoords;
            const f32x *pfTexCoords = sGeometry.m_asBillboards[k].m_pTexCoords;
            NiPoint3 *pkVertex = new NiPoint3[4];
            NiPoint2 *pkTexture = new NiPoint2[4];
            NiColorA *pkColor = new NiColorA[4];
            // A corner (2, 0, 10) is stored as (2, 10, 0); its y is dropped.
            for (i32x j = 0; j < 4; j++)
            {
                // The billboard node turns the card up: the library's z becomes its y.
                pkVertex[j] = NiPoint3(pfCorners[3 * j], pfCorners[3 * j + 2], 0.0f);
                pkTexture[j] = NiPoint2(pfTexCoords[2 * j], pfTexCoords[2 * j + 1]);
                pkColor[j] = kColor;
            }
            // Two triangles sharing the diagonal between corners 0 and 2.
            ui16x *pusTriangles = new ui16x[6]{0, 1, 2, 0, 2, 3};
            m_a2_spBillboardData[k] = new NiTriShapeData(4, pkVertex, nullptr, pkColor, pkTexture, 1, 0, 2, pusTriangles);
            m_a2_spBillboardData[k]->SetConsistency(NiGeometryData::MUTABLE);
        }
    }
    for (i32x k = 0; k < 2; k++)
    {
        if (!m_a2_spBillboardData[k])
            continue;
        m_a2_spBillboardShapes[k] = new NiTriShape(m_a2_spBillboardData[k]);
        m_a2_spBillboardAlphas[k] = fnMakeAlphaTestProperty();
        m_a2_spBillboardShapes[k]->AttachProperty(m_a2_spBillboardAlphas[k]);
    }
}

// Makes one node per part and attaches the existing shapes. A part without shapes still gets an
// empty node, so a set m_spBranchNode tells fnUpdateLod that the nodes have been built.
void SpeedTreeWrapper::fnBuildNodes()
{
    auto fnPartNode = [](const char *_szName, const auto &_rvecShapes, bool _bShow) {
        NiNode *pkNode = new NiNode(0);
        pkNode->SetName(_szName);
        for (size_t l = 0; l < _rvecShapes.size(); l++)
            if (_rvecShapes[l])
            {
                pkNode->AttachChild(_rvecShapes[l]);
                // Until the first fnUpdateLod only level 0 is visible, and only if its part is
                // switched on. Without this, all levels would be drawn on top of each other.
                _rvecShapes[l]->SetAppCulled(!(_bShow && l == 0));
            }
        return pkNode;
    };
    m_spBranchNode = fnPartNode("Tree branch", m_vecBranchShapes, m_bShowBranches);
    m_spFrondNode = fnPartNode("Tree frond", m_vecFrondShapes, m_bShowFronds);
    NiStencilProperty *pkStencil = new NiStencilProperty;
    // The property is there for its draw mode, which shows the fronds from both sides; the stencil
    // test itself stays off.
    pkStencil->SetStencilOn(false);
    pkStencil->SetDrawMode(NiStencilProperty::DRAW_BOTH);
    m_spFrondNode->AttachProperty(pkStencil);
    m_spLeafNode = fnPartNode("Tree leaves", m_vecLeafShapes, m_bShowLeaves);

    NiBillboardNode *pkBillboard = new NiBillboardNode;
    pkBillboard->SetName("Tree billboard");
    pkBillboard->SetMode(NiBillboardNode::ROTATE_ABOUT_UP);
    // Hidden until fnUpdateLod finds an active billboard.
    pkBillboard->SetAppCulled(true);
    NiMatrix3 kRotate;
    // The quarter turn about x stands the card up, making up for the y and z change in
    // fnBuildBillboards.
    kRotate.MakeXRotation(-1.5707964f);
    pkBillboard->SetRotate(kRotate);
    for (const NiTriShapePtr &rspShape : m_a2_spBillboardShapes)
        if (rspShape)
            pkBillboard->AttachChild(rspShape);
    m_spBillboardNode = pkBillboard;
}

// Shows at most one level and hides the rest. A level that is negative, past the end or without a
// shape hides the whole part and skips the alpha update.
void SpeedTreeWrapper::fnUpdateStrips(const SStripPart &_rsPart, i32x _iLevel, bool _bShow)
{
    std::vector<NiTriStripsPtr> &rvecShapes = *_rsPart.m_pvecShapes;
    for (size_t l = 0; l < rvecShapes.size(); l++)
        if (rvecShapes[l])
            rvecShapes[l]->SetAppCulled(!(_bShow && i32x(l) == _iLevel));
    if (_iLevel < 0 || size_t(_iLevel) >= rvecShapes.size() || !rvecShapes[size_t(_iLevel)])
        return;
    CSpeedTreeRT::SGeometry sGeometry;
    // Asked without level numbers, so the alpha value belongs to the tree's current level, which
    // ComputeLodLevel must have set before.
    m_pTree->GetGeometry(sGeometry, _rsPart.m_uiMask);
    const CSpeedTreeRT::SGeometry::SIndexed &rs =
        _rsPart.m_uiMask == CSpeedTreeRT::BRANCH_GEOMETRY ? sGeometry.m_sBranches : sGeometry.m_sFronds;
    fnSetAlphaRef((*_rsPart.m_pvecAlphas)[size_t(_iLevel)], rs.m_fAlphaTestValue);
}

// Called only for a source wrapper. It writes into data that instances share, and it covers every
// level, visible or not, since an instance may be showing a different one.
void SpeedTreeWrapper::fnWriteLeafPositions()
{
    CSpeedTreeRT::SGeometry sGeometry;
    for (size_t l = 0; l < m_vecLeafData.size(); l++)
    {
        NiTriShapeData *pkData = m_vecLeafData[l];
        if (!pkData)
            continue;
        m_pTree->GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, i16x(l));
        const CSpeedTreeRT::SGeometry::SLeaves &rs = sGeometry.m_asLeaves[0];
        // The arrays were sized when the data was built, so a level whose leaf count has changed
        // is skipped: data for 50 leaves takes exactly 200 vertices.
        if (!fnHasLeafArrays(rs) || 4 * rs.m_iLeafCount != pkData->GetVertexCount())
            continue;
        fnLeafPositions(rs, pkData->GetVertices(), rs.m_iLeafCount);
        // Tells the renderer that the positions have changed; otherwise it could go on drawing its
        // earlier copy.
        pkData->MarkAsChanged(NiGeometryData::VERTEX_MASK);
    }
}

// Brings visibility, alpha values and changing geometry in line with the current camera. The
// camera and the tree's position must be set beforehand. Without a library tree or built nodes it
// does nothing.
void SpeedTreeWrapper::fnUpdateLod()
{
    if (!m_pTree || !m_spBranchNode)
        return;
    // Must come before the queries below, as their active flags, levels and alpha values follow
    // from it.
    m_pTree->ComputeLodLevel();
    CSpeedTreeRT::SGeometry sGeometry;

    if (!m_bShowLeaves)
    {
        for (const NiTriShapePtr &rspShape : m_vecLeafShapes)
            if (rspShape)
                rspShape->SetAppCulled(true);
    }
    else
    {
        m_pTree->GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY);
        for (size_t l = 0; l < m_vecLeafShapes.size(); l++)
        {
            bool bActive = false;
            // The library can report more than one active leaf level while it fades between them,
            // so several shapes may be visible at once. If two entries name the same level, the
            // later one sets its alpha value.
            for (const CSpeedTreeRT::SGeometry::SLeaves &rs : sGeometry.m_asLeaves)
                if (rs.m_bIsActive && rs.m_iLevel == i32x(l))
                {
                    bActive = true;
                    fnSetAlphaRef(m_vecLeafAlphas[l], rs.m_fAlphaTestValue);
                }
            if (m_vecLeafShapes[l])
                m_vecLeafShapes[l]->SetAppCulled(!bActive);
        }
        // An instance leaves the shared vertices to its source, which avoids writing the same data
        // once per instance.
        if (!m_bInstance)
            fnWriteLeafPositions();
    }

    const f32x fLod = m_pTree->GetLodLevel();
    fnUpdateStrips(fnBranchPart(), m_pTree->GetDiscreteBranchLodLevel(fLod), m_bShowBranches);
    fnUpdateStrips(fnFrondPart(), m_pTree->GetDiscreteFrondLodLevel(fLod), m_bShowFronds);

    m_pTree->GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
    bool bAnyActive = false;
    for (i32x k = 0; k < 2; k++)
    {
        const CSpeedTreeRT::SGeometry::SBillboard &rs = sGeometry.m_asBillboards[k];
        // Collected over both cards, because the node is hidden only when neither is active.
        bAnyActive = bAnyActive || rs.m_bIsActive;
        if (m_a2_spBillboardShapes[k])
            m_a2_spBillboardShapes[k]->SetAppCulled(!(m_bShowBillboards && rs.m_bIsActive));
        if (!rs.m_bIsActive)
            continue;
        fnSetAlphaRef(m_a2_spBillboardAlphas[k], rs.m_fAlphaTestValue);
        NiTriShapeData *pkData = m_a2_spBillboardData[k];
        // Texture coordinates can change with the view, so the source refreshes them for an active
        // card. The four-vertex test matches the four pairs written below.
        if (!m_bInstance && pkData && rs.m_pTexCoords && pkData->GetTextureSet(0) && pkData->GetVertexCount() == 4)
        {
            NiPoint2 *pkTexture = pkData->GetTextureSet(0);
            for (i32x j = 0; j < 4; j++)
                pkTexture[j] = NiPoint2(rs.m_pTexCoords[2 * j], rs.m_pTexCoords[2 * j + 1]);
            pkData->MarkAsChanged(NiGeometryData::TEXTURE_MASK);
        }
    }
    // The node's flag hides both cards together, on top of the flag each card has of its own.
    m_spBillboardNode->SetAppCulled(!(m_bShowBillboards && bAnyActive));
}

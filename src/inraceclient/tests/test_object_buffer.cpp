// The batched object buffers: transformed copies, slots written once, shrinking active counts,
// the ".dds" twin of a texture, and the capacity limits.
#include "IRC_ShapeSupport.h"
#include "inraceclient/IRC2_ObjectBuffer.h"
#include "basic/Assert.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// Fills object buffers with copies of one quad of four vertices and two triangles and reads back
// the geometry. A frame runs as reset, one append per copy and a commit, which brings the active
// counts to the copies appended; fn_oAt supplies the place and turn of a copy. Triangle indices
// belong to a slot and stay as they are between frames, while vertices are written anew. The
// remaining cases cover optional normals and tangents, full or empty buffers and the choice of
// texture file.
NiTransform fn_oAt(f32x _fX, f32x _fY, f32x _fZ, f32x _fTurnZ = 0.0f)
{
    NiTransform oTransform;
    oTransform.m_Translate = NiPoint3(_fX, _fY, _fZ);
    oTransform.m_Rotate.MakeZRotation(_fTurnZ);
    return oTransform;
}
} // namespace

TEST(ObjectBuffer, CopiesAreTransformedAndSlotsKeepTheirTriangles)
{
    NiTriShapePtr spQuad = fn_poMakeQuad();
    IRC2_CObjectBuffer oBuffer(3, spQuad, "", 0, 0);
    // Three copies of the quad: 3 * 4 = 12 vertices and 3 * 6 = 18 indices.
    EXPECT_EQ(oBuffer.m_fn_iGetMaxVertices(), 12);
    EXPECT_EQ(oBuffer.m_fn_iGetMaxIndices(), 18);
    // Until the first commit the whole capacity is active.
    EXPECT_EQ(oBuffer.m_fn_iGetNumVertices(), 12);

    oBuffer.m_fn_vReset();
    oBuffer.m_fn_vAppend(fn_oAt(10, 0, 0));
    oBuffer.m_fn_vAppend(fn_oAt(0, 0, 5, -3.14159265f / 2)); // the engine turns clockwise
    oBuffer.m_fn_vCommit(0.0f);
    NiTriShapeDynamicData *poData = oBuffer.m_fn_poGetData();
    EXPECT_EQ(poData->GetActiveVertexCount(), 8);
    EXPECT_EQ(poData->GetActiveTriangleCount(), 4);
    // The pointer is kept over the second frame too, so the later checks also show that the buffer
    // writes in place.
    const NiPoint3 *poVertices = poData->GetVertices();
    fn_vExpectNear(poVertices[1], NiPoint3(11, 0, 0));
    // The second copy is turned a quarter about z: (1,0,0) goes to (0,1,0).
    fn_vExpectNear(poVertices[5], NiPoint3(0, 1, 5));
    const NiPoint3 *poNormals = poData->GetNormals();
    fn_vExpectNear(poNormals[4], NiPoint3(0, 0, 1));
    // The array holds normals, binormals and tangents in blocks of the full capacity, 12 entries
    // each, not of the 8 active ones. The second copy starts at entry 4 of each block.
    fn_vExpectNear(poNormals[12 + 4], NiPoint3(-1, 0, 0)); // binormal +y turned
    fn_vExpectNear(poNormals[24 + 4], NiPoint3(0, 1, 0));  // tangent +x turned
    const ui16x *pusIndices = poData->GetTriList();
    // Indices 6 to 11 belong to the second copy, whose vertices start at 4: the quad's index 0
    // becomes 4 and its index 3 becomes 7.
    EXPECT_EQ(pusIndices[6], 4);
    EXPECT_EQ(pusIndices[11], 7);
    EXPECT_EQ(std::string(oBuffer.m_fn_poGetShape()->GetName()).rfind("objectbuffer", 0), 0u);

    // A frame with one copy shows one copy; the slots already written are not rewritten.
    oBuffer.m_fn_vReset();
    oBuffer.m_fn_vAppend(fn_oAt(-3, 0, 0));
    oBuffer.m_fn_vCommit(0.1f);
    EXPECT_EQ(poData->GetActiveVertexCount(), 4);
    EXPECT_EQ(poData->GetActiveTriangleCount(), 2);
    fn_vExpectNear(poVertices[0], NiPoint3(-3, 0, 0));
    // The second slot keeps its indices although it is not shown in this frame.
    EXPECT_EQ(pusIndices[6], 4);
}

TEST(ObjectBuffer, NormalsAndTangentsAreLeftOutOnRequest)
{
    NiTriShapePtr spQuad = fn_poMakeQuad();
    // The fourth argument leaves out the normals; the fifth, used below, leaves out the tangents
    // and keeps the normals.
    IRC2_CObjectBuffer oNoNormals(2, spQuad, "", 1, 0);
    EXPECT_EQ(oNoNormals.m_fn_poGetData()->GetNormals(), nullptr);
    IRC2_CObjectBuffer oNoTangents(2, spQuad, "", 0, 1);
    EXPECT_NE(oNoTangents.m_fn_poGetData()->GetNormals(), nullptr);
    EXPECT_EQ(oNoTangents.m_fn_poGetData()->GetNormalBinormalTangentMethod(), 0);
    oNoTangents.m_fn_vReset();
    oNoTangents.m_fn_vAppend(fn_oAt(0, 0, 0));
    oNoTangents.m_fn_vCommit(0);
    EXPECT_EQ(oNoTangents.m_fn_iGetNumVertices(), 4);
}

TEST(ObjectBuffer, CulledShapeAndFullBufferAddNothing)
{
    NiTriShapePtr spQuad = fn_poMakeQuad();
    IRC2_CObjectBuffer oBuffer(2, spQuad, "", 0, 0);
    oBuffer.m_fn_vReset();
    // Five appends into room for two: the surplus is dropped and the count stays at 2, with 2 * 6
    // = 12 indices.
    for (i32x i = 0; i < 5; ++i)
        oBuffer.m_fn_vAppend(fn_oAt(f32x(i), 0, 0));
    EXPECT_EQ(oBuffer.m_fn_iGetNumCopies(), 2);
    EXPECT_EQ(oBuffer.m_fn_iGetNumIndices(), 12);
    oBuffer.m_fn_vReset();
    // Culling is checked at append time, so the copy is not even counted.
    oBuffer.m_fn_poGetShape()->SetAppCulled(true);
    oBuffer.m_fn_vAppend(fn_oAt(0, 0, 0));
    EXPECT_EQ(oBuffer.m_fn_iGetNumCopies(), 0);
}

TEST(ObjectBuffer, CapacityAbove65535VerticesKeepsWholeCopies)
{
    NiTriShapePtr spQuad = fn_poMakeQuad();
    // 20000 copies of 4 vertices would need 80000 vertices.
    IRC2_CObjectBuffer oBuffer(20000, spQuad, "", 0, 0);
    // 65535 / 4 is 16383 with 3 left over, so the limit falls on whole copies: 65532 vertices and
    // 98298 indices.
    EXPECT_EQ(oBuffer.m_fn_iGetMaxVertices(), 16383 * 4);
    EXPECT_EQ(oBuffer.m_fn_iGetMaxIndices(), 16383 * 6);
    IRC2_CObjectBuffer oEmpty(0, spQuad, "", 0, 0);
    oEmpty.m_fn_vReset();
    oEmpty.m_fn_vAppend(fn_oAt(0, 0, 0));
    EXPECT_EQ(oEmpty.m_fn_iGetNumVertices(), 0);
    // Without a source shape there is nothing to copy, yet the full round of reset, append and
    // commit must still run.
    IRC2_CObjectBuffer oNoSource(5, nullptr, "", 0, 0);
    oNoSource.m_fn_vReset();
    oNoSource.m_fn_vAppend(fn_oAt(0, 0, 0));
    oNoSource.m_fn_vCommit(0.0f);
    EXPECT_EQ(oNoSource.m_fn_iGetNumCopies(), 0);
}

TEST(ObjectBuffer, TextureTakesItsDdsTwinWhenItExists)
{
    const std::string oDir = ::testing::TempDir() + "irc_objectbuffer/";
    std::filesystem::create_directories(oDir);
    // The temporary stream closes at the end of the statement, so the file exists before a buffer
    // looks for it. Its content is no real texture; the test checks the chosen path.
    std::ofstream(oDir + "with.dds") << "x";
    NiTriShapePtr spQuad = fn_poMakeQuad();
    struct
    {
        std::string m_oAsked, m_oUsed;
    } a2_oCases[] = {{oDir + "with.tga", oDir + "with.dds"}, {oDir + "without.tga", oDir + "without.tga"}};
    for (const auto &roCase : a2_oCases)
    {
        IRC2_CObjectBuffer oBuffer(1, spQuad, roCase.m_oAsked.c_str(), 0, 0);
        EXPECT_EQ(std::string(oBuffer.m_fn_szGetTexturePath()), roCase.m_oUsed);
    }
}

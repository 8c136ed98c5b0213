// Shader declarations: entries, generated elements and strides, the converter table, and
// packing geometry and skin partitions through a declaration into device buffers.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/main/NiGeometryData.h"
#include <cstring>

namespace
{

// Follows vertex data into the layout a declaration describes: single converters first, then the
// elements and strides worked out from entries, then whole geometries and skin partitions packed
// and read back. MakeShape fills its arrays with values that tell the vertex or the block they
// came from, so a wrong offset or stride shows as a wrong number. DeclarationTest supplies the
// renderer and Read, which copies bytes out of a vertex buffer. At then picks a typed value from
// those bytes; it uses memcpy, so the offset needs no alignment, but offset plus size must lie
// inside the vector.
template <class T>
T At(const std::vector<ui8x> &_rk, ui32x _uiOffset)
{
    T t;
    std::memcpy(&t, _rk.data() + _uiOffset, sizeof(T));
    return t;
}

// Builds one triangle over _usVertices vertices. A non-zero _usNBT triples the normal array, which
// then holds three blocks of _usVertices each: normals, binormals and tangents, one after the
// other.
NiTriShapeData *MakeShape(ui16x _usVertices, ui16x _usNBT)
{
    ui32x uiNormals = _usNBT ? 3u * _usVertices : _usVertices;
    NiPoint3 *pkVerts = new NiPoint3[_usVertices];
    NiPoint3 *pkNormals = new NiPoint3[uiNormals];
    NiColorA *pkColors = new NiColorA[_usVertices];
    NiPoint2 *pkTex = new NiPoint2[_usVertices];
    for (ui16x us = 0; us < _usVertices; us++)
    {
        // Vertex 2 becomes (2, 4, 6): x gives the vertex number, and y and z tell the components
        // apart.
        pkVerts[us] = NiPoint3(us, 2.0f * us, 3.0f * us);
        pkColors[us] = NiColorA(1.0f, 0.5f, 0.0f, 1.0f);
        pkTex[us] = NiPoint2(0.25f, 0.75f);
    }
    // The integer division gives the block number: with 3 vertices, element 4 is 4 / 3 + 1 = 2, a
    // binormal.
    for (ui32x ui = 0; ui < uiNormals; ui++)
        pkNormals[ui] = NiPoint3(f32x(ui / _usVertices + 1), 0.0f, 0.0f); // 1 normals, 2 binormals, 3 tangents
    // The list names vertices 0 to 2, so _usVertices must be at least 3; a fourth vertex belongs
    // to no triangle and serves as packing source alone.
    ui16x *pusList = new ui16x[3]{0, 1, 2};
    return new NiTriShapeData(_usVertices, pkVerts, pkNormals, pkColors, pkTex, 1, _usNBT, 1, pusList);
}

class DeclarationTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params()), nullptr);
    }
    // Locks the chip's own range, which starts at m_uiOffset within the vertex buffer. If the lock
    // fails the result is empty, which is why callers compare its size before they read from it
    // with At.
    std::vector<ui8x> Read(NiDX9BufferChip *_pkChip, ui32x _uiBytes)
    {
        void *pv = nullptr;
        std::vector<ui8x> k;
        if (SUCCEEDED(_pkChip->m_pkVB->Lock(_pkChip->m_uiOffset, _uiBytes, &pv, 0)))
        {
            k.assign(static_cast<ui8x *>(pv), static_cast<ui8x *>(pv) + _uiBytes);
            _pkChip->m_pkVB->Unlock();
        }
        return k;
    }
};

} // namespace

TEST(ShaderDeclarationConverters, EachPairConvertsAsItsRowSays)
{
    // This test has no renderer, so it creates the converter table itself and destroys it at the
    // end.
    NiD3DShaderDeclaration::CreateConverters();
    struct Case
    {
        const char *m_pcWhat;
        // m_uiType is the declaration type to write and m_uiKind the format of the source;
        // together they select the converter.
        ui32x m_uiType, m_uiKind;
        std::vector<ui8x> m_kSource; // one element; empty: no source
        std::vector<ui8x> m_kExpected;
    };
    // Lays the floats out as raw bytes, four to a float, the form in which a converter reads and
    // writes them.
    auto fnFloats = [](std::initializer_list<f32x> _k) {
        std::vector<ui8x> k(4 * _k.size());
        std::memcpy(k.data(), _k.begin(), k.size());
        return k;
    };
    auto fnWord = [](ui32x _ui) {
        std::vector<ui8x> k(4);
        std::memcpy(k.data(), &_ui, 4);
        return k;
    };
    // A colour of 0.5 becomes 0x80, so 127.5 is not cut off, whereas UBYTE4 and SHORT2 truncate:
    // 0.5 gives 0, 3.7 gives 3, and -2.2 gives -2, stored as FE FF. The integer row holds 0x1234
    // and 0x01FF, of which 0x34 and 0xFF remain, and the two missing components become 0. A
    // missing source gives zeros for floats but opaque white for D3DCOLOR.
    Case akCases[] = {
        {"float3 to float2 drops z", D3DDECLTYPE_FLOAT2, 3, fnFloats({1, 2, 3}), fnFloats({1, 2})},
        {"float2 to float4 pads", D3DDECLTYPE_FLOAT4, 2, fnFloats({1, 2}), fnFloats({1, 2, 0, 0})},
        {"bytes to float2 over 255", D3DDECLTYPE_FLOAT2, 26, {255, 51}, fnFloats({1.0f, 0.2f})},
        {"no source to float3", D3DDECLTYPE_FLOAT3, 3, {}, fnFloats({0, 0, 0})},
        {"colour floats to D3DCOLOR", D3DDECLTYPE_D3DCOLOR, 4, fnFloats({1.0f, 0.5f, 0.0f, 1.0f}), fnWord(0xFFFF8000u)},
        {"three floats give opaque alpha", D3DDECLTYPE_D3DCOLOR, 3, fnFloats({0.0f, 0.0f, 1.0f}), fnWord(0xFF0000FFu)},
        {"no source to D3DCOLOR", D3DDECLTYPE_D3DCOLOR, 4, {}, fnWord(0xFFFFFFFFu)},
        {"a word to D3DCOLOR", D3DDECLTYPE_D3DCOLOR, 5, fnWord(0x12345678u), fnWord(0x12345678u)},
        {"colour floats to UBYTE4 truncate", D3DDECLTYPE_UBYTE4, 4, fnFloats({1.0f, 0.5f, 0.0f, 1.0f}), {1, 0, 0, 1}},
        {"integers to UBYTE4 keep the low byte", D3DDECLTYPE_UBYTE4, 10, {0x34, 0x12, 0, 0, 0xFF, 0x01, 0, 0}, {0x34, 0xFF, 0, 0}},
        {"floats to SHORT2 truncate", D3DDECLTYPE_SHORT2, 2, fnFloats({3.7f, -2.2f}), {3, 0, 0xFE, 0xFF}},
        {"bytes to SHORT4 widen", D3DDECLTYPE_SHORT4, 28, {1, 2, 3, 4}, {1, 0, 2, 0, 3, 0, 4, 0}},
    };
    for (const Case &rk : akCases)
    {
        // The 0xEE fill makes any byte that the converter leaves unwritten differ from the
        // expected data.
        std::vector<ui8x> kDest(rk.m_kExpected.size(), 0xEE);
        NiD3DShaderDeclaration::PackContext k = {};
        k.m_uiDestType = rk.m_uiType;
        k.m_uiSourceKind = rk.m_uiKind;
        k.m_uiCount = 1;
        // A null source stands for data the geometry does not have; its element size and stride
        // are then 0.
        k.m_pucSource = rk.m_kSource.empty() ? nullptr : rk.m_kSource.data();
        k.m_uiSourceElementSize = k.m_uiSourceStride = ui32x(rk.m_kSource.size());
        k.m_uiDestElementSize = NiD3DShaderDeclaration::GetTypeSize(rk.m_uiType);
        k.m_uiDestStride = k.m_uiDestElementSize;
        k.m_pucDest = kDest.data();
        NiD3DShaderDeclaration::GetConverter(rk.m_uiType, rk.m_uiKind)(k);
        // The float types are the lowest D3DDECLTYPE values, FLOAT1 to FLOAT4, so this test picks
        // them out. They are compared with a tolerance, since 51 / 255 need not equal 0.2f to the
        // last bit; the integer types must match byte for byte.
        if (rk.m_uiType <= D3DDECLTYPE_FLOAT4)
        {
            for (ui32x ui = 0; ui < kDest.size(); ui += 4)
                EXPECT_NEAR(At<f32x>(kDest, ui), At<f32x>(rk.m_kExpected, ui), 1e-6f) << rk.m_pcWhat;
        }
        else
        {
            EXPECT_EQ(kDest, rk.m_kExpected) << rk.m_pcWhat;
        }
    }
    // Unsupported pairs write nothing.
    ui8x aucDest[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    NiD3DShaderDeclaration::PackContext k = {};
    k.m_uiDestType = D3DDECLTYPE_UBYTE4N;
    k.m_uiSourceKind = 3;
    k.m_uiCount = 1;
    k.m_pucDest = aucDest;
    // An unsupported pair still yields a converter that can be called; it returns 0 and leaves the
    // destination alone, so the result needs no null check.
    EXPECT_EQ(NiD3DShaderDeclaration::GetConverter(D3DDECLTYPE_UBYTE4N, 3)(k), 0u);
    EXPECT_EQ(aucDest[0], 0xEE);
    NiD3DShaderDeclaration::DestroyConverters();
}

TEST_F(DeclarationTest, EntriesGiveElementsAndStrides)
{
    // Asking for one stream more than the device offers gives null instead of a declaration.
    EXPECT_EQ(NiD3DShaderDeclaration::Create(m_spRenderer, 4, m_spRenderer->GetMaxStreams() + 1), nullptr);
    NiD3DShaderDeclarationPtr spDecl = NiD3DShaderDeclaration::Create(m_spRenderer, 4, 2);
    ASSERT_NE(spDecl, nullptr);
    // Entries are numbered within their stream: entry 0 is set in stream 0 here and again in
    // stream 1 two lines down without replacing this one.
    ASSERT_TRUE(spDecl->SetEntryByParameter(0, 0, NiD3DShaderDeclaration::PARAM_POSITION, D3DDECLTYPE_FLOAT3, 0));
    ASSERT_TRUE(spDecl->SetEntryByParameter(1, 1, NiD3DShaderDeclaration::PARAM_NORMAL, D3DDECLTYPE_FLOAT3, 0));
    ASSERT_TRUE(spDecl->SetEntryByParameter(0, 2, NiD3DShaderDeclaration::PARAM_TEXCOORD0, D3DDECLTYPE_FLOAT2, 1));
    // Out-of-range arguments are refused with false and change nothing in the strides checked
    // below: parameter 15, stream 2 of a declaration with streams 0 and 1, and index 4 where four
    // entries end at 3.
    EXPECT_FALSE(spDecl->SetEntryByParameter(0, 2, 15, D3DDECLTYPE_FLOAT2, 1));
    EXPECT_FALSE(spDecl->SetEntry(2, 0, 0, 0, D3DDECLTYPE_FLOAT3, 0, 0, 0));
    EXPECT_FALSE(spDecl->ClearEntry(4, 0));
    // Stream 0 holds two FLOAT3 entries, 12 + 12 = 24 bytes, and stream 1 one FLOAT2, 8 bytes. A
    // stream that does not exist has stride 0.
    EXPECT_EQ(spDecl->GetStreamStride(0), 24u);
    EXPECT_EQ(spDecl->GetStreamStride(1), 8u);
    EXPECT_EQ(spDecl->GetStreamStride(2), 0u);
    const std::vector<D3DVERTEXELEMENT9> &rkElements = spDecl->GetElements();
    ASSERT_EQ(rkElements.size(), 4u);
    // Pairs of stream and offset. Offsets start again at 0 in each stream, and the fourth element
    // is the end marker of Direct3D, whose stream is 0xFF.
    const ui32x auiExpected[4][2] = {{0, 0}, {0, 12}, {1, 0}, {0xFF, 0}};
    for (ui32x ui = 0; ui < 4; ui++)
    {
        EXPECT_EQ(rkElements[ui].Stream, auiExpected[ui][0]);
        EXPECT_EQ(rkElements[ui].Offset, auiExpected[ui][1]);
    }
    EXPECT_EQ(rkElements[2].Usage, D3DDECLUSAGE_TEXCOORD);

    // The same values again keep the declaration; a change makes a new one.
    IDirect3DVertexDeclaration9 *pkFirst = nullptr;
    ui32x uiStreams = 0;
    ASSERT_TRUE(spDecl->GetD3DDeclaration(pkFirst, uiStreams));
    EXPECT_EQ(uiStreams, 2u);
    ASSERT_TRUE(spDecl->SetEntryByParameter(1, 1, NiD3DShaderDeclaration::PARAM_NORMAL, D3DDECLTYPE_FLOAT3, 0));
    // The flag tells whether the entries have changed since the Direct3D object was built, so
    // setting equal values must leave it clear.
    EXPECT_FALSE(spDecl->IsDirty());
    IDirect3DVertexDeclaration9 *pkSame = nullptr;
    ASSERT_TRUE(spDecl->GetD3DDeclaration(pkSame, uiStreams));
    EXPECT_EQ(pkSame, pkFirst);
    // Blend weights are always three floats.
    ASSERT_TRUE(spDecl->SetEntryByParameter(2, 3, NiD3DShaderDeclaration::PARAM_BLENDWEIGHTS, D3DDECLTYPE_FLOAT4, 0));
    EXPECT_TRUE(spDecl->IsDirty());
    // FLOAT4 was asked for but FLOAT3 is stored, and the stride grows by 12, from 24 to 36, not by
    // 16.
    EXPECT_EQ(spDecl->GetEntry(0, 2)->m_uiType, ui32x(D3DDECLTYPE_FLOAT3));
    EXPECT_EQ(spDecl->GetStreamStride(0), 36u);
    ASSERT_TRUE(spDecl->ClearStream(1));
    EXPECT_EQ(spDecl->GetStreamStride(1), 0u);
}

TEST_F(DeclarationTest, PackingAGeometryConvertsEachEntry)
{
    NiTriShapeDataPtr spData = MakeShape(3, 0);
    // The geometry is added first, so that its data has the buffer record which the packing fills
    // and GetRendererData returns below.
    ASSERT_TRUE(m_spRenderer->GetGeometryPacker()->AddGeometry(m_spRenderer->GetUnsharedContext(), spData, nullptr, 0));
    NiD3DShaderDeclarationPtr spDecl = NiD3DShaderDeclaration::Create(m_spRenderer, 6, 1);
    spDecl->SetEntryByParameter(0, 0, NiD3DShaderDeclaration::PARAM_POSITION, D3DDECLTYPE_FLOAT3, 0);
    spDecl->SetEntryByParameter(1, 0, NiD3DShaderDeclaration::PARAM_COLOR, D3DDECLTYPE_UBYTE4, 0);
    // The same colour is packed a second time in another type. It takes usage index 1, because a
    // Direct3D declaration may not hold two elements with the same usage and index.
    spDecl->SetEntry(0, 2, 0, NiD3DShaderDeclaration::PARAM_COLOR, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 0);
    spDecl->SetEntryByParameter(3, 0, NiD3DShaderDeclaration::PARAM_TEXCOORD0, D3DDECLTYPE_FLOAT2, 0);
    // Tangents and binormals of data that has only normals: zeros, nothing read past them.
    spDecl->SetEntryByParameter(4, 0, NiD3DShaderDeclaration::PARAM_TANGENT, D3DDECLTYPE_FLOAT3, 0);
    spDecl->SetEntryByParameter(5, 0, NiD3DShaderDeclaration::PARAM_BINORMAL, D3DDECLTYPE_FLOAT3, 0);
    const ui32x uiStride = 12 + 4 + 4 + 8 + 12 + 12;
    ASSERT_EQ(spDecl->GetStreamStride(0), uiStride);
    // With a null last argument the vertices go into a device buffer and its chip is returned; the
    // partition test passes its own memory there instead.
    NiDX9BufferChip *pkChip = spDecl->PackUntransformedVB(spData, nullptr, nullptr, 0, nullptr, 0, nullptr);
    ASSERT_NE(pkChip, nullptr);
    auto *pkRecord = static_cast<NiGeometryBufferData *>(spData->GetRendererData());
    // A buffer is described either by an FVF code or by a declaration, so packing through a
    // declaration leaves the FVF at 0.
    EXPECT_EQ(pkRecord->GetFVF(), 0u);
    EXPECT_NE(pkRecord->GetVertexDeclaration(), nullptr);
    EXPECT_EQ(pkRecord->GetStride(0), uiStride);
    std::vector<ui8x> k = Read(pkChip, 3 * uiStride);
    ASSERT_EQ(k.size(), 3u * uiStride);
    // The checks look at vertex 1, which starts at uiStride = 52, so a wrong stride shows. Its y
    // is 2 * 1 = 2; then come UBYTE4 at 12, D3DCOLOR at 16, v at 24, and the tangent and binormal
    // from 28 to 51.
    EXPECT_EQ(At<f32x>(k, uiStride + 4), 2.0f);
    EXPECT_EQ(At<ui32x>(k, uiStride + 12), 0x01000001u); // (1, 0, 0, 1) as bytes
    EXPECT_EQ(At<ui32x>(k, uiStride + 16), 0xFFFF8000u);
    EXPECT_EQ(At<f32x>(k, uiStride + 24), 0.75f);
    for (ui32x ui = 0; ui < 6; ui++)
        EXPECT_EQ(At<f32x>(k, uiStride + 28 + 4 * ui), 0.0f);

    // With binormals and tangents in the data they are read from their blocks.
    NiTriShapeDataPtr spNBT = MakeShape(3, 0x1000);
    ASSERT_TRUE(m_spRenderer->GetGeometryPacker()->AddGeometry(m_spRenderer->GetUnsharedContext(), spNBT, nullptr, 0));
    pkChip = spDecl->PackUntransformedVB(spNBT, nullptr, nullptr, 0, nullptr, 0, nullptr);
    ASSERT_NE(pkChip, nullptr);
    k = Read(pkChip, 3 * uiStride);
    EXPECT_EQ(At<f32x>(k, 28), 3.0f); // tangent block
    EXPECT_EQ(At<f32x>(k, 40), 2.0f); // binormal block
    EXPECT_TRUE(m_spRenderer->GetGeometryPacker()->RemoveGeometry(spData, nullptr));
    EXPECT_TRUE(m_spRenderer->GetGeometryPacker()->RemoveGeometry(spNBT, nullptr));
}

TEST_F(DeclarationTest, APartitionPacksThreeOfFourWeightsAndItsBoneIndices)
{
    NiTriShapeDataPtr spData = MakeShape(4, 0);
    NiSkinPartition::Partition kPartition;
    kPartition.m_usVertices = 2;
    kPartition.m_usBonesPerVertex = 4;
    // Partition vertex 0 is shape vertex 3 and partition vertex 1 is shape vertex 1. Positions go
    // through this map; weights and bone indices are already in partition order.
    kPartition.m_pusVertexMap = new ui16x[2]{3, 1};
    // Four weights a vertex in the source, of which three are written. The source still has to
    // advance by four floats: the second vertex starts at 0.7, while a step of three would start
    // it at 0.1.
    kPartition.m_pfWeights = new f32x[8]{0.4f, 0.3f, 0.2f, 0.1f, 0.7f, 0.1f, 0.1f, 0.1f};
    kPartition.m_pucBonePalette = new ui8x[8]{0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(m_spRenderer->GetUnsharedContext()->CreateGeometryData(spData, nullptr, &kPartition, 0));
    NiD3DShaderDeclarationPtr spDecl = NiD3DShaderDeclaration::Create(m_spRenderer, 3, 1);
    spDecl->SetEntryByParameter(0, 0, NiD3DShaderDeclaration::PARAM_POSITION, D3DDECLTYPE_FLOAT3, 0);
    spDecl->SetEntryByParameter(1, 0, NiD3DShaderDeclaration::PARAM_BLENDWEIGHTS, D3DDECLTYPE_FLOAT4, 0);
    spDecl->SetEntryByParameter(2, 0, NiD3DShaderDeclaration::PARAM_BLENDINDICES, D3DDECLTYPE_UBYTE4, 0);
    // Each vertex takes 12 bytes of position, 12 of weights and 4 of indices, 28 in all.
    std::vector<ui8x> kDest(2 * 28, 0xEE);
    spDecl->PackUntransformedVB(spData, nullptr, &kPartition, 0xF, nullptr, 0, kDest.data());
    EXPECT_EQ(At<f32x>(kDest, 0), 3.0f); // through the vertex map
    EXPECT_FLOAT_EQ(At<f32x>(kDest, 12), 0.4f);
    EXPECT_FLOAT_EQ(At<f32x>(kDest, 20), 0.2f);
    EXPECT_FLOAT_EQ(At<f32x>(kDest, 28 + 12), 0.7f); // the second vertex's weights, not the fourth of the first
    // The indices 4, 5, 6, 7 lie in memory in that order, so a little-endian word reads them back
    // as 0x07060504.
    EXPECT_EQ(At<ui32x>(kDest, 28 + 24), 0x07060504u);
    m_spRenderer->GetUnsharedContext()->ReleasePartitionData(&kPartition);
}

TEST_F(DeclarationTest, TheRendererPacksInTheLayoutOfTheShadersDeclaration)
{
    NiTriShapeDataPtr spData = MakeShape(3, 0);
    ASSERT_TRUE(m_spRenderer->GetGeometryPacker()->AddGeometry(m_spRenderer->GetUnsharedContext(), spData, nullptr, 0));
    auto *pkRecord = static_cast<NiGeometryBufferData *>(spData->GetRendererData());
    // Position alone fills stream 0 with 12 bytes; colour and texture coordinates share stream 1,
    // 4 + 8 = 12 bytes.
    NiD3DShaderDeclarationPtr spDecl = NiD3DShaderDeclaration::Create(m_spRenderer, 2, 2);
    spDecl->SetEntryByParameter(0, 0, NiD3DShaderDeclaration::PARAM_POSITION, D3DDECLTYPE_FLOAT3, 0);
    spDecl->SetEntryByParameter(0, 1, NiD3DShaderDeclaration::PARAM_COLOR, D3DDECLTYPE_D3DCOLOR, 1);
    spDecl->SetEntryByParameter(1, 2, NiD3DShaderDeclaration::PARAM_TEXCOORD0, D3DDECLTYPE_FLOAT2, 1);

    // Fixed-function first, then the declaration's two streams, then fixed-function again: each
    // change of layout rewrites every stream.
    for (bool bDeclared : {false, true, false})
    {
        SCOPED_TRACE(bDeclared ? "declared" : "fixed function");
        ASSERT_TRUE(m_spRenderer->PackGeometryBuffer(pkRecord, spData, nullptr, bDeclared ? spDecl : nullptr, false));
        EXPECT_EQ(pkRecord->GetVertexDeclaration() != nullptr, bDeclared);
        EXPECT_EQ(pkRecord->GetFVF() == 0, bDeclared);
        // Fixed-function packing uses one stream and the declaration two, so the stream count has
        // to fall back to 1 in the last round.
        ASSERT_EQ(pkRecord->GetStreamCount(), bDeclared ? 2u : 1u);
        if (!bDeclared)
            continue;
        EXPECT_EQ(pkRecord->GetStride(0), 12u);
        EXPECT_EQ(pkRecord->GetStride(1), 12u);
        std::vector<ui8x> k = Read(pkRecord->GetChip(0), 3 * 12);
        ASSERT_EQ(k.size(), 36u);
        EXPECT_EQ(At<f32x>(k, 12 + 4), 2.0f);
        k = Read(pkRecord->GetChip(1), 3 * 12);
        ASSERT_EQ(k.size(), 36u);
        // Vertex 1 of stream 1 starts at byte 12: its colour comes first, then u at 4 and v at 8.
        EXPECT_EQ(At<ui32x>(k, 12), 0xFFFF8000u);
        EXPECT_EQ(At<f32x>(k, 12 + 8), 0.75f);
    }
    // Removes the geometry's own buffer record; spData itself stays and is the source for the
    // partition below.
    EXPECT_TRUE(m_spRenderer->GetGeometryPacker()->RemoveGeometry(spData, nullptr));

    // A partition: blend indices reach the buffer only through a declaration.
    NiSkinPartition::Partition kPartition;
    kPartition.m_usVertices = 2;
    kPartition.m_usBonesPerVertex = 4;
    kPartition.m_pusVertexMap = new ui16x[2]{2, 1};
    kPartition.m_pfWeights = new f32x[8]{0.4f, 0.3f, 0.2f, 0.1f, 0.7f, 0.1f, 0.1f, 0.1f};
    kPartition.m_pucBonePalette = new ui8x[8]{0, 1, 2, 3, 4, 5, 0, 1};
    ASSERT_TRUE(m_spRenderer->GetUnsharedContext()->CreateGeometryData(spData, nullptr, &kPartition, 0));
    auto *pkPartRecord = static_cast<NiGeometryBufferData *>(kPartition.m_pkBuffData);
    NiD3DShaderDeclarationPtr spSkinned = NiD3DShaderDeclaration::Create(m_spRenderer, 3, 1);
    spSkinned->SetEntryByParameter(0, 0, NiD3DShaderDeclaration::PARAM_POSITION, D3DDECLTYPE_FLOAT3, 0);
    spSkinned->SetEntryByParameter(1, 1, NiD3DShaderDeclaration::PARAM_BLENDWEIGHTS, D3DDECLTYPE_FLOAT3, 0);
    spSkinned->SetEntryByParameter(2, 2, NiD3DShaderDeclaration::PARAM_BLENDINDICES, D3DDECLTYPE_UBYTE4, 0);
    ASSERT_TRUE(m_spRenderer->PackSkinPartitionBuffer(pkPartRecord, spData, nullptr, &kPartition, spSkinned, false));
    EXPECT_EQ(pkPartRecord->GetFVF(), 0u);
    // 12 bytes of position, 12 of weights and 4 of indices; the offsets 12, 24 and 28 + 24 used
    // below follow from this.
    ASSERT_EQ(pkPartRecord->GetStride(0), 28u);
    std::vector<ui8x> k = Read(pkPartRecord->GetChip(0), 2 * 28);
    ASSERT_EQ(k.size(), 56u);
    EXPECT_EQ(At<f32x>(k, 4), 4.0f); // vertex 2 through the map
    EXPECT_FLOAT_EQ(At<f32x>(k, 12), 0.4f);
    EXPECT_EQ(At<ui32x>(k, 24), 0x03020100u);
    // The second vertex has the indices 4, 5, 0, 1, again with the first in the lowest byte.
    EXPECT_EQ(At<ui32x>(k, 28 + 24), 0x01000504u);
    // Frees what CreateGeometryData set up for the partition, while the renderer and its context
    // still exist.
    m_spRenderer->GetUnsharedContext()->ReleasePartitionData(&kPartition);
}

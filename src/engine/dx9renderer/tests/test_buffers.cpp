// Vertex and index buffers, packing contexts and the geometry-data packer on real device
// buffers of the stand-in: layouts, packed bytes, reuse, lock flags and buffer sharing.
#include "RendererTest.h"
#include "TestDX9.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiDX9GeometryDataPacker.h"
#include "engine/dx9renderer/NiDX9IndexBufferManager.h"
#include "engine/dx9renderer/NiDX9VertexBufferManager.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include "platform/Plat_Debug.h"
#include <cmath>
#include <vector>

namespace
{

// A triangle list of n vertices with the arrays asked for; vertex i sits at (i, 2i, 3i).
NiTriShapeData *MakeShape(ui16x _usVertices, bool _bNormals, bool _bColors, ui16x _usSets)
{
    // The arrays are handed to the NiTriShapeData constructor and not deleted in these helpers or
    // tests. Optional arrays stay null, which is how the layout code is told that a component is
    // absent.
    NiPoint3 *pkVerts = new NiPoint3[_usVertices];
    NiPoint3 *pkNormals = _bNormals ? new NiPoint3[_usVertices] : nullptr;
    NiColorA *pkColors = _bColors ? new NiColorA[_usVertices] : nullptr;
    NiPoint2 *pkTex = _usSets ? new NiPoint2[_usVertices * _usSets] : nullptr;
    for (ui16x us = 0; us < _usVertices; us++)
    {
        pkVerts[us] = NiPoint3(us, 2.0f * us, 3.0f * us);
        if (pkNormals)
            pkNormals[us] = NiPoint3(0.0f, 0.0f, 1.0f);
        if (pkColors)
            pkColors[us] = NiColorA(1.0f, 0.5f, 0.0f, 1.0f);
    }
    // The index runs flat over all sets, so each entry gets its own u: with 3 vertices and 2 sets,
    // entry 3 holds (0.75, 0.5). The pointer test in the condition skips the loop when no sets
    // were asked for.
    for (ui32x ui = 0; pkTex && ui < ui32x(_usVertices) * _usSets; ui++)
        pkTex[ui] = NiPoint2(0.25f * ui, 0.5f);
    // The division drops vertices that do not fill a triangle: 50 vertices give 16 triangles and
    // 48 indices, leaving vertices 48 and 49 unindexed.
    ui16x usTriangles = ui16x(_usVertices / 3);
    // The loop below fills 3 * usTriangles entries; the extra last one stays unwritten.
    ui16x *pusList = new ui16x[3 * usTriangles + 1];
    for (ui16x us = 0; us < 3 * usTriangles; us++)
        pusList[us] = us;
    return new NiTriShapeData(_usVertices, pkVerts, pkNormals, pkColors, pkTex, _usSets, 0, usTriangles, pusList);
}

// Copies a byte range out of the device buffer and unlocks it again, so the caller may keep the
// bytes after the buffer is released. A failed lock gives an empty vector, so the size must be
// checked before At() reads from it where failure is possible.
std::vector<ui8x> ReadVB(IDirect3DVertexBuffer9 *_pkVB, ui32x _uiOffset, ui32x _uiSize)
{
    void *pv = nullptr;
    std::vector<ui8x> k;
    // Plain locks: the buffers are write-only, and a read-only lock of one is refused.
    if (SUCCEEDED(_pkVB->Lock(_uiOffset, _uiSize, &pv, 0)))
    {
        k.assign(static_cast<ui8x *>(pv), static_cast<ui8x *>(pv) + _uiSize);
        _pkVB->Unlock();
    }
    return k;
}

// Locks the whole buffer (offset and size 0) and copies the first _uiCount indices. The count is
// not checked against the buffer, so the caller must not ask for more than it holds. An empty
// result means a failed lock or a count of 0.
std::vector<ui16x> ReadIB(IDirect3DIndexBuffer9 *_pkIB, ui32x _uiCount)
{
    void *pv = nullptr;
    std::vector<ui16x> k;
    if (SUCCEEDED(_pkIB->Lock(0, 0, &pv, D3DLOCK_READONLY)))
    {
        k.assign(static_cast<ui16x *>(pv), static_cast<ui16x *>(pv) + _uiCount);
        _pkIB->Unlock();
    }
    return k;
}

// Reads a T at a byte offset through memcpy, which avoids alignment and aliasing trouble when
// floats and packed colours sit in one byte array. There is no range check: _uiOffset + sizeof(T)
// must lie within the vector.
template <class T>
T At(const std::vector<ui8x> &_rk, ui32x _uiOffset)
{
    T t;
    std::memcpy(&t, _rk.data() + _uiOffset, sizeof(T));
    return t;
}

// Fixture for the tests that need a device. It holds one manager per buffer type, a packer, and
// the unshared and dynamic contexts, and it records debug output so that tests can compare the
// exact messages.
class BufferTest : public DX9Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, before the base SetUp has run and before anything is
        // allocated. TearDown still runs after a skip and therefore repeats this check.
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        DX9Test::SetUp();
        CreateDevice();
        // The stage limit is static and outlives a test. It is set to 8 here because vertex
        // layouts depend on it and another test may have changed it.
        NiD3DPass::SetMaxTextureStages(8);
        m_pkVB = new NiDX9VertexBufferManager(m_pkDevice);
        m_pkIB = new NiDX9IndexBufferManager(m_pkDevice);
        m_pkPacker = new NiDX9GeometryDataPacker(m_pkDevice, m_pkVB);
        // The first argument selects the kind: 0 is static, 1 unshared, 2 dynamic. The contexts
        // come from the packer and are given back through DestroyContext, never deleted by the
        // tests.
        m_pkUnshared = m_pkPacker->CreateContext(1, 0);
        m_pkDynamic = m_pkPacker->CreateContext(2, 0);
        Plat_fn_vSetDebugOutputHook([this](const char *_pc) { m_kMessages.push_back(_pc); });
    }
    void TearDown() override
    {
        if (!Test_fn_bHaveDevice())
            return;
        // The hook captures this, so it has to go before the fixture does; otherwise later debug
        // output would write into a destroyed m_kMessages.
        Plat_fn_vSetDebugOutputHook(nullptr);
        // The packer was built with the vertex buffer manager and the device, so it goes first,
        // then the managers, and the base class follows last.
        delete m_pkPacker;
        delete m_pkIB;
        delete m_pkVB;
        NiD3DPass::SetMaxTextureStages(8);
        DX9Test::TearDown();
    }
    // Reads the hook's count of live managed-pool resources. Tests expect 0 after their last
    // removal, which shows that no buffer outlives its record.
    ui32x LiveManaged() const { return D3D9_fn_roHooks().m_aLive[D3DPOOL_MANAGED]; }
    ui32x LiveDefault() const { return D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT]; }
    // Counts locks taken with exactly this flag value. ReadVB locks with 0, so reading a buffer
    // back does not disturb the counts for DISCARD or NOOVERWRITE.
    static ui32x Locks(ui32x _uiFlags) { return D3D9_fn_roHooks().m_oLockFlags[_uiFlags]; }

    NiDX9VertexBufferManager *m_pkVB = nullptr;
    NiDX9IndexBufferManager *m_pkIB = nullptr;
    NiDX9GeometryDataPacker *m_pkPacker = nullptr;
    NiDX9PackingContext *m_pkUnshared = nullptr;
    NiDX9PackingContext *m_pkDynamic = nullptr;
    // Messages in the order they were sent; tests check both the number and the text, so an
    // additional message on a tested path makes them fail.
    std::vector<std::string> m_kMessages;
};

} // namespace

// Each channel is clamped to 0..1, scaled by 255 and rounded to nearest. 0.5 gives 127.5 and so
// 0x80; 0.998 gives 254.49 and so 0xFE; 0.0019 gives 0.48 and so 0, while 0.002 gives 0.51 and so
// 1. PackColor is static, so no device is needed.
TEST(VertexPacking, ColoursPackAsArgbRoundedAndKeptInRange)
{
    struct Case
    {
        NiColorA m_kColor;
        // Alpha is in the top byte, followed by red, green and blue: (0.2, 0.4, 0.6, 0.8) becomes
        // CC 33 66 99.
        ui32x m_uiPacked;
    } akCases[] = {
        {NiColorA(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF8000u},
        {NiColorA(0.0f, 0.0f, 0.0f, 0.0f), 0x00000000u},
        {NiColorA(0.2f, 0.4f, 0.6f, 0.8f), 0xCC336699u},
        {NiColorA(1.5f, -0.5f, 2.0f, 1.0f), 0xFFFF00FFu},
        // Just below and above a rounding step; not a number packs as 0.
        {NiColorA(std::nanf(""), 0.998f, 0.0019f, 0.002f), 0x0100FE00u},
    };
    for (const Case &rk : akCases)
        EXPECT_EQ(NiDX9VertexBufferManager::PackColor(rk.m_kColor), rk.m_uiPacked);
}

TEST(VertexPacking, LayoutsFollowTheGeometryAndTheStageLimit)
{
    NiSkinPartition::Partition kBlended;
    // Four bones store three weights of 4 bytes each. These 12 bytes follow the position, so the
    // normal moves from 12 to 24, the colour to 36, the texture coordinates to 40, and the stride
    // becomes 48.
    kBlended.m_usBonesPerVertex = 4;
    struct Case
    {
        bool m_bNormals, m_bColors;
        ui16x m_usSets;
        ui32x m_uiStages;
        bool m_bPartition;
        // Components are laid out as position, weights, normal, colour, texture sets. Normals,
        // colours and two sets give 12 + 12 + 4 + 16 = 44. With three sets but only two stages,
        // the third set is dropped: 12 + 12 + 16 = 40. A 0 in an offset column marks an absent
        // component and is not compared.
        ui32x m_uiFVF, m_uiStride, m_uiNormal, m_uiColor, m_uiTexture;
    } akCases[] = {
        // No texture coordinates still gives one set of 8 bytes.
        {false, false, 0, 8, false, D3DFVF_XYZ | D3DFVF_TEX1, 20, 0, 0, 12},
        {true, true, 2, 8, false, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2, 44, 12, 24, 28},
        {true, false, 3, 2, false, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 40, 12, 0, 24},
        {true, true, 1, 0, false, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, 28, 12, 24, 0},
        {true, true, 1, 8, true, D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 48, 24, 36, 40},
    };
    // This test has no fixture, so it pairs NiInit with NiShutdown itself. The geometry pointers
    // live inside the loop body and are released before NiShutdown runs.
    NiInit();
    for (const Case &rk : akCases)
    {
        NiD3DPass::SetMaxTextureStages(rk.m_uiStages);
        NiGeometryDataPtr spData = MakeShape(3, rk.m_bNormals, rk.m_bColors, rk.m_usSets);
        NiDX9VertexBufferManager::Layout k = NiDX9VertexBufferManager::GetVertexLayout(spData, rk.m_bPartition ? &kBlended : nullptr);
        EXPECT_EQ(k.m_uiFVF, rk.m_uiFVF);
        EXPECT_EQ(k.m_uiStride, rk.m_uiStride);
        if (rk.m_bNormals)
        {
            EXPECT_EQ(k.m_uiNormalOffset, rk.m_uiNormal);
        }
        if (rk.m_bColors)
        {
            EXPECT_EQ(k.m_uiColorOffset, rk.m_uiColor);
        }
        // The condition looks at the stage limit and not at the set count, because geometry
        // without sets still gets one implied set, at offset 12 in the first case. With a limit of
        // 0 there is no set and no offset to compare.
        if (rk.m_uiStages)
        {
            EXPECT_EQ(k.m_uiTextureOffset, rk.m_uiTexture);
        }
        if (rk.m_bPartition)
        {
            EXPECT_EQ(k.m_uiWeightOffset, 12u);
        }
    }
    // Puts the static limit back, since the loop leaves it at the value of the last case run.
    NiD3DPass::SetMaxTextureStages(8);
    NiShutdown();
}

TEST_F(BufferTest, UntransformedGeometryPacksIntoItsOwnManagedBufferAndReusesIt)
{
    NiTriShapeDataPtr spData = MakeShape(3, true, true, 0);
    // AddGeometry only attaches the record; the vertex buffer is made by the first pack. Packing
    // without a record returns null, so this call has to come first.
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkUnshared, spData, nullptr, 0));
    auto *pkBuffData = static_cast<NiGeometryBufferData *>(spData->GetRendererData());
    ASSERT_NE(pkBuffData, nullptr);
    EXPECT_EQ(pkBuffData->GetType(), D3DPT_TRIANGLELIST);
    // The comparison is exact: the description carries the context kind and the normals bit, and
    // the colours of this shape leave no bit in it.
    EXPECT_EQ(pkBuffData->GetDescription(), ui32x(NiDX9PackingContext::KIND_UNSHARED) | ui32x(NiGeometryBufferData::HAS_NORMALS));

    // Taken after AddGeometry, so the differences below count the buffers created by packing
    // alone.
    ui32x uiCreates = Calls("CreateVertexBuffer");
    NiDX9BufferChip *pkChip = m_pkVB->PackUntransformedVB(spData, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(pkChip, nullptr);
    EXPECT_EQ(Calls("CreateVertexBuffer"), uiCreates + 1);
    EXPECT_TRUE(pkBuffData->IsValid());
    EXPECT_EQ(pkBuffData->GetFVF(), ui32x(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    // 12 bytes of position, 12 of normal, 4 of colour and 8 for the implied texture set. Within a
    // vertex the normal starts at 12, the colour at 24 and the texture coordinates at 28.
    const ui32x uiStride = 36;
    std::vector<ui8x> k = ReadVB(pkChip->m_pkVB, 0, 3 * uiStride);
    ASSERT_EQ(k.size(), 3u * uiStride);
    // Vertex 2 sits at (2, 4, 6), so its y, 4 bytes into the third vertex, is 4.
    EXPECT_EQ(At<f32x>(k, 2 * uiStride + 4), 4.0f);
    // Byte 20 is the z of the normal: it starts at 12, and z lies 8 bytes further on.
    EXPECT_EQ(At<f32x>(k, uiStride + 20), 1.0f);
    EXPECT_EQ(At<ui32x>(k, uiStride + 24), 0xFFFF8000u);
    EXPECT_EQ(At<f32x>(k, uiStride + 28), 0.0f); // the implied set reads as zeros

    // A second pack of positions only reuses the chip: nothing new, the colours stay.
    spData->GetVertices()[1] = NiPoint3(7.0f, 8.0f, 9.0f);
    // With an existing chip the flags limit what is written. Only the positions are rewritten, so
    // the caller has to name each component it has changed; the others keep their old bytes.
    EXPECT_EQ(m_pkVB->PackUntransformedVB(spData, nullptr, NiDX9VertexBufferManager::PACK_POSITIONS, pkChip, nullptr), pkChip);
    EXPECT_EQ(Calls("CreateVertexBuffer"), uiCreates + 1);
    k = ReadVB(pkChip->m_pkVB, 0, 3 * uiStride);
    EXPECT_EQ(At<f32x>(k, uiStride), 7.0f);
    EXPECT_EQ(At<ui32x>(k, uiStride + 24), 0xFFFF8000u);

    // Volatile data never reuses its chip.
    spData->SetConsistency(NiGeometryData::VOLATILE);
    // The request is the same as the one that reused the chip, but volatile data gets a new
    // buffer. The flags cannot be followed there, because a fresh buffer has no earlier colours to
    // keep.
    NiDX9BufferChip *pkNew = m_pkVB->PackUntransformedVB(spData, nullptr, NiDX9VertexBufferManager::PACK_POSITIONS, pkChip, nullptr);
    ASSERT_NE(pkNew, nullptr);
    EXPECT_EQ(Calls("CreateVertexBuffer"), uiCreates + 2);
    k = ReadVB(pkNew->m_pkVB, 0, 3 * uiStride);
    EXPECT_EQ(At<ui32x>(k, uiStride + 24), 0xFFFF8000u); // a new buffer packs every component

    // Both the first buffer and its replacement must be gone after this, so the chips obtained
    // above may not be used any more.
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spData, nullptr));
    EXPECT_EQ(spData->GetRendererData(), nullptr);
    EXPECT_EQ(LiveManaged(), 0u);
}

TEST_F(BufferTest, NoGeometryOrNoVerticesPacksNothing)
{
    NiTriShapeDataPtr spData = MakeShape(3, false, false, 1);
    // The record is what ties the geometry to a context, and the context supplies the chip;
    // without AddGeometry there is nowhere to pack to.
    EXPECT_EQ(m_pkVB->PackUntransformedVB(spData, nullptr, 0, nullptr, nullptr), nullptr); // no record yet
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkUnshared, spData, nullptr, 0));
    // There is room for three vertices and one triangle, but the two closing zeros leave nothing
    // active. The record exists and packing still returns null, so callers must handle null for
    // geometry that was added successfully.
    NiTriShapeDynamicDataPtr spEmpty = new NiTriShapeDynamicData(3, new NiPoint3[3], nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}, 0, 0);
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkUnshared, spEmpty, nullptr, 0));
    EXPECT_EQ(m_pkVB->PackUntransformedVB(spEmpty, nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spData, nullptr));
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spEmpty, nullptr));
}

TEST_F(BufferTest, AFailedLockPacksNothingAndTakesNoLock)
{
    NiTriShapeDataPtr spData = MakeShape(3, false, false, 1);
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkUnshared, spData, nullptr, 0));
    // Armed after AddGeometry, so that the first Lock counted is the one made by the pack below.
    D3D9_fn_vFailNthCall("Lock", 1);
    EXPECT_EQ(m_pkVB->PackUntransformedVB(spData, nullptr, 0, nullptr, nullptr), nullptr);
    // The manager is free again: the next pack works.
    EXPECT_NE(m_pkVB->PackUntransformedVB(spData, nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spData, nullptr));
}

TEST_F(BufferTest, LocksReadTheOldContentsOnlyWithoutDiscardOrNoOverwrite)
{
    IDirect3DVertexBuffer9 *pkVB = nullptr;
    // DISCARD and NOOVERWRITE are valid only for buffers made with D3DUSAGE_DYNAMIC, and Direct3D
    // 9 does not allow that usage in the managed pool, hence D3DPOOL_DEFAULT.
    ASSERT_EQ(m_pkDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &pkVB, nullptr), D3D_OK);
    // LockVB hands out a staging copy, and UnlockVB writes it to the device buffer. The pointer
    // must not be used after the unlock.
    ui8x *puc = static_cast<ui8x *>(m_pkVB->LockVB(pkVB, 0, 64, D3DLOCK_DISCARD));
    ASSERT_NE(puc, nullptr);
    std::memset(puc, 0x11, 64);
    ASSERT_TRUE(m_pkVB->UnlockVB(pkVB));
    EXPECT_EQ(m_pkVB->GetStagingCapacity(), 64u);

    // A plain lock of 16 bytes reads them first: the 8 bytes not written keep their value.
    puc = static_cast<ui8x *>(m_pkVB->LockVB(pkVB, 16, 16, 0));
    ASSERT_NE(puc, nullptr);
    // The last byte of the locked range already holds the buffer's value before anything is
    // written, which shows that the 16 bytes were read when the lock was taken.
    EXPECT_EQ(puc[15], 0x11);
    std::memset(puc, 0x22, 8);
    ASSERT_TRUE(m_pkVB->UnlockVB(pkVB));
    std::vector<ui8x> k = ReadVB(pkVB, 16, 16);
    // Offsets count from the start of the read range: bytes 16 to 23 of the buffer were
    // overwritten and bytes 24 to 31 kept 0x11.
    EXPECT_EQ(k[0], 0x22);
    EXPECT_EQ(k[8], 0x11);

    // NOOVERWRITE does not read: the staging copy is written back as it stands.
    puc = static_cast<ui8x *>(m_pkVB->LockVB(pkVB, 32, 16, D3DLOCK_NOOVERWRITE));
    ASSERT_NE(puc, nullptr);
    EXPECT_EQ(puc[0], 0x22); // still the previous lock's bytes, not the buffer's 0x11
    // This copies eight 0x22 and eight 0x11 over bytes 32 to 47, although nothing was written
    // under this lock. A caller locking with NOOVERWRITE must therefore fill the whole range it
    // locked.
    ASSERT_TRUE(m_pkVB->UnlockVB(pkVB));
    EXPECT_EQ(Locks(D3DLOCK_DISCARD), 1u);
    EXPECT_EQ(Locks(D3DLOCK_NOOVERWRITE), 1u);
    EXPECT_EQ(m_pkVB->GetStagingCapacity(), 64u); // never shrinks
    // The test created this buffer directly on the device, so it releases it itself.
    pkVB->Release();
}

TEST_F(BufferTest, SkinPartitionsGatherThroughTheMapAndWriteThreeBlendSlots)
{
    NiTriShapeDataPtr spData = MakeShape(6, false, true, 1);
    NiSkinPartition *pkPartitions = new NiSkinPartition;
    auto *pkArray = new NiSkinPartition::Partition[1];
    NiSkinPartition::Partition &rk = pkArray[0];
    rk.m_usVertices = 2;
    rk.m_usTriangles = 0;
    rk.m_usBonesPerVertex = 4;
    // The map turns a partition vertex into a geometry vertex: partition vertex 0 takes its data
    // from vertex 5, and 1 from vertex 1. The weights below are in partition order, four for each
    // vertex.
    rk.m_pusVertexMap = new ui16x[2]{5, 1};
    rk.m_pfWeights = new f32x[8]{0.5f, 0.3f, 0.1f, 0.1f, 0.5f, 0.3f, 0.1f, 0.0f};
    pkPartitions->SetPartitions(1, pkArray);
    NiSkinInstancePtr spSkin = new NiSkinInstance;
    spSkin->SetSkinPartition(pkPartitions);

    ASSERT_TRUE(m_pkPacker->PrepareGeometry(m_pkUnshared, spData, spSkin, 0, true));
    // With a skin partition the record is attached to the partition, and the geometry's own
    // renderer data stays null. Code that looks for the record has to know which of the two holds
    // it.
    EXPECT_EQ(spData->GetRendererData(), nullptr);
    ASSERT_NE(rk.m_pkBuffData, nullptr);
    // The partition already has a record, so a second prepare reports false and does not replace
    // it.
    EXPECT_FALSE(m_pkPacker->PrepareGeometry(m_pkUnshared, spData, spSkin, 0, true));

    NiDX9BufferChip *pkChip = m_pkVB->PackSkinnedVB(spData, spSkin, &rk, 0, nullptr, nullptr);
    ASSERT_NE(pkChip, nullptr);
    // Position, three blend weights, colour and one texture set: 36 bytes. The shape has no
    // normals, so the colour directly follows the weights at offset 24.
    const ui32x uiStride = 12 + 12 + 4 + 8;
    std::vector<ui8x> k = ReadVB(pkChip->m_pkVB, 0, 2 * uiStride);
    EXPECT_EQ(At<f32x>(k, 0), 5.0f); // vertex 0 is geometry vertex 5
    EXPECT_EQ(At<f32x>(k, uiStride), 1.0f);
    EXPECT_EQ(At<f32x>(k, 12), 0.5f);
    EXPECT_EQ(At<f32x>(k, 16), 0.3f);
    EXPECT_EQ(At<f32x>(k, 20), 0.1f);
    // The second vertex's weights sum to 0.9: written unchanged, with one debug message.
    EXPECT_EQ(At<f32x>(k, uiStride + 20), 0.1f);
    // One message for two vertices: the first, whose weights sum to 1, passes quietly. A wrong sum
    // is reported but does not stop the pack.
    ASSERT_EQ(m_kMessages.size(), 1u);
    EXPECT_EQ(m_kMessages[0], "ILLEGAL WEIGHTS! Vertex    1 - Weight Sum  0.90000  ( 0.10000)\n");

    // More than four bones per vertex would write over the normal or colour: refused.
    rk.m_usBonesPerVertex = 5;
    // The chip of the earlier pack is passed in, so the null result comes from the bone count and
    // not from a missing buffer. The refusal also sends a debug message, the second one.
    EXPECT_EQ(m_pkVB->PackSkinnedVB(spData, spSkin, &rk, 0, pkChip, nullptr), nullptr);
    EXPECT_EQ(m_kMessages.size(), 2u);
    rk.m_usBonesPerVertex = 4;
    // A vertex map past the geometry is refused too.
    rk.m_pusVertexMap[0] = 6;
    // The geometry has vertices 0 to 5, so 6 is the first index out of range.
    EXPECT_EQ(m_pkVB->PackSkinnedVB(spData, spSkin, &rk, 0, pkChip, nullptr), nullptr);

    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spData, spSkin));
    // Removal clears the pointer in the partition, and that is why the second removal finds
    // nothing and returns false.
    EXPECT_EQ(rk.m_pkBuffData, nullptr);
    EXPECT_FALSE(m_pkPacker->RemoveGeometry(spData, spSkin));
}

TEST_F(BufferTest, BlendSlotsPerBonesPerVertex)
{
    // w - 1 weights are written, all of them for 3 and 1; unused slots read 0.
    struct Case
    {
        ui16x m_usBones;
        f32x m_afSlots[3];
    } akCases[] = {
        {1, {1.0f, 0.0f, 0.0f}},
        {2, {0.6f, 0.0f, 0.0f}},
        {3, {0.6f, 0.3f, 0.1f}},
        {4, {0.6f, 0.3f, 0.05f}},
    };
    const f32x afWeights[4] = {0.6f, 0.3f, 0.05f, 0.05f};
    for (const Case &rkCase : akCases)
    {
        NiTriShapeDataPtr spData = MakeShape(3, false, false, 0);
        NiSkinPartition::Partition kPartition;
        kPartition.m_usVertices = 1;
        kPartition.m_usBonesPerVertex = rkCase.m_usBones;
        kPartition.m_pusVertexMap = new ui16x[1]{0};
        kPartition.m_pfWeights = new f32x[rkCase.m_usBones];
        // The last weight is what the others leave of 1. Two bones get 0.6 and 0.4, of which only
        // 0.6 is expected in a slot; three bones get 0.6, 0.3 and 0.1, all of them stored.
        f32x fRest = 1.0f;
        // Written as us + 1 < bones, the loop does not run for a single bone, whose only weight
        // then becomes the full 1.
        for (ui16x us = 0; us + 1 < rkCase.m_usBones; us++)
            fRest -= (kPartition.m_pfWeights[us] = afWeights[us]);
        kPartition.m_pfWeights[rkCase.m_usBones - 1] = rkCase.m_usBones == 4 ? 0.05f : fRest;
        // The record is made directly on the context instead of through the packer, so it is also
        // given back there, with ReleasePartitionData, before the partition goes out of scope.
        ASSERT_TRUE(m_pkUnshared->CreateGeometryData(spData, nullptr, &kPartition, 0));
        // The 0xEE fill shows that unused slots are really written as 0 and not just left alone.
        // One vertex takes 12 + 12 + 8 = 32 bytes, so 64 are enough.
        std::vector<ui8x> kDest(64, 0xEE);
        // With a destination given, the vertices go into the caller's memory, and the test reads
        // the blend slots from there, starting at byte 12 after the position.
        m_pkVB->PackSkinnedVB(spData, nullptr, &kPartition, NiDX9VertexBufferManager::PACK_POSITIONS, nullptr, kDest.data());
        for (ui32x ui = 0; ui < 3; ui++)
            EXPECT_NEAR(At<f32x>(kDest, 12 + 4 * ui), rkCase.m_afSlots[ui], 1e-6f) << rkCase.m_usBones << " bones, slot " << ui;
        m_pkUnshared->ReleasePartitionData(&kPartition);
    }
}

TEST_F(BufferTest, ScreenQuadsAndPolygonsPackTheirOwnFormats)
{
    NiGeometryBufferData *pkBuffData = nullptr;
    NiScreenTexture kTexture;
    ASSERT_TRUE(m_pkPacker->AddScreenTexture(m_pkUnshared, &kTexture, 0));
    // The texture already has its record from the call above, so adding it again is refused.
    EXPECT_FALSE(m_pkPacker->AddScreenTexture(m_pkUnshared, &kTexture, 0));
    pkBuffData = static_cast<NiGeometryBufferData *>(kTexture.GetRendererData());
    EXPECT_EQ(pkBuffData->GetTextureSets(), 1u);
    // Corners as x, y pairs in the order (0, 0), (8, 0), (8, 8), (0, 8); the texture coordinates
    // use the same order.
    const f32x afPos[8] = {0, 0, 8, 0, 8, 8, 0, 8};
    const f32x afTex[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const NiColorA akColors[4] = {NiColorA(1, 0.5f, 0, 1), NiColorA(), NiColorA(), NiColorA()};
    // A vertex count of 0 returns null before the valid pack below.
    EXPECT_EQ(m_pkVB->PackScreenTextureVB(pkBuffData, 0, afPos, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
    NiDX9BufferChip *pkChip = m_pkVB->PackScreenTextureVB(pkBuffData, 4, afPos, akColors, afTex, 0, nullptr, nullptr);
    ASSERT_NE(pkChip, nullptr);
    EXPECT_EQ(pkBuffData->GetFVF(), ui32x(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    // XYZRHW takes 16 bytes, the colour 4 and one texture set 8.
    EXPECT_EQ(pkBuffData->GetStride(0), 28u);
    std::vector<ui8x> k = ReadVB(pkChip->m_pkVB, 0, 4 * 28);
    EXPECT_EQ(At<f32x>(k, 28 * 2), 8.0f);
    // The input has only x and y. The packer supplies z = 0 at offset 8 and a reciprocal w of 1 at
    // offset 12, so the vertices count as already transformed.
    EXPECT_EQ(At<f32x>(k, 28 * 2 + 8), 0.0f);
    EXPECT_EQ(At<f32x>(k, 28 * 2 + 12), 1.0f);
    EXPECT_EQ(At<ui32x>(k, 16), 0xFFFF8000u);
    // Byte 24 of a vertex is its v coordinate; the fourth corner has (0, 1).
    EXPECT_EQ(At<f32x>(k, 28 * 3 + 24), 1.0f);

    const NiPoint3 akVerts[3] = {NiPoint3(1, 2, 0.5f), NiPoint3(3, 4, 1), NiPoint3(5, 6, 0)};
    const NiPoint2 akUV[3] = {NiPoint2(0, 0), NiPoint2(1, 0), NiPoint2(1, 1)};
    NiScreenPolygon kPolygon(3, akVerts, akUV, nullptr);
    ASSERT_TRUE(m_pkPacker->AddScreenPolygon(m_pkUnshared, &kPolygon, 0));
    auto *pkPolyData = static_cast<NiGeometryBufferData *>(kPolygon.GetRendererData());
    EXPECT_EQ(pkPolyData->GetType(), D3DPT_TRIANGLEFAN);
    // The two numbers are the constant and the factor of w. Each vertex is written as (x * w, y *
    // w, w), so the input z survives only through w: (3, 4, 1) has w = 6 and becomes (18, 24, 6).
    pkChip = m_pkVB->PackScreenPolygonVB(&kPolygon, 2.0f, 4.0f, 0, nullptr, nullptr);
    ASSERT_NE(pkChip, nullptr);
    EXPECT_EQ(pkPolyData->GetFVF(), ui32x(D3DFVF_XYZ | D3DFVF_TEX1));
    k = ReadVB(pkChip->m_pkVB, 0, 3 * 20);
    // w = 2 + 4 z: (1, 2, 0.5) becomes (4, 8, 4).
    EXPECT_EQ(At<f32x>(k, 0), 4.0f);
    EXPECT_EQ(At<f32x>(k, 4), 8.0f);
    EXPECT_EQ(At<f32x>(k, 8), 4.0f);
    EXPECT_EQ(At<f32x>(k, 20 + 12), 1.0f);

    // Both objects live on the stack, so their records have to be removed before the test ends.
    EXPECT_TRUE(m_pkPacker->RemoveScreenTexture(&kTexture));
    EXPECT_FALSE(m_pkPacker->RemoveScreenTexture(&kTexture));
    EXPECT_TRUE(m_pkPacker->RemoveScreenPolygon(&kPolygon));
    EXPECT_EQ(LiveManaged(), 0u);
}

TEST_F(BufferTest, PointsBecomeQuadsOfSixIndices)
{
    // Each point becomes a quad of four vertices, and quad i is drawn as the triangles 4i, 4i+1,
    // 4i+2 and 4i, 4i+2, 4i+3. Three points need 18 indices.
    IDirect3DIndexBuffer9 *pkIB = m_pkIB->ResizeTempPointConnectivity(3, true, 0, D3DPOOL_MANAGED);
    ASSERT_NE(pkIB, nullptr);
    EXPECT_EQ(ReadIB(pkIB, 18), (std::vector<ui16x>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
    // A matching buffer comes back unchanged without the refill flag.
    ui32x uiCreates = Calls("CreateIndexBuffer");
    // Two points fit in the buffer made for three. The contents can stay, because the indices of
    // the first quads do not depend on the number of points.
    EXPECT_EQ(m_pkIB->ResizeTempPointConnectivity(2, false, 0, D3DPOOL_MANAGED), pkIB);
    EXPECT_EQ(Calls("CreateIndexBuffer"), uiCreates);
    // Even with the refill flag set, zero points give null and not an empty buffer.
    EXPECT_EQ(m_pkIB->ResizeTempPointConnectivity(0, true, 0, D3DPOOL_MANAGED), nullptr);

    // The buffer never holds an index above 65535: 16384 quads at most.
    pkIB = m_pkIB->ResizeTempPointConnectivity(20000, true, 0, D3DPOOL_MANAGED);
    ASSERT_NE(pkIB, nullptr);
    // Six 16-bit indices make 12 bytes a quad. The request for 20000 points is cut down without an
    // error, so a caller must not draw as many quads as it asked for.
    EXPECT_EQ(m_pkIB->GetTempPointSize(), 12u * NiDX9IndexBufferManager::MAX_POINT_QUADS);
    std::vector<ui16x> k = ReadIB(pkIB, 6 * NiDX9IndexBufferManager::MAX_POINT_QUADS);
    // The last quad is number 16383 and starts at vertex 4 * 16383 = 65532, so its last vertex is
    // 65535, the largest 16-bit index.
    EXPECT_EQ(k[k.size() - 6], 65532);
    EXPECT_EQ(k.back(), 65535);
}

TEST_F(BufferTest, LineConnectivityFollowsTheFlagsAndClosesTheLoop)
{
    struct Case
    {
        std::vector<ui8x> m_kFlags;
        std::vector<ui16x> m_kIndices;
    } akCases[] = {
        {{1, 0, 1, 1}, {0, 1, 2, 3, 3, 0}},
        {{1, 1, 1, 0}, {0, 1, 1, 2, 2, 3}},
        {{0, 0, 0, 0}, {}},
        {{1}, {0, 0}},
    };
    for (const Case &rk : akCases)
    {
        // Starts at a value that no case expects, so a count left unset is noticed, above all
        // where the result is 0.
        ui32x uiCount = 99;
        IDirect3DIndexBuffer9 *pkIB = m_pkIB->ResizeTempLineConnectivity(ui32x(rk.m_kFlags.size()), rk.m_kFlags.data(), uiCount, 0, D3DPOOL_MANAGED);
        // Holds for the case without any line too: the buffer exists and the count is 0, so
        // callers must go by the count and not by the pointer.
        ASSERT_NE(pkIB, nullptr);
        EXPECT_EQ(uiCount, rk.m_kIndices.size());
        EXPECT_EQ(ReadIB(pkIB, uiCount), rk.m_kIndices);
    }
    ui32x uiCount = 0;
    EXPECT_EQ(m_pkIB->ResizeTempLineConnectivity(4, nullptr, uiCount, 0, D3DPOOL_MANAGED), nullptr);
    m_pkIB->ReleaseBuffers();
    EXPECT_EQ(m_pkIB->GetTempLineBuffer(), nullptr);
    EXPECT_EQ(LiveManaged(), 0u);
}

TEST_F(BufferTest, IndexListsReuseABufferThatIsLargeEnough)
{
    const ui16x ausIndices[10] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 7};
    struct Case
    {
        // Size in bytes of the buffer offered for reuse. Ten 16-bit indices need 20 bytes: 32 will
        // do, 16 will not, and 32 in another pool than the one requested is replaced as well.
        ui32x m_uiExisting;
        D3DPOOL m_ePool;
        bool m_bReused;
    } akCases[] = {
        {32, D3DPOOL_MANAGED, true},
        {16, D3DPOOL_MANAGED, false},
        {32, D3DPOOL_SYSTEMMEM, false},
    };
    for (const Case &rk : akCases)
    {
        IDirect3DIndexBuffer9 *pkOld = nullptr;
        ASSERT_EQ(m_pkDevice->CreateIndexBuffer(rk.m_uiExisting, 0, D3DFMT_INDEX16, rk.m_ePool, &pkOld, nullptr), D3D_OK);
        ui32x uiSize = 0;
        // Reuse is told by the device's creations: a replaced buffer's address may come back.
        ui32x uiCreates = Calls("CreateIndexBuffer");
        IDirect3DIndexBuffer9 *pkIB = m_pkIB->PackBuffer(ausIndices, 10, pkOld, uiSize, D3DPOOL_MANAGED, 0);
        ASSERT_NE(pkIB, nullptr);
        EXPECT_EQ(Calls("CreateIndexBuffer") == uiCreates, rk.m_bReused);
        // The size is written only when a buffer is created. After a reuse it keeps the 0 it was
        // given, so it does not tell the capacity of the reused buffer.
        EXPECT_EQ(uiSize, rk.m_bReused ? 0u : 20u);
        EXPECT_EQ(ReadIB(pkIB, 10), std::vector<ui16x>(ausIndices, ausIndices + 10));
        // Only the returned buffer is released. A replaced one is given up inside PackBuffer, so
        // the caller must not touch the old pointer after the call.
        pkIB->Release();
    }
    ui32x uiSize = 0;
    EXPECT_EQ(m_pkIB->PackBuffer(nullptr, 10, nullptr, uiSize, D3DPOOL_MANAGED, 0), nullptr);
    D3D9_fn_vFailNthCall("CreateIndexBuffer", 1);
    EXPECT_EQ(m_pkIB->PackBuffer(ausIndices, 10, nullptr, uiSize, D3DPOOL_MANAGED, 0), nullptr);
    ASSERT_EQ(m_kMessages.size(), 2u);
    EXPECT_EQ(m_kMessages[1], "NiDX9IndexBufferManager::PackBuffer> Failed to create index buffer\n");
    D3D9_fn_vFailNthCall("Lock", 1);
    EXPECT_EQ(m_pkIB->PackBuffer(ausIndices, 10, nullptr, uiSize, D3DPOOL_MANAGED, 0), nullptr);
    EXPECT_EQ(m_kMessages.back(), "NiDX9IndexBufferManager::PackBuffer> Failed to lock index buffer\n");
    // This also covers the failed lock: the buffer created just before it is released by
    // PackBuffer and not left to the caller, who gets null.
    EXPECT_EQ(LiveManaged(), 0u);
}

TEST_F(BufferTest, StaticGeometriesShareA64KBufferUntilItIsFull)
{
    NiDX9PackingContext *pkStatic = m_pkPacker->CreateContext(0, 0);
    // The cast relies on kind 0 giving a static packing context; it is needed for GetBufferCount.
    auto *pkStaticContext = static_cast<NiDX9StaticPackingContext *>(pkStatic);
    // 1000 vertices of 20 bytes: 20000 bytes each, three fit in 65536, the fourth does not.
    std::vector<NiTriShapeDataPtr> kData;
    // The chips belong to their records. After a removal the entry here is stale, and so the
    // checks below go on using only those of geometries still present.
    std::vector<NiDX9BufferChip *> kChips;
    for (ui32x ui = 0; ui < 4; ui++)
    {
        kData.push_back(MakeShape(1000, false, false, 1));
        ASSERT_TRUE(m_pkPacker->AddGeometry(pkStatic, kData.back(), nullptr, 0));
        kChips.push_back(m_pkVB->PackUntransformedVB(kData.back(), nullptr, 0, nullptr, nullptr));
        ASSERT_NE(kChips.back(), nullptr);
    }
    EXPECT_EQ(kChips[0]->m_pkVB, kChips[1]->m_pkVB);
    EXPECT_EQ(kChips[0]->m_pkVB, kChips[2]->m_pkVB);
    EXPECT_NE(kChips[0]->m_pkVB, kChips[3]->m_pkVB);
    // The third chip follows two of 20000 bytes. Its base vertex index is the offset divided by
    // the stride, 40000 / 20 = 2000, so its own indices can still start at 0.
    EXPECT_EQ(kChips[2]->m_uiOffset, 40000u);
    EXPECT_EQ(static_cast<NiGeometryBufferData *>(kData[2]->GetRendererData())->GetBaseVertexIndex(), 2000u);
    EXPECT_EQ(pkStaticContext->GetBufferCount(), 2u);
    // One reference for each record, not for each buffer: four geometries, two buffers.
    EXPECT_EQ(pkStatic->GetRefCount(), 4u);
    // Each geometry keeps its own vertices in the shared buffer.
    std::vector<ui8x> k = ReadVB(kChips[1]->m_pkVB, kChips[1]->m_uiOffset + 20 * 999, 20);
    EXPECT_EQ(At<f32x>(k, 4), 1998.0f);

    // Releasing the chip at the top lowers the mark: the next chip lands where it was.
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(kData[2], nullptr));
    NiTriShapeDataPtr spAgain = MakeShape(1000, false, false, 1);
    ASSERT_TRUE(m_pkPacker->AddGeometry(pkStatic, spAgain, nullptr, 0));
    NiDX9BufferChip *pkAgain = m_pkVB->PackUntransformedVB(spAgain, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(pkAgain, nullptr);
    EXPECT_EQ(pkAgain->m_pkVB, kChips[0]->m_pkVB);
    EXPECT_EQ(pkAgain->m_uiOffset, 40000u);

    // The context cannot go while records use it; the last removal releases its buffers.
    EXPECT_FALSE(m_pkPacker->DestroyContext(pkStatic));
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(kData[3], nullptr));
    EXPECT_EQ(pkStaticContext->GetBufferCount(), 1u); // the fourth one's buffer held only its chip
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(kData[0], nullptr));
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(kData[1], nullptr));
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spAgain, nullptr));
    // The context drops a buffer once its last chip is gone, even though the chips are released
    // here from the bottom of the buffer upwards.
    EXPECT_EQ(pkStaticContext->GetBufferCount(), 0u);
    EXPECT_EQ(LiveManaged(), 0u);
    ui32x uiContexts = m_pkPacker->GetContextCount();
    EXPECT_TRUE(m_pkPacker->DestroyContext(pkStatic));
    EXPECT_EQ(m_pkPacker->GetContextCount(), uiContexts - 1);
}

TEST_F(BufferTest, DynamicWritesAdvanceWithNoOverwriteAndRestartWithDiscard)
{
    // A multiple of 16 stays as it is; any other size is cut down to a multiple of 16 and gets 32
    // added. So 100 becomes 96 + 32 = 128, and 2049 becomes 2048 + 32.
    EXPECT_EQ(NiDX9DynamicPackingContext::RoundSize(100), 128u);
    EXPECT_EQ(NiDX9DynamicPackingContext::RoundSize(96), 96u);
    EXPECT_EQ(NiDX9DynamicPackingContext::RoundSize(2049), 2080u);

    // 50 vertices of 20 bytes: 1000 bytes; two fit in the 2048-byte buffer, the third restarts.
    NiTriShapeDataPtr spData = MakeShape(50, false, false, 1);
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkDynamic, spData, nullptr, 0));
    // Adding the data to a dynamic context changes the geometry itself: it becomes volatile, so
    // each pack takes a new place instead of reusing the last chip.
    EXPECT_EQ(spData->GetConsistency(), NiGeometryData::VOLATILE);
    auto *pkBuffData = static_cast<NiGeometryBufferData *>(spData->GetRendererData());
    struct Step
    {
        // The write position advances by 1000 bytes. At 2000 a further 1000 would pass 2048, so
        // the third write returns to 0 with DISCARD, which lets the device hand out fresh memory
        // while earlier draws still use the old. The base index is the offset divided by the
        // stride of 20.
        ui32x m_uiOffset, m_uiFlags, m_uiBase;
    } akSteps[] = {
        {0, D3DLOCK_DISCARD, 0},
        {1000, D3DLOCK_NOOVERWRITE, 50},
        {0, D3DLOCK_DISCARD, 0},
        {1000, D3DLOCK_NOOVERWRITE, 50},
    };
    NiDX9BufferChip *pkChip = nullptr;
    for (const Step &rk : akSteps)
    {
        ui32x uiLocks = Locks(rk.m_uiFlags);
        pkChip = m_pkVB->PackUntransformedVB(spData, nullptr, NiDX9VertexBufferManager::PACK_POSITIONS, pkChip, nullptr);
        ASSERT_NE(pkChip, nullptr);
        EXPECT_EQ(pkChip->m_uiOffset, rk.m_uiOffset);
        EXPECT_EQ(pkChip->m_uiLockFlags, rk.m_uiFlags);
        EXPECT_EQ(pkBuffData->GetBaseVertexIndex(), rk.m_uiBase);
        // Exactly one lock with the expected flag for each pack; NOOVERWRITE is a promise to the
        // device not to touch bytes already written since the last discard.
        EXPECT_EQ(Locks(rk.m_uiFlags), uiLocks + 1);
    }
    EXPECT_EQ(Calls("CreateVertexBuffer"), 1u);
    // The context keeps one buffer for each vertex format, found by its FVF, so geometries of the
    // same format share a ring.
    ui32x uiKey = D3DFVF_XYZ | D3DFVF_TEX1;
    ASSERT_NE(static_cast<NiDX9DynamicPackingContext *>(m_pkDynamic)->GetBuffer(uiKey), nullptr);
    EXPECT_EQ(static_cast<NiDX9DynamicPackingContext *>(m_pkDynamic)->GetBuffer(uiKey)->m_uiSize, 2048u);
    EXPECT_EQ(LiveDefault(), 1u);

    // A request larger than the buffer grows it (rounded) and starts at 0.
    NiTriShapeDataPtr spLarge = MakeShape(150, false, false, 1);
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkDynamic, spLarge, nullptr, 0));
    pkChip = m_pkVB->PackUntransformedVB(spLarge, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(pkChip, nullptr);
    EXPECT_EQ(pkChip->m_uiOffset, 0u);
    EXPECT_EQ(static_cast<NiDX9DynamicPackingContext *>(m_pkDynamic)->GetBuffer(uiKey)->m_uiSize, 3024u); // 3000 is rounded to 2992 + 32
    std::vector<ui8x> kVB(3000);
    // Growing replaces the buffer: the count stays at 1, so the smaller one has been released.
    // Pointers to it from earlier chips are no longer valid.
    EXPECT_EQ(LiveDefault(), 1u);

    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spData, nullptr));
    EXPECT_EQ(LiveDefault(), 1u);
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spLarge, nullptr)); // the last record: ReleaseAll
    EXPECT_EQ(LiveDefault(), 0u);
}

TEST_F(BufferTest, ADynamicRequestBeyondTheBufferGrowsItToTheRoundedSize)
{
    NiTriShapeDataPtr spData = MakeShape(8, false, false, 0);
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkDynamic, spData, nullptr, 0));
    auto *pkBuffData = static_cast<NiGeometryBufferData *>(spData->GetRendererData());
    // CreateChip is called without the packer here, so the stride and format that a pack would
    // have set are filled in by hand.
    pkBuffData->SetStride(0, 12);
    pkBuffData->SetFVF(D3DFVF_XYZ);
    auto *pkDynamic = static_cast<NiDX9DynamicPackingContext *>(m_pkDynamic);
    struct Case
    {
        // The position advances by the requested size and not by the rounded one. After 201
        // vertices it stands at 201 * 12 = 2412, and one more vertex ends at 2424, within 2432.
        ui32x m_uiVertices, m_uiSize, m_uiOffset;
    } akCases[] = {
        {8, 2048, 0},    // 96 bytes in the initial 2048
        {200, 2400, 0},  // 2400 bytes, a multiple of 16
        {201, 2432, 0},  // 2412 bytes become 2400 + 32
        {1, 2432, 2412},  // fits behind
    };
    for (const Case &rk : akCases)
    {
        pkBuffData->SetVertCount(rk.m_uiVertices);
        NiDX9BufferChip *pkChip = pkDynamic->CreateChip(pkBuffData, 0);
        ASSERT_NE(pkChip, nullptr);
        EXPECT_EQ(pkDynamic->GetBuffer(D3DFVF_XYZ)->m_uiSize, rk.m_uiSize);
        EXPECT_EQ(pkChip->m_uiOffset, rk.m_uiOffset);
    }
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spData, nullptr));
}

TEST_F(BufferTest, ContextsOfEachKind)
{
    ui32x uiContexts = m_pkPacker->GetContextCount();
    EXPECT_EQ(uiContexts, 2u);
    // AddRef returns the new count, so subtracting 1 gives the count before the call; the Release
    // below undoes it.
    ui32x uiDeviceRefs = m_pkDevice->AddRef() - 1;
    m_pkDevice->Release();
    // One unshared and one dynamic context per process; the device reference is taken once.
    EXPECT_EQ(m_pkPacker->CreateContext(1, 7), m_pkUnshared);
    // The existing context is returned unchanged, so the bits 7 from the second request are
    // ignored and the first caller's 0 stays.
    EXPECT_EQ(m_pkUnshared->GetDescriptionBits(), 0u);
    EXPECT_EQ(m_pkPacker->CreateContext(2, 0), m_pkDynamic);
    EXPECT_EQ(m_pkPacker->GetContextCount(), uiContexts);
    EXPECT_TRUE(m_pkDynamic->IsDynamic());
    EXPECT_FALSE(m_pkUnshared->IsDynamic());
    NiDX9PackingContext *pkA = m_pkPacker->CreateContext(0, 0);
    NiDX9PackingContext *pkB = m_pkPacker->CreateContext(0, 0);
    EXPECT_NE(pkA, pkB);
    EXPECT_EQ(m_pkPacker->GetContextCount(), uiContexts + 2);
    // An unknown kind gives null and adds nothing to the packer's list.
    EXPECT_EQ(m_pkPacker->CreateContext(3, 0), nullptr);
    EXPECT_EQ(m_pkPacker->GetContextCount(), uiContexts + 2);
    ui32x uiNow = m_pkDevice->AddRef() - 1;
    m_pkDevice->Release();
    // Each of the two static contexts holds one device reference; repeating the requests for the
    // unshared and dynamic contexts added none.
    EXPECT_EQ(uiNow, uiDeviceRefs + 2);
    EXPECT_TRUE(m_pkPacker->DestroyContext(pkA));
    EXPECT_TRUE(m_pkPacker->DestroyContext(pkB));
    EXPECT_FALSE(m_pkPacker->DestroyContext(nullptr));

    // A destroyed process-wide context is made anew on the next request.
    EXPECT_TRUE(m_pkPacker->DestroyContext(m_pkUnshared));
    EXPECT_EQ(NiDX9UnsharedPackingContext::Peek(), nullptr);
    // The old pointer is stale after the destruction, so the fixture's member is replaced. The new
    // context takes the bits of this request, which shows that it is not the former one.
    m_pkUnshared = m_pkPacker->CreateContext(1, 5);
    ASSERT_NE(m_pkUnshared, nullptr);
    EXPECT_EQ(m_pkUnshared->GetDescriptionBits(), 5u);

    // The base packer only answers neutrally.
    NiGeometryDataPacker kBase;
    EXPECT_EQ(kBase.CreateContext(1, 0), nullptr);
    EXPECT_TRUE(kBase.IsContextEmpty(nullptr));
    EXPECT_FALSE(kBase.RemoveGeometry(nullptr, nullptr));
}

TEST_F(BufferTest, DynamicRecordsOfSeveralStreamsUseTheRingFromOffsetZero)
{
    NiTriShapeDataPtr spData = MakeShape(10, false, false, 1);
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkDynamic, spData, nullptr, 0));
    auto *pkBuffData = static_cast<NiGeometryBufferData *>(spData->GetRendererData());
    pkBuffData->SetStreamCount(2);
    pkBuffData->SetStride(0, 12);
    pkBuffData->SetStride(1, 8);
    // A placeholder that only has to be non-null. It is no real object, so it must be set back to
    // null before the record is removed and could release it.
    pkBuffData->SetVertexDeclaration(reinterpret_cast<IDirect3DVertexDeclaration9 *>(1));
    pkBuffData->SetVertCount(10);
    NiDX9BufferChip *pkChip0 = m_pkDynamic->CreateChip(pkBuffData, 0);
    NiDX9BufferChip *pkChip1 = m_pkDynamic->CreateChip(pkBuffData, 1);
    pkBuffData->SetVertexDeclaration(nullptr);
    ASSERT_NE(pkChip0, nullptr);
    ASSERT_NE(pkChip1, nullptr);
    // Each stream gets its own buffer, and therefore both start at offset 0 with DISCARD.
    // Different positions would give them different base vertices, while a draw call has one for
    // all streams.
    EXPECT_NE(pkChip0->m_pkVB, pkChip1->m_pkVB);
    EXPECT_EQ(pkChip1->m_uiOffset, 0u);
    EXPECT_EQ(pkChip1->m_uiLockFlags, ui32x(D3DLOCK_DISCARD));
    EXPECT_TRUE(pkBuffData->IsValid());
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spData, nullptr));
    EXPECT_EQ(LiveDefault(), 0u);
}

TEST_F(BufferTest, TheUnsharedContextGivesEveryChipItsOwnBuffer)
{
    NiTriShapeDataPtr spA = MakeShape(3, false, false, 1);
    NiTriShapeDataPtr spB = MakeShape(3, false, false, 1);
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkUnshared, spA, nullptr, 0));
    ASSERT_TRUE(m_pkPacker->AddGeometry(m_pkUnshared, spB, nullptr, 0));
    NiDX9BufferChip *pkA = m_pkVB->PackUntransformedVB(spA, nullptr, 0, nullptr, nullptr);
    NiDX9BufferChip *pkB = m_pkVB->PackUntransformedVB(spB, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(pkA && pkB);
    EXPECT_NE(pkA->m_pkVB, pkB->m_pkVB);
    D3DVERTEXBUFFER_DESC kDesc;
    ASSERT_EQ(pkA->m_pkVB->GetDesc(&kDesc), D3D_OK);
    // Exactly three vertices of 20 bytes: an unshared buffer is neither rounded up nor given spare
    // room.
    EXPECT_EQ(kDesc.Size, 60u);
    EXPECT_EQ(kDesc.Usage, ui32x(D3DUSAGE_WRITEONLY));
    EXPECT_EQ(kDesc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(LiveManaged(), 2u);
    // Refused while the two records still refer to the context, so all geometries have to be
    // removed before it can be destroyed.
    EXPECT_FALSE(m_pkPacker->DestroyContext(m_pkUnshared));
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spA, nullptr));
    EXPECT_TRUE(m_pkPacker->RemoveGeometry(spB, nullptr));
    EXPECT_EQ(LiveManaged(), 0u);
}

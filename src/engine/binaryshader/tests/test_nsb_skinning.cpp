// Hardware skinning by a binary shader's vertex program: a ribbon skinned to a chain of eight
// bones, split into partitions of six (at most four a vertex), drawn by an HLSL program that
// blends "SkinBoneMatrix3" constants with the declared blend indices and weights. The picture
// must match the same ribbon deformed on the CPU and the reviewed reference.
#include "../../dx9renderer/tests/TestScenes.h"
#include "NSBRendererTest.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
constexpr ui32x WIDTH = 128, HEIGHT = 96;
// The 33 columns make 32 cells of 0.125 over a ribbon 4 wide, so bones 0.5 apart sit four columns
// from each other. The chain runs from -1.75 to 1.75, inside the ribbon's ends at -2 and 2.
constexpr ui32x BONES = 8, COLUMNS = 33, ROWS = 3;
constexpr f32x BONE_SPACING = 0.5f, FIRST_BONE = -1.75f;

// A float4x3 takes three registers, one per column, so six bones fill c0 to c17 and c20 is free
// for the camera matrix. Only three weights arrive; the fourth is what is missing to 1, so the
// weights must be normalised. The blend indices count within the partition's six bones, not the
// skeleton's eight.
const char *const s_pcSkinVS = R"(
float4x3 SkinBoneMatrix3[6] : register(c0);
float4x4 ViewProj : register(c20);
struct VS_IN
{
    float4 pos : POSITION;
    float3 weights : BLENDWEIGHT;
    float4 bones : BLENDINDICES;
    float4 col : COLOR0;
};
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(VS_IN i)
{
    float4 p = float4(i.pos.xyz, 1);
    float last = 1 - i.weights.x - i.weights.y - i.weights.z;
    float3 world = i.weights.x * mul(p, SkinBoneMatrix3[(int)i.bones.x]) + i.weights.y * mul(p, SkinBoneMatrix3[(int)i.bones.y]) +
                   i.weights.z * mul(p, SkinBoneMatrix3[(int)i.bones.z]) + last * mul(p, SkinBoneMatrix3[(int)i.bones.w]);
    VS_OUT o;
    o.pos = mul(float4(world, 1), ViewProj);
    o.col = i.col;
    return o;
}
)";
// Passes the vertex colour through unlit, so the picture can be held against the CPU ribbon, which
// is drawn without lighting too.
const char *const s_pcSkinPS = "float4 main(float4 col : COLOR0) : COLOR0 { return col; }\n";

void WriteFile(const std::string &_rkPath, const void *_pv, size_t _uSize)
{
    // Opened in binary mode, since the same helper writes the shader file, whose bytes must not be
    // translated.
    FILE *pf = Plat_fn_pfOpen(_rkPath.c_str(), "wb");
    ASSERT_NE(pf, nullptr) << _rkPath;
    std::fwrite(_pv, 1, _uSize, pf);
    std::fclose(pf);
}

// Makes the library when the factory is asked for a name containing "ShadersLib"; for other names
// it returns false with a null library so that the factory does not take it for its own.
bool ShadersLib(const char *_pcName, NiRenderer *_pkRenderer, i32x _iCount, const char *const *_ppcDirectories, bool _bRecurse,
                NiShaderLibrary *&_rpkLibrary)
{
    _rpkLibrary = nullptr;
    if (!_pcName || !std::strstr(_pcName, "ShadersLib"))
        return false;
    NSBShaderLib *pkLibrary = nullptr;
    bool bResult = NSBShaderLib::Create(_pkRenderer, _iCount, _ppcDirectories, _bRecurse, pkLibrary);
    _rpkLibrary = pkLibrary;
    return bResult;
}

// Positions, weights over three slots (the fourth is implied), byte indices and colours.
NSBShaderPtr SkinShader(ui32x _uiBoneRegisters, ui32x _uiCalcMethod)
{
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = "Skin";
    auto spDef = std::make_unique<NSBPackingDef>();
    spDef->m_kName = "Skinned";
    // The types add up to the vertex size checked in the test: 12 bytes of position, 12 of
    // weights, 4 of indices and 4 of colour, 32 in all.
    spDef->m_kEntries.push_back({0, 0, 0, D3DDECLTYPE_FLOAT3, 0, 14, 0});
    spDef->m_kEntries.push_back({0, 1, 1, D3DDECLTYPE_FLOAT3, 0, 14, 0});
    spDef->m_kEntries.push_back({0, 2, 2, D3DDECLTYPE_UBYTE4, 0, 14, 0});
    spDef->m_kEntries.push_back({0, 3, 4, D3DDECLTYPE_D3DCOLOR, 0, 14, 0});
    sp->m_kPackingDefs["Skinned"] = std::move(spDef);
    auto spImplementation = std::make_unique<NSBImplementation>();
    spImplementation->m_kName = "Program";
    spImplementation->m_spRequirements = std::make_unique<NSBRequirements>();
    spImplementation->m_spRequirements->m_uiVSVersion = 0xFFFE0200;
    spImplementation->m_spRequirements->m_uiPSVersion = 0xFFFF0200;
    // This 6 has to agree with three other places: the array size in the vertex program, the entry
    // in the constant map and the limit given to MakePartitions.
    spImplementation->m_spRequirements->m_uiBonesPerPartition = 6;
    spImplementation->m_spRequirements->m_uiBoneMatrixRegisters = _uiBoneRegisters;
    spImplementation->m_spRequirements->m_uiBoneCalcMethod = _uiCalcMethod;
    spImplementation->m_kPackingDef = "Skinned";
    auto spPass = std::make_unique<NSBPass>();
    for (std::string &rk : spPass->m_akVertexFiles)
        rk = "SkinVS.hlsl";
    spPass->m_kVertexEntry = "main";
    spPass->m_kVertexTarget = "vs_2_0";
    for (std::string &rk : spPass->m_akPixelFiles)
        rk = "SkinPS.hlsl";
    spPass->m_kPixelEntry = "main";
    spPass->m_kPixelTarget = "ps_2_0";
    spPass->m_spRenderStates = NSBTest_Group({{1, 77, 0, ""}, {0, 73, 0, ""}}); // saved cull none; no depth test
    spPass->m_spVertexMap = new NSBConstantMap;
    spPass->m_spVertexMap->SetProgramType(NSBConstantMap::PROGRAM_VERTEX);
    // Six bones of three registers make the 18 from register 0. The map asks for three rows a bone
    // even in the case whose requirements say four, and the picture must be right in both.
    spPass->m_spVertexMap->AddEntry("SkinBoneMatrix3", 0x20000000, 6 << 16, 0, 18, "SkinBoneMatrix3", 0, 0, nullptr, false);
    // Register 20 and four registers, the place of ViewProj in the program.
    spPass->m_spVertexMap->AddEntry("ViewProj", 0x20000000, 0, 20, 4, "ViewProj", 0, 0, nullptr, false);
    spImplementation->m_kPasses.push_back(std::move(spPass));
    sp->m_kImplementations.push_back(std::move(spImplementation));
    return sp;
}

// A ribbon along x over [-2, 2] and y over [-0.3, 0.3], coloured from red (left) to blue
// (right) with darker bands every four columns. Each vertex follows the up to four bones
// nearest to it along a chain whose links each turn by the same angle.
struct Ribbon
{
    NiNodePtr m_spRoot;
    NiPointer<NiTriShape> m_spShape;

    // Builds the same geometry, skeleton and weights for both ways of drawing; only the partition
    // differs. Without it the ribbon serves as the CPU-skinned reference, with it the shape is
    // ready for the vertex program.
    Ribbon(bool _bPartition, f32x _fTurn)
    {
        m_spRoot = new NiNode;
        const ui32x uiVerts = COLUMNS * ROWS;
        NiPoint3 *pkVerts = new NiPoint3[uiVerts];
        NiColorA *pkColors = new NiColorA[uiVerts];
        for (ui32x uiR = 0; uiR < ROWS; uiR++)
        {
            for (ui32x uiC = 0; uiC < COLUMNS; uiC++)
            {
                // Runs from 0 at the left edge to 1 at the right: column 16 gives 0.5, which is x
                // = 0.
                const f32x fT = f32x(uiC) / f32x(COLUMNS - 1);
                const ui32x ui = uiR * COLUMNS + uiC;
                pkVerts[ui] = NiPoint3(-2.0f + 4.0f * fT, -0.3f + 0.3f * f32x(uiR), 0.0f);
                const f32x fShade = (uiC / 4) % 2 ? 0.6f : 1.0f;
                pkColors[ui] = NiColorA((1.0f - fT) * fShade, (0.2f + 0.3f * f32x(uiR)) * fShade, fT * fShade, 1.0f);
            }
        }
        // Two triangles for each of 32 by 2 cells: 128 triangles and 384 indices.
        const ui32x uiTriangles = 2 * (COLUMNS - 1) * (ROWS - 1);
        ui16x *pusTris = new ui16x[3 * uiTriangles];
        ui16x *pus = pusTris;
        for (ui32x uiR = 0; uiR + 1 < ROWS; uiR++)
        {
            for (ui32x uiC = 0; uiC + 1 < COLUMNS; uiC++)
            {
                // The corners of one cell: a and b on this row, c and d above them. The first cell
                // is 0, 1, 33, 34 and gives the triangles 0,1,33 and 33,1,34, both wound the same
                // way.
                const ui16x a = ui16x(uiR * COLUMNS + uiC), b = ui16x(a + 1), c = ui16x(a + COLUMNS), d = ui16x(c + 1);
                const ui16x aus[6] = {a, b, c, c, b, d};
                std::memcpy(pus, aus, sizeof(aus));
                pus += 6;
            }
        }
        NiTriShapeData *pkData = new NiTriShapeData(ui16x(uiVerts), pkVerts, nullptr, pkColors, nullptr, 0, 0, ui16x(uiTriangles), pusTris);
        m_spShape = new NiTriShape(pkData);

        NiAVObject *apkBones[BONES];
        NiNode *pkParent = m_spRoot;
        std::vector<NiSkinData::BoneVertData> akInfluences[BONES];
        for (ui32x uiB = 0; uiB < BONES; uiB++)
        {
            NiNode *pkBone = new NiNode;
            // Translations are relative to the parent. The first bone is placed from the root and
            // each later one 0.5 along its parent, so unturned they would stand at -1.75, -1.25
            // and so on to 1.75.
            pkBone->SetTranslate(NiPoint3(uiB ? BONE_SPACING : FIRST_BONE, 0.0f, 0.0f));
            NiMatrix3 kTurn;
            // The turns add up along the chain: with 0.35 a link the last bone stands at -0.9 + 7
            // * 0.35 = 1.55 radians. The negative start keeps the curl more evenly about the x
            // axis.
            kTurn.MakeZRotation(uiB ? _fTurn : -0.9f);
            pkBone->SetRotate(kTurn);
            pkParent->AttachChild(pkBone);
            pkParent = pkBone;
            apkBones[uiB] = pkBone;
        }
        for (ui32x ui = 0; ui < uiVerts; ui++)
        {
            f32x afWeights[BONES] = {}, fSum = 0.0f;
            for (ui32x uiB = 0; uiB < BONES; uiB++)
            {
                // Distance in units of bone spacing, measured to where the bone stands before any
                // turn.
                const f32x fDistance = std::fabs(pkVerts[ui].x - (FIRST_BONE + BONE_SPACING * f32x(uiB))) / BONE_SPACING;
                // Falls to 0 two spacings away, so at most four bones reach a vertex, which is the
                // limit of the partitions. At x = 0 the bones at -0.25 and 0.25 give 0.75 and
                // those at -0.75 and 0.75 give 0.25.
                const f32x fFall = std::fmax(0.0f, 1.0f - 0.5f * fDistance);
                // The fall-off is squared, and tiny values are cut to 0 so that rounding at the
                // two-spacing edge cannot add a fifth bone.
                afWeights[uiB] = fFall * fFall > 0.0001f ? fFall * fFall : 0.0f;
                fSum += afWeights[uiB];
            }
            for (ui32x uiB = 0; uiB < BONES; uiB++)
            {
                // Weights are divided by their sum, as the program derives the fourth from the
                // rest. At x = 0 the squares 0.5625 and 0.0625, twice each, sum to 1.25 and give
                // 0.45 and 0.05. The sum cannot be 0, since even the ribbon's ends lie half a
                // spacing from a bone.
                if (afWeights[uiB] > 0.0f)
                    akInfluences[uiB].push_back({ui16x(ui), afWeights[uiB] / fSum});
            }
        }
        NiSkinData::BoneData *pkBoneData = new NiSkinData::BoneData[BONES];
        for (ui32x uiB = 0; uiB < BONES; uiB++)
        {
            pkBoneData[uiB].m_usVerts = ui16x(akInfluences[uiB].size());
            pkBoneData[uiB].m_pkBoneVertData = new NiSkinData::BoneVertData[akInfluences[uiB].size()];
            std::copy(akInfluences[uiB].begin(), akInfluences[uiB].end(), pkBoneData[uiB].m_pkBoneVertData);
            // Undoes the bone's unturned position, for example +1.75 for the first, to bring a
            // vertex into the bone's space. The turns are left out on purpose of the pose: they
            // are what bends the ribbon.
            pkBoneData[uiB].m_kSkinToBone.m_Translate = NiPoint3(-(FIRST_BONE + BONE_SPACING * f32x(uiB)), 0.0f, 0.0f);
        }
        NiSkinData *pkSkinData = new NiSkinData(BONES, pkBoneData, NiTransform(), pkVerts);
        NiSkinInstance *pkSkin = new NiSkinInstance(pkSkinData, m_spRoot, apkBones);
        if (_bPartition)
        {
            NiSkinPartition *pkPartition = new NiSkinPartition;
            // At most six bones a partition and four a vertex. The check is non-fatal because a
            // fatal gtest assertion cannot be used in a constructor.
            EXPECT_TRUE(pkPartition->MakePartitions(pkData, pkSkinData, 6, 4, true));
            pkSkin->SetSkinPartition(pkPartition);
        }
        m_spShape->SetSkinInstance(pkSkin);
        // The CPU-skinned twin shows its vertex colours unlit, from both sides.
        NiVertexColorProperty *pkColorsProperty = new NiVertexColorProperty;
        pkColorsProperty->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
        pkColorsProperty->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
        m_spShape->AttachProperty(pkColorsProperty);
        NiStencilProperty *pkSides = new NiStencilProperty;
        pkSides->SetDrawMode(NiStencilProperty::DRAW_BOTH);
        m_spShape->AttachProperty(pkSides);
        m_spRoot->AttachChild(m_spShape);
        // Comes after the whole tree is joined, so the bones get their world transforms and the
        // shape its properties before the first draw.
        m_spRoot->Update(0.0f);
        m_spRoot->RefreshProperties();
        m_spRoot->RefreshEffects();
    }
};

// The reviewed pictures live beside this file; tests run in the build tree, so look upwards.
std::string PictureDir()
{
    // Climbs at most eight levels from the working directory. At the top a path is its own parent,
    // which ends the search early; then the pictures are sought beside this source file.
    std::filesystem::path kDir = std::filesystem::current_path();
    for (ui32x ui = 0; ui < 8; ui++)
    {
        std::filesystem::path kCandidate = kDir / "src/engine/binaryshader/tests/pictures";
        if (std::filesystem::is_directory(kCandidate))
            return kCandidate.string();
        if (!kDir.has_parent_path() || kDir.parent_path() == kDir)
            break;
        kDir = kDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}

// Pixels whose channels differ by more than the tolerance.
ui32x CountDifferent(const D3D9_SImage &_rkA, const D3D9_SImage &_rkB, i32x _iTolerance)
{
    // Images of different size give the largest ui32x value, which no limit on differing pixels
    // lets through.
    if (_rkA.m_oPixels.size() != _rkB.m_oPixels.size())
        return ui32x(-1);
    ui32x uiCount = 0;
    for (size_t u = 0; u < _rkA.m_oPixels.size(); u++)
    {
        for (ui32x uiShift = 0; uiShift < 24; uiShift += 8)
        {
            const i32x iA = i32x((_rkA.m_oPixels[u] >> uiShift) & 0xFF), iB = i32x((_rkB.m_oPixels[u] >> uiShift) & 0xFF);
            if (std::abs(iA - iB) > _iTolerance)
            {
                uiCount++;
                // One channel out of range is enough, and leaving the loop keeps a pixel from
                // being counted up to three times.
                break;
            }
        }
    }
    return uiCount;
}

class NSBSkinning : public NSBRendererTest
{
protected:
    void SetUp() override
    {
        NSBRendererTest::SetUp();
        if (IsSkipped())
            return;
        m_kDir = Plat_fn_oMakeTempFile("nsbskin");
        Plat_fn_bRemoveFile(m_kDir.c_str());
        ASSERT_TRUE(Plat_fn_bMakeDirectories(m_kDir.c_str()));
        WriteFile(m_kDir + "/SkinVS.hlsl", s_pcSkinVS, std::strlen(s_pcSkinVS));
        WriteFile(m_kDir + "/SkinPS.hlsl", s_pcSkinPS, std::strlen(s_pcSkinPS));
    }
    void TearDown() override
    {
        if (!m_kDir.empty())
        {
            // Files are removed by name, so one added to this fixture must be added here too, or
            // the directory will not be empty when it is removed.
            for (const char *pc : {"/Skin.nsb", "/SkinVS.hlsl", "/SkinPS.hlsl"})
                Plat_fn_bRemoveFile((m_kDir + pc).c_str());
            Plat_fn_bRemoveDirectory(m_kDir.c_str());
        }
        NSBRendererTest::TearDown();
    }
    // What the stage builder does: its callback, the directory, recursion on.
    void LoadLibrary(ui32x _uiBoneRegisters, ui32x _uiCalcMethod)
    {
        std::vector<ui8x> kBytes = NSBTest_Save(*SkinShader(_uiBoneRegisters, _uiCalcMethod));
        WriteFile(m_kDir + "/Skin.nsb", kBytes.data(), kBytes.size());
        NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
        ASSERT_TRUE(NiShaderFactory::RegisterClassCreationCallback(&ShadersLib));
        const char *apc[] = {m_kDir.c_str()};
        ASSERT_TRUE(NiShaderFactory::LoadAndRegisterShaderLibrary("StageShadersLib", 1, apc, true));
    }
    // Used for both ribbons, so camera, background and target are the same and the pictures can be
    // compared pixel by pixel. It returns a value, which is why its checks are non-fatal.
    D3D9_SImage Draw(Ribbon &_rkRibbon)
    {
        NiPointer<NiCamera> spCamera = TestScene_fn_pkCamera(NiPoint3(-0.4f, 0.2f, 5.0f), NiPoint3(-0.4f, 0.2f, 0.0f));
        spCamera->SetScene(_rkRibbon.m_spRoot);
        spCamera->SetRenderer(m_spRenderer);
        m_spRenderer->SetBackgroundColor(NiColor(0.1f, 0.1f, 0.15f));
        EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        spCamera->Click();
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        pkBack->Release();
        return kImage;
    }
    std::string m_kDir;
};
} // namespace

TEST_F(NSBSkinning, AProgramSkinsPartitionsOfSixBonesAsTheCpuDoes)
{
    ASSERT_NE(Make("sm3", NiDX9Renderer::DEVDESC_HAL_HWVERTEX, WIDTH, HEIGHT), nullptr);
    const f32x fTurn = 0.35f;
    // No partition and no shader: this ribbon goes down the renderer's own path and sets the
    // standard for both cases.
    Ribbon kCpu(false, fTurn);
    const D3D9_SImage kReference = Draw(kCpu);

    struct Case
    {
        ui32x m_uiBoneRegisters, m_uiCalcMethod;
    };
    // Three registers a bone with method 0, then four with method 1. Both must give the same
    // picture, though the skin's matrices are laid out differently.
    const Case akCases[] = {{3, 0}, {4, 1}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE("bone registers " + std::to_string(rk.m_uiBoneRegisters) + ", method " + std::to_string(rk.m_uiCalcMethod));
        LoadLibrary(rk.m_uiBoneRegisters, rk.m_uiCalcMethod);
        Ribbon kProgram(true, fTurn);
        ASSERT_TRUE(NiShaderFactory::StaticApplyShader(kProgram.m_spShape, "Skin", 0));
        auto *pkShader = dynamic_cast<NiBinaryShader *>(kProgram.m_spShape->GetShader());
        ASSERT_NE(pkShader, nullptr);
        ASSERT_NE(pkShader->GetShaderDecl(), nullptr);
        ASSERT_NE(pkShader->GetPass(0)->GetVertexShader(), nullptr);
        EXPECT_EQ(pkShader->GetBonesPerPartition(), 6u);

        // Partitions of more bones than the fixed-function pipeline's four world matrices.
        NiSkinInstance *pkSkin = kProgram.m_spShape->GetSkinInstance();
        NiSkinPartition *pkPartition = pkSkin->GetSkinPartition();
        // Eight bones cannot fit in one partition of six, and the ribbon uses them all.
        ASSERT_GE(pkPartition->GetPartitionCount(), 2u);
        ui32x uiWidest = 0;
        for (ui32x ui = 0; ui < pkPartition->GetPartitionCount(); ui++)
        {
            EXPECT_LE(pkPartition->GetPartitions()[ui].m_usBones, 6u);
            EXPECT_EQ(pkPartition->GetPartitions()[ui].m_usBonesPerVertex, 4u);
            uiWidest = std::max<ui32x>(uiWidest, pkPartition->GetPartitions()[ui].m_usBones);
        }
        // At least one partition must be too wide for four world matrices, or the test would not
        // show that the program does the skinning.
        EXPECT_GT(uiWidest, 4u);

        const ui32x uiDraws = Calls("DrawIndexedPrimitive"), uiTransforms = Calls("SetTransform");
        // Cleared just before the draw, as any message left after it counts as a failure below.
        NSBTest_Messages().clear();
        D3D9_SImage kImage = Draw(kProgram);
        // One draw call for each partition, no more and no fewer.
        EXPECT_EQ(Calls("DrawIndexedPrimitive") - uiDraws, pkPartition->GetPartitionCount());
        // Only the camera's view and projection reach the device: no bone goes to a world matrix.
        EXPECT_LE(Calls("SetTransform") - uiTransforms, 2u);
        for (const std::string &rkMessage : NSBTest_Messages())
            ADD_FAILURE() << rkMessage;
        // Each partition was packed through the declaration, blend indices included.
        for (ui32x ui = 0; ui < pkPartition->GetPartitionCount(); ui++)
        {
            auto *pkBuffData = static_cast<NiGeometryBufferData *>(pkPartition->GetPartitions()[ui].m_pkBuffData);
            ASSERT_NE(pkBuffData, nullptr);
            EXPECT_NE(pkBuffData->GetVertexDeclaration(), nullptr);
            // An FVF of 0 together with a declaration shows that the vertices are described by the
            // shader's packing definition.
            EXPECT_EQ(pkBuffData->GetFVF(), 0u);
            EXPECT_EQ(pkBuffData->GetStride(0), 12u + 12u + 4u + 4u);
        }
        // The skin's matrices were computed once for the frame in the program's layout.
        EXPECT_EQ(pkSkin->GetBoneMatrixCount(), BONES);
        EXPECT_EQ(pkSkin->GetBoneMatrixRows(), rk.m_uiBoneRegisters);
        // The program keeps one matrix column in each register, so the matrices have to be stored
        // transposed.
        EXPECT_TRUE(pkSkin->GetBoneMatricesTransposed());
        EXPECT_EQ(pkSkin->GetRootSeparate(), rk.m_uiCalcMethod == 1);

        // The same ribbon the CPU deformed: edges may round to the other side of a pixel.
        const ui32x uiDifferent = CountDifferent(kImage, kReference, 6);
        // At most 122 of the 12288 pixels may differ by more than 6 in a channel.
        EXPECT_LE(uiDifferent, WIDTH * HEIGHT / 100) << uiDifferent << " pixels differ from the CPU-skinned ribbon";
        std::string kReport;
        // The stored picture catches what the comparison above cannot: a change that bends both
        // ribbons in the same way.
        EXPECT_TRUE(D3D9_fn_bComparePicture(kImage, PictureDir() + "/nsb_skinning.png", 3, 0.01f, kReport)) << kReport;

        // The ribbon is let go before its library is removed, and the removal frees the name for
        // the next case.
        kProgram.m_spShape = nullptr;
        kProgram.m_spRoot = nullptr;
        NiD3DShaderFactory::GetD3DInstance()->RemoveLibrary("NSBShaderLib");
    }
    // The renderer goes with the programs and the declaration still bound from the last draw:
    // the fixture's check that nothing stays live covers their release.
}

// The Direct3D helper: creation helpers on the device, the float fall-back, the shadow map,
// the back-buffer copy, the constant-table transposition and the frustum helpers.
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiCamera.h"
#include "gfshader/tests/GFShaderTest.h"
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Each test starts with a classified sm3 renderer. A test that needs another device calls Make
// again with its own profile.
class HelperTest : public GFRendererTest
{
protected:
    void SetUp() override
    {
        GFRendererTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked here
        // before a renderer is made.
        if (IsSkipped())
            return;
        ASSERT_NE(Make(D3D9_fn_roPreset("sm3")), nullptr) << NiDX9Renderer::GetLastErrorString();
        ASSERT_EQ(GFD3D::InitDeviceCaps(), 1);
    }
    // The result is borrowed from the texture's renderer data, so callers do not release it. A
    // null texture, or renderer data of another kind, gives null.
    static IDirect3DBaseTexture9 *D3DOf(NiTexture *_pk)
    {
        auto *pkData = _pk ? dynamic_cast<NiDX9TextureData *>(_pk->GetRendererData()) : nullptr;
        return pkData ? pkData->GetD3DTexture() : nullptr;
    }
    // Works for flat and cube textures. For null or another resource type the description stays
    // zeroed, so a format check fails in the test instead of a null pointer being followed.
    static D3DSURFACE_DESC Level0(IDirect3DBaseTexture9 *_pk)
    {
        D3DSURFACE_DESC k = {};
        if (_pk && _pk->GetType() == D3DRTYPE_TEXTURE)
            static_cast<IDirect3DTexture9 *>(_pk)->GetLevelDesc(0, &k);
        else if (_pk && _pk->GetType() == D3DRTYPE_CUBETEXTURE)
            static_cast<IDirect3DCubeTexture9 *>(_pk)->GetLevelDesc(0, &k);
        return k;
    }
    // GetDepthStencilSurface adds a reference, hence the Release. With no depth buffer set the
    // description stays zeroed.
    D3DSURFACE_DESC DeviceDepth()
    {
        IDirect3DSurface9 *pk = nullptr;
        D3DSURFACE_DESC k = {};
        if (SUCCEEDED(m_spRenderer->GetD3DDevice()->GetDepthStencilSurface(&pk)) && pk)
        {
            pk->GetDesc(&k);
            pk->Release();
        }
        return k;
    }
};

// A constant map of a shader file: literal entries by name, each with its own value.
template <class Map> NiPointer<NiD3DShaderConstantMap> FileMap(std::initializer_list<std::pair<const char *, ui32x>> _kEntries)
{
    // The template argument picks the vertex or pixel map, and the caller holds it through the
    // base class.
    NiPointer<NiD3DShaderConstantMap> sp = new Map;
    for (const auto &rk : _kEntries)
    {
        // The number becomes the x component and is also passed as the entry's extra data, so a
        // transposed entry can be traced back to its source. For example, {"World", 1} carries the
        // value (1, 0, 0, 1) and extra 1.
        const f32x af[4] = {f32x(rk.second), 0, 0, 1};
        sp->AddEntry(rk.first, NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT, rk.second, -1, 1, (std::string("var_") + rk.first).c_str(), 16,
                     16, af, true);
    }
    return sp;
}

// Lists the keys in slot order and passes over empty slots, so the result can be shorter than the
// entry count.
std::vector<std::string> Keys(const NiD3DShaderConstantMap *_pk)
{
    std::vector<std::string> k;
    for (ui32x ui = 0; ui < _pk->GetEntryCount(); ui++)
        if (_pk->GetEntryAt(ui))
            k.push_back(_pk->GetEntryAt(ui)->GetKey());
    return k;
}

// Compiles the function "main" and returns the constant table read from its bytecode, or null when
// compiling fails. The compiler's text goes to _roErrors so that the caller can print it.
ID3DXConstantTable *Compile(const char *_pcSource, const char *_pcProfile, std::string &_roErrors)
{
    ID3DXBuffer *pkCode = nullptr, *pkErrors = nullptr;
    ID3DXConstantTable *pkTable = nullptr;
    HRESULT hr = D3DXCompileShader(_pcSource, UINT(std::strlen(_pcSource)), nullptr, nullptr, "main", _pcProfile, 0, &pkCode, &pkErrors, nullptr);
    // The message buffer can be filled by warnings even when compiling succeeds, so it is read and
    // released before the result is looked at.
    if (pkErrors)
    {
        _roErrors.assign(static_cast<const char *>(pkErrors->GetBufferPointer()), pkErrors->GetBufferSize());
        pkErrors->Release();
    }
    if (FAILED(hr) || !pkCode)
        return nullptr;
    // The table is read from the bytecode, so the code buffer may be released only after this
    // call.
    pkTable = GFD3D::GetConstantTable(static_cast<const DWORD *>(pkCode->GetBufferPointer()));
    pkCode->Release();
    return pkTable;
}
} // namespace

TEST_F(HelperTest, CreationHelpersGiveWhatWasAsked)
{
    struct Case
    {
        const char *m_pcName;
        bool m_bDepth;
        D3DFORMAT m_eFormat;
        ui32x m_uiWidth, m_uiHeight;
    };
    // Width and height differ in the first two cases, so swapped arguments would show.
    const Case akCases[] = {{"plain", false, D3DFMT_A8R8G8B8, 16, 8}, {"with depth", true, D3DFMT_A8R8G8B8, 32, 16}, {"float", false, D3DFMT_A16B16G16R16F, 8, 8}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        NiTexturePtr spTexture;
        NiDX9TextureRenderTarget *pkTarget = nullptr;
        const i32x iMade = rk.m_bDepth ? GFD3D::CreateRenderTextureWithDepth(spTexture, pkTarget, rk.m_uiWidth, rk.m_uiHeight, rk.m_eFormat, D3DUSAGE_RENDERTARGET)
                                       : GFD3D::CreateRenderTexture(spTexture, pkTarget, rk.m_uiWidth, rk.m_uiHeight, rk.m_eFormat, D3DUSAGE_RENDERTARGET);
        ASSERT_EQ(iMade, 1);
        ASSERT_NE(pkTarget, nullptr);
        D3DSURFACE_DESC k = Level0(D3DOf(spTexture));
        EXPECT_EQ(k.Format, rk.m_eFormat);
        EXPECT_EQ(k.Width, rk.m_uiWidth);
        EXPECT_EQ(k.Height, rk.m_uiHeight);
        EXPECT_EQ(k.Usage, DWORD(D3DUSAGE_RENDERTARGET));
        EXPECT_EQ(k.Pool, D3DPOOL_DEFAULT);
        // A single level means that the texture has no mipmap chain, which matches a surface that
        // is only rendered to at level 0.
        EXPECT_EQ(static_cast<IDirect3DTexture9 *>(D3DOf(spTexture))->GetLevelCount(), 1u);
        EXPECT_EQ(pkTarget->GetWidth(), rk.m_uiWidth);
        if (rk.m_bDepth)
        {
            // The depth buffer has the description of the device's own.
            ASSERT_NE(pkTarget->GetDepthStencilSurface(), nullptr);
            // The depth buffer takes its size from the device's, not from the 32 by 16 colour
            // target. Direct3D 9 needs a depth surface at least as large as the target it is used
            // with, and the same multisample type.
            D3DSURFACE_DESC kDepth = {}, kDevice = DeviceDepth();
            pkTarget->GetDepthStencilSurface()->GetDesc(&kDepth);
            EXPECT_EQ(kDepth.Format, kDevice.Format);
            EXPECT_EQ(kDepth.Width, kDevice.Width);
            EXPECT_EQ(kDepth.Height, kDevice.Height);
            EXPECT_EQ(kDepth.MultiSampleType, kDevice.MultiSampleType);
        }
        else
        {
            EXPECT_EQ(pkTarget->GetDepthStencilSurface(), nullptr);
        }
        // The target comes back as a raw pointer that the caller must delete, while the texture is
        // held by its smart pointer.
        delete pkTarget;
    }
    // From the back buffer's pixel format.
    NiTexturePtr spTexture;
    NiDX9TextureRenderTarget *pkTarget = nullptr;
    const NiPixelLayout &rkBack = m_spRenderer->GetDefaultBackBufferFormat()->GetPixelFormat();
    ASSERT_EQ(GFD3D::CreateRenderTextureWithDepthFromPixelFormat(spTexture, pkTarget, 8, 8, rkBack), 1);
    EXPECT_EQ(Level0(D3DOf(spTexture)).Format, NiDX9PixelFormat::DetermineD3DFormat(rkBack));
    delete pkTarget;
}

TEST_F(HelperTest, AFormatTheDeviceCannotRenderToIsRefused)
{
    NiTexturePtr spTexture;
    NiDX9TextureRenderTarget *pkTarget = nullptr;
    // A compressed format cannot be a render target, so the format search fails before a texture
    // is created, and both outputs stay null.
    EXPECT_EQ(GFD3D::CreateRenderTexture(spTexture, pkTarget, 8, 8, D3DFMT_DXT1, D3DUSAGE_RENDERTARGET), 0);
    EXPECT_EQ(spTexture, nullptr);
    EXPECT_EQ(pkTarget, nullptr);
    EXPECT_TRUE(m_kLog.Has("bFindFormat = false, pas de format de texture valide trouv\xE9"));
    // A8R8G8B8 passes the format search, so the forced failure reaches the second error path, that
    // of the creation call itself.
    D3D9_fn_vFailNthCall("CreateTexture", 1);
    EXPECT_EQ(GFD3D::CreateRenderTexture(spTexture, pkTarget, 8, 4, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET), 0);
    // The text is in single-byte Latin-1, where E9 is an accented e. The literal is split because
    // the "a" that follows would otherwise be read as another hex digit. D3DFMT_A8R8G8B8 has the
    // value 21, and 8 by 4 shows width and height in the right order.
    EXPECT_TRUE(m_kLog.Has("Pb li\xE9 \xE0 la cr\xE9" "ation de texture avrec d3dformat 21 width 8 height 4"));
}

TEST_F(HelperTest, FloatTexturesFallBackToHalfFloatRGBA)
{
    struct Case
    {
        D3DFORMAT m_eAsked, m_eMade;
    };
    // Formats that can be rendered to are kept. A compressed format and a number that is no format
    // at all both end as A16B16G16R16F, so the caller has to read the format back rather than
    // assume the one it asked for.
    const Case akCases[] = {{D3DFMT_R32F, D3DFMT_R32F}, {D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16F}, {D3DFMT_DXT1, D3DFMT_A16B16G16R16F},
                            {D3DFORMAT(999), D3DFMT_A16B16G16R16F}};
    for (const Case &rk : akCases)
    {
        IDirect3DTexture9 *pkTexture = GFD3D::CreateFloatTexture(8, 4, rk.m_eAsked);
        ASSERT_NE(pkTexture, nullptr) << rk.m_eAsked;
        EXPECT_EQ(Level0(pkTexture).Format, rk.m_eMade);
        EXPECT_EQ(Level0(pkTexture).Usage, DWORD(D3DUSAGE_RENDERTARGET));
        // The float helpers return plain Direct3D pointers with a reference that belongs to the
        // caller.
        pkTexture->Release();
        IDirect3DCubeTexture9 *pkCube = GFD3D::CreateFloatCubeTexture(8, rk.m_eAsked);
        ASSERT_NE(pkCube, nullptr);
        EXPECT_EQ(Level0(pkCube).Format, rk.m_eMade);
        pkCube->Release();
    }
    std::vector<NiDX9TextureRenderTarget *> kFaces;
    NiTexturePtr spCube;
    ASSERT_EQ(GFD3D::CreateCubeRenderTargets(16, D3DFMT_A16B16G16R16F, kFaces, spCube), 1);
    ASSERT_EQ(kFaces.size(), 6u);
    for (ui32x ui = 0; ui < 6; ui++)
    {
        IDirect3DSurface9 *pkFace = nullptr;
        // GetCubeMapSurface adds a reference, released below. Comparing the surface pointers shows
        // that target number ui draws into face number ui and that no two faces are swapped.
        static_cast<IDirect3DCubeTexture9 *>(D3DOf(spCube))->GetCubeMapSurface(D3DCUBEMAP_FACES(ui), 0, &pkFace);
        EXPECT_EQ(kFaces[ui]->GetColorSurface(), pkFace) << "face " << ui;
        pkFace->Release();
        delete kFaces[ui];
    }
}

TEST_F(HelperTest, HardwareShadowMapsNeedDepthTextures)
{
    // The map pairs a colour texture with a depth texture that can be sampled. Its smart pointers
    // keep the textures, but the target has to be deleted by hand.
    GFHardwareShadowMap kMap;
    ASSERT_EQ(GFD3D::CreateHardwareShadowMap(kMap, 32, 16), 1);
    EXPECT_EQ(Level0(D3DOf(kMap.m_spColor)).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Level0(D3DOf(kMap.m_spDepth)).Format, D3DFMT_D24S8);
    EXPECT_EQ(Level0(D3DOf(kMap.m_spDepth)).Usage, DWORD(D3DUSAGE_DEPTHSTENCIL));
    ASSERT_NE(kMap.m_pkTarget, nullptr);
    EXPECT_NE(kMap.m_pkTarget->GetDepthStencilSurface(), nullptr);
    delete kMap.m_pkTarget;
    EXPECT_TRUE(GFMessageBoxes::Shown().empty());

    D3D9_SProfile kNoDepthTextures = D3D9_fn_roPreset("sm3");
    kNoDepthTextures.m_oName = "edited";
    // Only the depth-texture use is removed from each format rule. The other uses stay, so the
    // refusal below comes from the depth texture alone.
    for (D3D9_SFormatRule &rk : kNoDepthTextures.m_oFormats)
        rk.m_uiUses &= ~ui32x(D3D9_USE_DEPTH_TEXTURE);
    GFHardwareShadowMap kNone;
    ASSERT_NE(Make(kNoDepthTextures), nullptr);
    EXPECT_EQ(GFD3D::CreateHardwareShadowMap(kNone, 32, 16), 0);
    // The list was empty before this call, so the one message belongs to the refusal.
    ASSERT_EQ(GFMessageBoxes::Shown().size(), 1u);
    EXPECT_EQ(GFMessageBoxes::Shown()[0].first, "Device/driver does not support hardware shadow maps, using R32F.");
    EXPECT_EQ(GFMessageBoxes::Shown()[0].second, "Message");
    EXPECT_EQ(kNone.m_pkTarget, nullptr);
    EXPECT_EQ(kNone.m_spDepth, nullptr);
}

TEST_F(HelperTest, TheBackBufferIsCopiedIntoATexture)
{
    IDirect3DDevice9 *pkDevice = m_spRenderer->GetD3DDevice();
    // The rectangles exclude their bottom row, so red fills rows 0 to 15 and blue rows 16 to 31.
    // Two colours are needed to notice a copy that is upside down.
    const RECT kTop = {0, 0, 64, 16}, kBottom = {0, 16, 64, 32};
    ASSERT_EQ(pkDevice->Clear(1, &kTop, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(pkDevice->Clear(1, &kBottom, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    NiTexturePtr spTexture;
    NiDX9TextureRenderTarget *pkTarget = nullptr;
    ASSERT_EQ(GFD3D::CreateRenderTexture(spTexture, pkTarget, 64, 32, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET), 1);
    // The copy takes only the texture, so the target can go before it is made.
    delete pkTarget;
    ASSERT_EQ(GFD3D::CopyBackBufferD3D(spTexture), 1);
    IDirect3DSurface9 *pkSurface = nullptr;
    static_cast<IDirect3DTexture9 *>(D3DOf(spTexture))->GetSurfaceLevel(0, &pkSurface);
    D3D9_SImage kImage;
    ASSERT_TRUE(D3D9_fn_bReadSurface(pkSurface, kImage));
    pkSurface->Release();
    // Upright: red above, blue below.
    EXPECT_EQ(kImage.m_fn_uiAt(10, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(kImage.m_fn_uiAt(50, 29) & 0xFFFFFF, 0x0000FFu);
    // The texture is the one that was just copied into, so the 0 below comes from the forced
    // StretchRect failure. The last check passes no texture at all, which must also give 0.
    D3D9_fn_vFailNthCall("StretchRect", 1);
    EXPECT_EQ(GFD3D::CopyBackBufferD3D(spTexture), 0);
    EXPECT_TRUE(m_kLog.Has("Echec de StretchRect dans CopyBackBufferD3D, retourne false"));
    EXPECT_EQ(GFD3D::CopyBackBufferD3D(nullptr), 0);
}

TEST_F(HelperTest, VertexConstantsAreMappedByName)
{
    std::string oErrors;
    ID3DXConstantTable *pkTable = Compile(R"(
float4x4 World;
float4 Bone[3];
float4 BoneX;
float4 Missing;
float4 main(float4 p : POSITION) : POSITION { return mul(p, World) + Bone[1] + Bone[2] + BoneX + Missing; }
)",
                                          "vs_2_0", oErrors);
    ASSERT_NE(pkTable, nullptr) << oErrors;
    // "Bone" in the file is never asked for: the compiled "Bone" is looked up as "BoneMatrix3".
    NiPointer<NiD3DShaderConstantMap> spFile = FileMap<NiD3DSCM_Vertex>({{"World", 1}, {"BoneMatrix3", 2}, {"BoneX", 3}, {"Bone", 4}});
    NiPointer<NiD3DShaderConstantMap> spOut = new NiD3DSCM_Vertex;
    // The compiled table says which constants are needed and where they live, and the file's map
    // says what feeds them. The last argument is the name quoted in the error message.
    GFD3D::TransposeConstantTable(pkTable, spOut, spFile, "skin");
    NiD3DShaderConstantMapEntry *pkBones = spOut->GetEntry("BoneMatrix3"), *pkWorld = spOut->GetEntry("World");
    ASSERT_NE(pkBones, nullptr);
    ASSERT_NE(pkWorld, nullptr);
    // The extra data comes from the file's entry, while the register count comes from the compiled
    // shader: three for the array Bone[3], four for the 4x4 matrix World.
    EXPECT_EQ(pkBones->GetExtra(), 2u);
    EXPECT_EQ(pkBones->GetRegisterCount(), 3u);
    EXPECT_EQ(pkWorld->GetRegisterCount(), 4u);
    EXPECT_STREQ(pkWorld->GetVariableName(), "var_World");
    // Only the exact name "Bone" is translated. BoneX merely starts with it and is looked up as it
    // stands.
    ASSERT_NE(spOut->GetEntry("BoneX"), nullptr);
    EXPECT_EQ(spOut->GetEntry("Bone"), nullptr);
    EXPECT_EQ(spOut->GetEntry("Missing"), nullptr);
    // The file's entry was added with register -1, so a value of 0 or more shows that the
    // compiler's register was filled in.
    EXPECT_GE(spOut->GetEntry("BoneX")->GetShaderRegister(), 0);
    // The value is the output map's own: the file's map may go first.
    const void *pvFileValue = spFile->GetEntry("World")->GetDataSource();
    // Dropping the last pointer frees the file's map. Reading World's value afterwards still has
    // to give the 1 that FileMap stored in x, which fails if the entry pointed into the old map.
    spFile = nullptr;
    EXPECT_NE(pkWorld->GetDataSource(), pvFileValue);
    EXPECT_EQ(static_cast<const f32x *>(pkWorld->GetDataSource())[0], 1.0f);
    ASSERT_EQ(GFMessageBoxes::Shown().size(), 1u);
    EXPECT_EQ(GFMessageBoxes::Shown()[0].first, "la constante Missing demand\xE9" "e par un vertexshader non trouv\xE9" "e dans skin .NSF ");
    EXPECT_EQ(GFMessageBoxes::Shown()[0].second, "TransposeConstantTable Error");
}

TEST_F(HelperTest, PixelConstantsSkipSamplersAndLogWhatIsMissing)
{
    std::string oErrors;
    ID3DXConstantTable *pkTable = Compile(R"(
sampler2D Tex;
float4 Tint;
float4 Gone;
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(Tex, uv) * Tint + Gone; }
)",
                                          "ps_2_0", oErrors);
    ASSERT_NE(pkTable, nullptr) << oErrors;
    NiPointer<NiD3DShaderConstantMap> spFile = FileMap<NiD3DSCM_Pixel>({{"Tint", 7}});
    NiPointer<NiD3DShaderConstantMap> spOut = new NiD3DSCM_Pixel;
    GFD3D::TransposePixelConstantTable(pkTable, spOut, spFile, "glow");
    // Tex is a sampler and is left out without complaint; Gone is a real constant but has no entry
    // in the file, so it is left out too.
    EXPECT_EQ(Keys(spOut), std::vector<std::string>{"Tint"});
    // A missing pixel constant is logged once and opens no message box, unlike a missing vertex
    // constant.
    EXPECT_EQ(m_kLog.Count("la constante Gone demand\xE9" "e par un pixelshader non trouv\xE9" "e dans glow .NSF "), 1u);
    for (const std::string &ro : m_kLog.m_kLines)
        EXPECT_EQ(ro.find("constante Tex "), std::string::npos);
    EXPECT_TRUE(GFMessageBoxes::Shown().empty());
}

TEST_F(HelperTest, FrustumCornersAndEdges)
{
    NiPointer<NiCamera> spCamera = new NiCamera;
    // The sides are given at unit distance, left and right first, then top and bottom, with the
    // near plane at 1 and the far plane at 10. The camera is also moved, so corners left in camera
    // space would not match.
    spCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.25f, -0.25f, 1.0f, 10.0f));
    spCamera->SetTranslate(NiPoint3(3.0f, -2.0f, 1.0f));
    spCamera->Update(0.0f);
    // Eight corners plus the camera's own position in the last slot.
    NiPoint3 akCorners[9];
    GFD3D::ComputeFrustumCorners(akCorners, spCamera);
    const NiPoint3 kLoc = spCamera->GetWorldTranslate(), kDir = spCamera->GetWorldDirection(), kUp = spCamera->GetWorldUpVector(),
                   kRight = spCamera->GetWorldRightVector();
    const f32x afX[8] = {-0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f}, afY[8] = {-0.25f, -0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f, 0.25f};
    for (ui32x ui = 0; ui < 8; ui++)
    {
        // Corners 0 to 3 lie on the near plane and 4 to 7 on the far one, with the sides widening
        // in proportion to depth. Corner 6 has x 0.5 and y 0.25 at depth 10, so it is 10 along the
        // direction, 5 to the right and 2.5 up. The tolerance grows with depth as well.
        const f32x fDepth = ui < 4 ? 1.0f : 10.0f;
        const NiPoint3 kExpected = kLoc + kDir * fDepth + kRight * (afX[ui] * fDepth) + kUp * (afY[ui] * fDepth);
        EXPECT_NEAR(akCorners[ui].x, kExpected.x, 1e-3f * fDepth) << "corner " << ui;
        EXPECT_NEAR(akCorners[ui].y, kExpected.y, 1e-3f * fDepth) << "corner " << ui;
        EXPECT_NEAR(akCorners[ui].z, kExpected.z, 1e-3f * fDepth) << "corner " << ui;
    }
    EXPECT_EQ(akCorners[8], kLoc);

    struct Recorder
    {
        i32x Line(const NiPoint3 *_pkFrom, const NiPoint3 *_pkTo, const NiColorA *)
        {
            // The pointer difference turns each end of a line back into a corner number. This
            // holds only while DrawFrustum passes pointers into the caller's array instead of
            // copies.
            m_kEdges.emplace_back(i32x(_pkFrom - m_pkBase), i32x(_pkTo - m_pkBase));
            return 1;
        }
        const NiPoint3 *m_pkBase;
        std::vector<std::pair<i32x, i32x>> m_kEdges;
    } kRecorder{akCorners, {}};
    GFDrawLineSignal kSignal;
    Slot<i32x, const NiPoint3 *, const NiPoint3 *, const NiColorA *> kSlot;
    kSlot.Bind3(&kRecorder, &Recorder::Line, "DrawLine3D");
    kSignal.Connect(&kSlot, true);
    GFD3D::SetDebugLineSignal(&kSignal);
    GFD3D::DrawFrustum(akCorners, NiColorA(1, 0, 0, 1));
    // The signal is a local object, so the helper must let go of it before the test ends, or later
    // debug lines would go through a dead pointer.
    GFD3D::SetDebugLineSignal(nullptr);
    // The near rectangle comes first, then the far one, then the four sides from far to near.
    // Order and direction are both compared, and the camera position, number 8, takes no part.
    const std::vector<std::pair<i32x, i32x>> kExpected = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                          {6, 7}, {7, 4}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};
    EXPECT_EQ(kRecorder.m_kEdges, kExpected);
}

// Formatting text needs no device, so this test runs without the fixture. Longer text is cut
// short: 3000 characters come back as 1023.
TEST(HelperTextTest, FormattedTextIsCutAt1023Characters)
{
    EXPECT_EQ(GFD3D::FormatText("%s %d", "a", 5), "a 5");
    std::string oLong(3000, 'x');
    EXPECT_EQ(GFD3D::FormatText("%s", oLong.c_str()).size(), 1023u);
}

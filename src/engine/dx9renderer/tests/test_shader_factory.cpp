// The Direct3D shader factory: cache keys, libraries, applying shaders to geometry, the
// renderer's shader list, global shader constants (also as a texture stage's transform),
// version tokens and the text helpers; the shader system's controller base.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DController.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiD3DTextureStageGroup.h"
#include "engine/main/NiGeometry.h"
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A test double that counts the calls it gets and lets a test choose what SetupGeometry returns.
// RecreateRendererData only counts, so an initialised flag or renderer pointer seen after a
// restore was set by the factory or the base class and not by this one.
class RecordingShader : public NiD3DShaderInterface
{
public:
    using NiD3DShaderInterface::NiD3DShaderInterface;
    bool SetupGeometry(NiGeometry *) override
    {
        m_uiSetups++;
        return m_bSetupResult;
    }
    void DestroyRendererData() override
    {
        m_uiDestroyed++;
        // RestoreShaders leaves initialised shaders alone, so without this a purged shader would
        // be passed over and m_uiRecreated would stay at 0.
        SetInitialized(false);
    }
    void RecreateRendererData() override { m_uiRecreated++; }

    ui32x m_uiSetups = 0, m_uiDestroyed = 0, m_uiRecreated = 0;
    bool m_bSetupResult = true;
};

// Serves one shader name; counts the questions.
class CountingLibrary : public NiShaderLibrary
{
public:
    CountingLibrary(const char *_pcLibrary, const char *_pcShader) : NiShaderLibrary(_pcLibrary), m_kShader(_pcShader) {}
    // Makes a new shader for each matching request and keeps no lookup of its own, so when two
    // requests give the same pointer it came from the factory's cache. The implementation number
    // is passed on but not checked.
    NiShader *GetShader(NiRenderer *, const char *_pcName, ui32x _uiImplementation) override
    {
        // Counted before the name is compared, so a request for a name this library does not serve
        // counts as well.
        m_uiAsked++;
        if (m_kShader != _pcName)
            return nullptr;
        // The smart pointer in m_kMade takes a reference before the raw pointer is returned. That
        // keeps the shader alive as long as the library, even when neither a geometry nor the test
        // holds it.
        m_kMade.push_back(new RecordingShader(_pcName, _uiImplementation));
        return m_kMade.back();
    }
    std::string m_kShader;
    ui32x m_uiAsked = 0;
    std::vector<NiD3DShaderInterfacePtr> m_kMade;
};

// One triangle with positions and indices only. Both arrays come from new[] and are handed to the
// data object; nothing here deletes them. The shape is returned without an owner, so callers put
// it into a NiTriShapePtr at once.
NiTriShape *MakeGeometry()
{
    NiPoint3 *pkVerts = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
    return new NiTriShape(new NiTriShapeData(3, pkVerts, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}));
}

// Global because the error callback is a plain function with no user pointer. SetUp clears it, so
// a test sees only its own messages.
std::vector<std::string> s_kErrors;
// Joins code and text so that one string comparison checks both: code 1 with "SetupGeometry on Sky
// failed\n" becomes "1:SetupGeometry on Sky failed\n". The third argument is dropped.
void RecordError(const char *_pcMessage, ui32x _uiCode, bool)
{
    s_kErrors.push_back(std::to_string(_uiCode) + ":" + _pcMessage);
}

// Brings up the factory first, then the renderer, and then joins the two. Tests reach the factory
// through m_pkFactory, which is not owned here: Shutdown ends its life.
class ShaderFactoryTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip inside the base SetUp only leaves that function, so this one has to stop by
        // itself. GoogleTest then leaves out the test body but still calls TearDown.
        if (IsSkipped())
            return;
        m_pkFactory = NiD3DShaderFactory::Create();
        NiShaderFactory::RegisterErrorCallback(&RecordError);
        s_kErrors.clear();
        NiDX9Renderer::CreateParams k = Params();
        k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX; // not pure: transforms read back
        ASSERT_NE(Create(k), nullptr);
        // RetrieveShader gives null while the factory has no renderer, so this has to come before
        // any test body.
        m_pkFactory->SetRenderer(m_spRenderer);
    }
    // The base tear-down runs first, while the factory still exists; Shutdown comes last. Both
    // also run after a skipped SetUp, when this fixture has made no factory.
    void TearDown() override
    {
        RendererTest::TearDown();
        NiD3DShaderFactory::Shutdown();
    }
    NiD3DShaderFactory *m_pkFactory = nullptr;
};

} // namespace

TEST_F(ShaderFactoryTest, UnnamedShadersGetConsecutiveGeneratedNames)
{
    NiTriShapePtr spGeometry = MakeGeometry();
    NiD3DShaderInterfacePtr spFirst = new RecordingShader;
    NiD3DShaderInterfacePtr spSecond = new RecordingShader;
    ASSERT_TRUE(m_pkFactory->ApplyShaderObject(spGeometry, spFirst));
    ASSERT_TRUE(m_pkFactory->ApplyShaderObject(spGeometry, spSecond));
    ASSERT_NE(spFirst->GetName(), nullptr);
    ASSERT_NE(spSecond->GetName(), nullptr);
    ui32x uiFirst = 0, uiSecond = 0;
    // The number is read back and compared only with its successor, so the test does not depend on
    // where the counting starts.
    ASSERT_EQ(std::sscanf(spFirst->GetName(), "NiD3DShader%u", &uiFirst), 1);
    ASSERT_EQ(std::sscanf(spSecond->GetName(), "NiD3DShader%u", &uiSecond), 1);
    EXPECT_EQ(uiSecond, uiFirst + 1);
    // Applying the second shader replaces the first on the geometry. The first can still be found
    // by name because spFirst holds it.
    EXPECT_EQ(spGeometry->GetShader(), spSecond);
    EXPECT_EQ(m_pkFactory->FindShader(spFirst->GetName(), 0), spFirst);
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 2u);
    EXPECT_TRUE(spSecond->IsInitialized());
    EXPECT_EQ(spSecond->GetD3DDevice(), m_spRenderer->GetD3DDevice());

    // Another shader object under a name the factory holds is refused.
    NiD3DShaderInterfacePtr spClash = new RecordingShader(spFirst->GetName(), 0);
    // The refusal must leave the geometry as it was, with spSecond still attached.
    EXPECT_FALSE(m_pkFactory->ApplyShaderObject(spGeometry, spClash));
    EXPECT_EQ(spGeometry->GetShader(), spSecond);
    // Dropping the geometry and spFirst takes the count from 2 to 1, so neither the factory nor
    // the renderer's list keeps a shader alive. spClash still exists here, but it was refused and
    // is not in the list.
    spGeometry = nullptr;
    spFirst = nullptr;
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 1u);
}

TEST_F(ShaderFactoryTest, LibrariesAreAskedOnceAndTheirShaderIsCached)
{
    NiPointer<CountingLibrary> spLibrary = new CountingLibrary("Lib", "Water");
    m_pkFactory->InsertLibrary(spLibrary);
    NiShader *pkFirst = m_pkFactory->RetrieveShader("Water", 2, true);
    ASSERT_NE(pkFirst, nullptr);
    EXPECT_EQ(m_pkFactory->RetrieveShader("Water", 2, true), pkFirst);
    // Two retrievals but one question: the second was answered from the cache without reaching the
    // library.
    EXPECT_EQ(spLibrary->m_uiAsked, 1u);
    EXPECT_TRUE(pkFirst->IsInitialized());
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 1u);

    // A name no library knows: reported only when asked to.
    EXPECT_EQ(m_pkFactory->RetrieveShader("Fire", 0, false), nullptr);
    // The failed lookup above passed false as its last argument, so it must leave no message. The
    // same lookup with true then adds exactly one.
    EXPECT_TRUE(s_kErrors.empty());
    EXPECT_EQ(m_pkFactory->RetrieveShader("Fire", 0, true), nullptr);
    ASSERT_EQ(s_kErrors.size(), 1u);
    EXPECT_EQ(s_kErrors[0], "1:Failed to find shader Fire, Implementation 0\n");
    EXPECT_EQ(m_pkFactory->RetrieveShader("", 0, true), nullptr);
    EXPECT_EQ(s_kErrors.back(), "1:Attempting to RetrieveShader w/out a valid name!\n");

    // Without a renderer nothing is retrieved, not even from the cache.
    m_pkFactory->SetRenderer(nullptr);
    EXPECT_EQ(m_pkFactory->RetrieveShader("Water", 2, true), nullptr);
    m_pkFactory->SetRenderer(m_spRenderer);
    // The library has the renderer although the test never gave it one directly; it can only have
    // come by way of the factory.
    EXPECT_EQ(spLibrary->GetRenderer(), m_spRenderer);
}

TEST_F(ShaderFactoryTest, ApplyingTheDefaultImplementationCachesItUnderMinusOne)
{
    NiPointer<CountingLibrary> spLibrary = new CountingLibrary("Lib", "Sky");
    m_pkFactory->InsertLibrary(spLibrary);
    NiTriShapePtr spGeometry = MakeGeometry();
    // As an unsigned 32-bit value -1 is 0xFFFFFFFF. It asks for the default implementation, which
    // the shader later confirms through IsDefaultImplementation.
    ASSERT_TRUE(m_pkFactory->ApplyShader(spGeometry, "Sky", ui32x(-1)));
    NiShader *pkShader = m_pkFactory->FindShader("Sky", ui32x(-1));
    ASSERT_NE(pkShader, nullptr);
    // The key is the name followed by the number in signed form, so the result is "Sky-1" and not
    // "Sky4294967295".
    EXPECT_EQ(NiD3DShaderFactory::MakeKey("Sky", ui32x(-1)), "Sky-1");
    EXPECT_TRUE(static_cast<NiD3DShaderInterface *>(pkShader)->IsDefaultImplementation());
    EXPECT_EQ(spGeometry->GetShader(), pkShader);
    EXPECT_EQ(static_cast<RecordingShader *>(pkShader)->m_uiSetups, 1u);

    // A failing geometry set-up is reported and the shader attached all the same.
    NiTriShapePtr spOther = MakeGeometry();
    // This is the cached shader object itself, so the next ApplyShader with the same name and
    // number meets the failing set-up.
    static_cast<RecordingShader *>(pkShader)->m_bSetupResult = false;
    EXPECT_TRUE(m_pkFactory->ApplyShader(spOther, "Sky", ui32x(-1)));
    EXPECT_EQ(spOther->GetShader(), pkShader);
    ASSERT_FALSE(s_kErrors.empty());
    EXPECT_EQ(s_kErrors.back(), "1:SetupGeometry on Sky failed\n");

    EXPECT_FALSE(m_pkFactory->ApplyShader(spOther, "Nothing", 0));
    // A shader that cannot be found while applying is reported with code 256, whereas the messages
    // from RetrieveShader carry code 1.
    EXPECT_EQ(s_kErrors.back(), "256:Cannot find shader Nothing, Implementation 0\n");
    EXPECT_TRUE(m_pkFactory->RemoveShader(spOther));
    EXPECT_EQ(spOther->GetShader(), nullptr);
    EXPECT_FALSE(m_pkFactory->RemoveShader(nullptr));
}

TEST_F(ShaderFactoryTest, LibrariesAreKeptByNameAndLeaveOnlyWhenNobodyHoldsThem)
{
    NiPointer<CountingLibrary> spA = new CountingLibrary("A", "x");
    m_pkFactory->InsertLibrary(spA);
    // No pointer is kept here, so the factory holds the only reference. That is why
    // RemoveLibrary("B") makes this library disappear, while "A" stays as long as spA holds it.
    m_pkFactory->InsertLibrary(new CountingLibrary("B", "y"));
    EXPECT_EQ(m_pkFactory->FindLibrary("A"), spA);
    std::vector<std::string> kNames;
    // GetNextLibrary takes no argument, so the position is kept outside this loop. A second walk
    // started inside the loop could disturb this one.
    for (NiShaderLibrary *pk = m_pkFactory->GetFirstLibrary(); pk; pk = m_pkFactory->GetNextLibrary())
        kNames.push_back(pk->GetName());
    EXPECT_EQ(kNames, (std::vector<std::string>{"A", "B"}));
    m_pkFactory->RemoveLibrary("A"); // the test still holds it
    EXPECT_EQ(m_pkFactory->FindLibrary("A"), spA);
    m_pkFactory->RemoveLibrary("B");
    EXPECT_EQ(m_pkFactory->FindLibrary("B"), nullptr);
    spA = nullptr;
    // The same call as before, but now with no outside holder, so the library goes and the list is
    // empty.
    m_pkFactory->RemoveLibrary("A");
    EXPECT_EQ(m_pkFactory->GetFirstLibrary(), nullptr);
}

TEST_F(ShaderFactoryTest, PurgingAndRestoringGoesThroughTheRenderersList)
{
    // Held by its concrete type so that the counters can be read without a cast.
    NiPointer<RecordingShader> spShader = new RecordingShader("Rock", 0);
    NiTriShapePtr spGeometry = MakeGeometry();
    ASSERT_TRUE(m_pkFactory->ApplyShaderObject(spGeometry, spShader));
    // A purge drops the device data, clears the shader's renderer and empties the renderer's list,
    // but the shader object itself stays because the test and the geometry hold it.
    m_pkFactory->PurgeAllShaders();
    EXPECT_EQ(spShader->m_uiDestroyed, 1u);
    EXPECT_EQ(spShader->GetD3DRenderer(), nullptr);
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 0u);
    // The list is empty at this point, yet the shader must come back into it, initialised and with
    // its renderer set again.
    m_pkFactory->RestoreShaders();
    EXPECT_EQ(spShader->m_uiRecreated, 1u);
    EXPECT_TRUE(spShader->IsInitialized());
    EXPECT_EQ(spShader->GetD3DRenderer(), m_spRenderer);
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 1u);
    m_pkFactory->RestoreShaders(); // initialised shaders are left alone
    EXPECT_EQ(spShader->m_uiRecreated, 1u);
    // A destroyed shader leaves cache and list.
    spGeometry = nullptr;
    spShader = nullptr;
    EXPECT_EQ(m_pkFactory->FindShader("Rock", 0), nullptr);
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 0u);
}

TEST_F(ShaderFactoryTest, GlobalConstantsRegisterGainReferencesAndGoWithTheirLastRelease)
{
    const f32x afValue[4] = {1, 2, 3, 4};
    // Four floats make the 16 bytes given as the size. This first registration counts as one
    // reference.
    ASSERT_TRUE(NiD3DShaderFactory::RegisterGlobalShaderConstant("Sun", 7, 16, afValue));
    NiD3DGlobalConstant *pkSun = NiD3DShaderFactory::GetGlobalShaderConstant("Sun");
    ASSERT_NE(pkSun, nullptr);
    EXPECT_EQ(pkSun->GetDataType(), 7u);
    EXPECT_EQ(std::memcmp(pkSun->GetData(), afValue, 16), 0);
    // Same name, type and size: this adds a reference to the existing record instead of making a
    // second one. Null data is accepted here.
    EXPECT_TRUE(NiD3DShaderFactory::RegisterGlobalShaderConstant("Sun", 7, 16, nullptr));
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstantReferences("Sun"), 2u);
    EXPECT_FALSE(NiD3DShaderFactory::RegisterGlobalShaderConstant("Sun", 4, 4, nullptr)); // another type
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstantReferences("Sun"), 2u);
    // The second registration kept the first value.
    EXPECT_EQ(std::memcmp(pkSun->GetData(), afValue, 16), 0);

    // Setting a larger value grows the buffer; the record stays the same.
    const f32x afLarger[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    // Eight floats are 32 bytes, twice the registered size. pkSun must remain valid, because
    // holders of the record keep its pointer while the data behind it may move.
    pkSun->SetValue(32, afLarger);
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("Sun"), pkSun);
    EXPECT_EQ(pkSun->GetDataSize(), 32u);
    EXPECT_EQ(std::memcmp(pkSun->GetData(), afLarger, 32), 0);

    // Two registrations need two releases: the count goes from 2 to 1 and the record stays, then
    // to 0 and it is gone. A third release finds nothing and returns false.
    EXPECT_TRUE(NiD3DShaderFactory::ReleaseGlobalShaderConstant("Sun"));
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("Sun"), pkSun);
    EXPECT_TRUE(NiD3DShaderFactory::ReleaseGlobalShaderConstant("Sun"));
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("Sun"), nullptr);
    EXPECT_FALSE(NiD3DShaderFactory::ReleaseGlobalShaderConstant("Sun"));
    // A name registered again is a new record with the new type.
    ASSERT_TRUE(NiD3DShaderFactory::RegisterGlobalShaderConstant("Sun", 4, 4, afValue));
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("Sun")->GetDataType(), 4u);
    NiD3DShaderFactory::ReleaseGlobalShaderConstant("Sun");
}

// Uses plain TEST because the fixture would create a factory. The leading ASSERT makes sure none
// is left from another test, since the refusals below would otherwise prove nothing.
TEST(ShaderFactory, WithoutFactoryGlobalsAreRefused)
{
    ASSERT_EQ(NiD3DShaderFactory::GetD3DInstance(), nullptr);
    EXPECT_FALSE(NiD3DShaderFactory::RegisterGlobalShaderConstant("x", 4, 4, nullptr));
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("x"), nullptr);
}

TEST_F(ShaderFactoryTest, AGlobalConstantTransformFollowsTheConstantsValue)
{
    // The pools outlive the inner block, so the texture pointer declared in it is released before
    // they are destroyed.
    NiD3DTextureStageGroup::CreatePool();
    {
        D3DMATRIX kValue = {};
        kValue.m[0][0] = kValue.m[1][1] = kValue.m[2][2] = kValue.m[3][3] = 1;
        // Row 3, column 0 is the x translation in Direct3D's row-vector matrices, so this is an
        // identity matrix shifted by 0.5.
        kValue.m[3][0] = 0.5f;
        ASSERT_TRUE(NiD3DShaderFactory::RegisterGlobalShaderConstant("Scroll", 9, sizeof(kValue), &kValue));
        NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
        std::memset(pkData->GetPixels(0), 0x40, pkData->GetSizeInBytes(0));
        NiSourceTexturePtr spTexture = NiSourceTexture::Create(pkData);
        // A raw pointer: the reference held here is given back by the DecRefCount call at the end
        // of the block.
        NiD3DTextureStage *pkStage = NiD3DTextureStage::CreateNewStage();
        pkStage->SetTexture(spTexture);
        pkStage->SetTextureTransformFlags(NiD3DTextureStage::TRANSFORM_GLOBAL, "Scroll");
        // One reference from the registration and one that the stage took when it was given the
        // name.
        EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstantReferences("Scroll"), 2u);

        struct Case
        {
            // Mode 0 expects the constant's matrix on the device unchanged. The other mode, 3,
            // expects it combined with the inverse view matrix.
            f32x m_fScroll;
            ui32x m_uiMode;
        } akCases[] = {{0.5f, 0}, {0.75f, 0}, {-0.25f, 3}};
        for (const Case &rk : akCases)
        {
            SCOPED_TRACE(rk.m_fScroll);
            kValue.m[3][0] = rk.m_fScroll;
            // Writes a new value into the same record. The stage is not given the matrix, so
            // ConfigureStage has to read the current value through the name it was set up with.
            NiD3DShaderFactory::GetGlobalShaderConstant("Scroll")->SetValue(sizeof(kValue), &kValue);
            // Set again in each round because the mode changes. These repeated calls must not pile
            // up references, or the record would outlive the two releases at the end.
            pkStage->SetTextureTransformFlags(NiD3DTextureStage::TRANSFORM_GLOBAL | rk.m_uiMode, "Scroll");
            ASSERT_TRUE(pkStage->ConfigureStage(nullptr));
            D3DMATRIX kExpected = kValue;
            if (rk.m_uiMode)
            {
                ASSERT_TRUE(NiD3DTextureStage::ComputeGenerationMatrix(rk.m_uiMode, m_spRenderer->GetInverseViewMatrix(), kValue, kExpected));
            }
            D3DMATRIX kDevice;
            ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetTransform(D3DTS_TEXTURE0, &kDevice), D3D_OK);
            // An exact byte comparison works because nothing is recomputed in another way: the
            // expected matrix is either the constant itself or the result of
            // ComputeGenerationMatrix.
            EXPECT_EQ(std::memcmp(&kDevice, &kExpected, sizeof(D3DMATRIX)), 0);
        }
        // The registrant lets go; the stage's reference keeps the record until it goes too.
        NiD3DShaderFactory::ReleaseGlobalShaderConstant("Scroll");
        EXPECT_NE(NiD3DShaderFactory::GetGlobalShaderConstant("Scroll"), nullptr);
        pkStage->DecRefCount();
        EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("Scroll"), nullptr);
    }
    NiD3DTextureStage::DestroyPool();
    NiD3DTextureStageGroup::DestroyPool();
}

TEST(ShaderFactory, VersionTokensAndPlatform)
{
    // No renderer is needed here: the version and platform functions work on the factory alone.
    NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::Create();
    EXPECT_EQ(NiShaderFactory::GetInstance(), pkFactory);
    // A second Create returns the existing factory and does not add a count; the single Shutdown
    // below is enough to end it.
    EXPECT_EQ(NiD3DShaderFactory::Create(), pkFactory);
    struct Case
    {
        // In a Direct3D version token the high word is 0xFFFF for pixel and 0xFFFE for vertex
        // shaders, followed by one byte for major and one for minor. Version 2.0 is therefore
        // 0xFFFF0200 and 0xFFFE0200.
        ui32x m_uiMajor, m_uiMinor, m_uiPixel, m_uiVertex;
    } akCases[] = {{1, 1, 0xFFFF0101u, 0xFFFE0101u}, {2, 0, 0xFFFF0200u, 0xFFFE0200u}, {3, 0, 0xFFFF0300u, 0xFFFE0300u}};
    for (const Case &rk : akCases)
    {
        EXPECT_EQ(pkFactory->CreatePixelShaderVersion(rk.m_uiMajor, rk.m_uiMinor), rk.m_uiPixel);
        EXPECT_EQ(pkFactory->CreateVertexShaderVersion(rk.m_uiMajor, rk.m_uiMinor), rk.m_uiVertex);
        EXPECT_EQ(pkFactory->GetMajorPixelShaderVersion(rk.m_uiPixel), rk.m_uiMajor);
        EXPECT_EQ(pkFactory->GetMinorPixelShaderVersion(rk.m_uiPixel), rk.m_uiMinor);
        EXPECT_EQ(pkFactory->GetMajorVertexShaderVersion(rk.m_uiVertex), rk.m_uiMajor);
        EXPECT_EQ(pkFactory->GetMinorVertexShaderVersion(rk.m_uiVertex), rk.m_uiMinor);
    }
    EXPECT_STREQ(pkFactory->GetPlatformName(), "DX9");
    NiD3DShaderFactory::Shutdown();
    EXPECT_EQ(NiShaderFactory::GetInstance(), nullptr);
    EXPECT_EQ(NiD3DShaderFactory::GetD3DInstance(), nullptr);
}

TEST(ShaderFactory, TextHelpers)
{
    struct Case
    {
        // The drive keeps its colon, the directory its separators and the extension its dot, so
        // the four parts joined give the path again. Only a dot after the last separator starts an
        // extension: "a.b/c" has the file "c" and no extension.
        const char *m_pcPath, *m_pcDrive, *m_pcDirectory, *m_pcFile, *m_pcExtension;
    } akCases[] = {
        {"C:\\Shaders\\Water.hlsl", "C:", "\\Shaders\\", "Water", ".hlsl"},
        {"data/fx/sky.vsh", "", "data/fx/", "sky", ".vsh"},
        {"plain", "", "", "plain", ""},
        {"a.b/c", "", "a.b/", "c", ""},
        {"", "", "", "", ""},
    };
    for (const Case &rk : akCases)
    {
        std::string kDrive, kDirectory, kFile, kExtension;
        NiD3DShaderFactory::SplitPath(rk.m_pcPath, kDrive, kDirectory, kFile, kExtension);
        EXPECT_EQ(kDrive, rk.m_pcDrive) << rk.m_pcPath;
        EXPECT_EQ(kDirectory, rk.m_pcDirectory) << rk.m_pcPath;
        EXPECT_EQ(kFile, rk.m_pcFile) << rk.m_pcPath;
        EXPECT_EQ(kExtension, rk.m_pcExtension) << rk.m_pcPath;
    }
    // Six characters hold "Water" and its terminator exactly. "Waters" needs seven, so GetFileName
    // refuses it.
    char acName[6];
    EXPECT_TRUE(NiD3DShaderFactory::GetFileName("dir/Water.hlsl", acName, 6));
    EXPECT_STREQ(acName, "Water");
    EXPECT_FALSE(NiD3DShaderFactory::GetFileName("dir/Waters.hlsl", acName, 6));
    NiD3DShaderFactory::GetFileNameTruncated("dir/Waters.hlsl", acName, 6, 3);
    EXPECT_STREQ(acName, "Wat");
    // The limit of 100 exceeds the buffer, so the buffer decides: five characters and the
    // terminator, which gives "Water".
    NiD3DShaderFactory::GetFileNameTruncated("dir/Waters.hlsl", acName, 6, 100);
    EXPECT_STREQ(acName, "Water");

    char *pcOwned = nullptr;
    NiD3DShaderFactory::SetOwnedString(pcOwned, "longer text");
    // Remembers the address of the first allocation. "longer text" takes 12 bytes and "short" only
    // 6, so the second text fits in the same buffer.
    const char *pcBuffer = pcOwned;
    NiD3DShaderFactory::SetOwnedString(pcOwned, "short");
    EXPECT_EQ(pcOwned, pcBuffer); // reused
    EXPECT_STREQ(pcOwned, "short");
    NiD3DShaderFactory::SetOwnedString(pcOwned, "");
    EXPECT_EQ(pcOwned, nullptr);
}

namespace
{
// The overrides do nothing of interest; the test reads only the times and type information that
// the base class supplies.
class TestD3DController : public NiD3DController
{
public:
    void Update(f32x) override {}
    bool AcceptsTarget(NiObjectNET *) override { return true; }
};
} // namespace

TEST(D3DController, CoversEveryTime)
{
    NiPointer<TestD3DController> sp = new TestD3DController;
    EXPECT_EQ(sp->GetBeginKeyTime(), -FLT_MAX);
    EXPECT_EQ(sp->GetEndKeyTime(), FLT_MAX);
    // TestD3DController declares no type record of its own, so the object reports the one of
    // NiD3DController. The records are compared by address, as each class has a single static one.
    EXPECT_EQ(sp->GetRTTI(), &NiD3DController::ms_RTTI);
    EXPECT_EQ(NiD3DController::ms_RTTI.GetBaseRTTI(), &NiTimeController::ms_RTTI);
}

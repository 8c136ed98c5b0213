// The shader placeholder and the factory's engine entries, with and without a renderer's factory.
#include "TestGeometry.h"
#include <string>

namespace
{
// A factory that records what the engine asked of it.
class TestShaderFactory : public NiShaderFactory
{
public:
    // Each request is logged as "name/implementation", so "Chrome" with 3 becomes "Chrome/3", and
    // the geometry gets a fresh NiShader of that name. The tests read the log to learn what the
    // engine asked for.
    bool ApplyShader(NiGeometry *_pkGeometry, const char *_pcName, ui32x _uiImplementation) override
    {
        // A std::string must not be built from a null pointer, so a null name is logged as empty
        // text.
        m_kApplied.push_back(std::string(_pcName ? _pcName : "") + "/" + std::to_string(_uiImplementation));
        _pkGeometry->SetShader(new NiShader(_pcName, _uiImplementation));
        return true;
    }
    bool RemoveShader(NiGeometry *) override
    {
        m_uiRemoved++;
        return true;
    }
    // These two counters let a test see that a factory being destroyed empties the one that is the
    // singleton at that moment.
    void RemoveAllShaders() override { m_uiShadersEmptied++; }
    void RemoveAllLibraries() override { m_uiLibrariesEmptied++; }
    std::vector<std::string> m_kApplied;
    ui32x m_uiRemoved = 0;
    ui32x m_uiShadersEmptied = 0;
    ui32x m_uiLibrariesEmptied = 0;
};

// The error callback is a plain function without a user argument, so its messages gather in this
// shared list. A test that reads the list clears it first.
std::vector<std::string> s_kErrors;
void fn_vError(const char *_pcMessage, ui32x _uiCode, bool _bRecoverable)
{
    // Code 1 with the message "x" is stored as "1 x", or as "1r x" when the error is recoverable.
    s_kErrors.push_back(std::to_string(_uiCode) + (_bRecoverable ? "r " : " ") + _pcMessage);
}

bool fn_bCreateLibrary(const char *, NiRenderer *, i32x, const char *const *, bool, NiShaderLibrary *&_rpkLibrary)
{
    // The callback reports success but hands back no library, so the test below shows that a true
    // answer with a null library still counts as loaded.
    _rpkLibrary = nullptr;
    return true;
}
} // namespace

TEST_F(SceneTest, ShaderEntriesWithoutAFactoryAnswerNeutrally)
{
    // The checks below mean something only while no factory exists, so a factory left alive by
    // another test stops this one here.
    ASSERT_EQ(NiShaderFactory::GetInstance(), nullptr);
    NiTriShapePtr spShape = new NiTriShape(MakeQuadData());
    NiShaderPtr spShader = new NiShader("Metal", 1);
    EXPECT_FALSE(NiShaderFactory::StaticApplyShader(spShape, "Metal", 1));
    EXPECT_FALSE(NiShaderFactory::StaticApplyShaderObject(spShape, spShader));
    EXPECT_EQ(spShape->GetShader(), nullptr);
    EXPECT_FALSE(NiShaderFactory::RegisterClassCreationCallback(&fn_bCreateLibrary));
    EXPECT_FALSE(NiShaderFactory::LoadAndRegisterShaderLibrary("Lib", 0, nullptr, false));
    EXPECT_EQ(NiShaderFactory::ReportError(1, false, "%s", "nobody"), 0u);
    // These two return nothing; the check is that they can be called with no factory present.
    NiShaderFactory::StaticRemoveShader(spShape);
    NiShaderFactory::StaticRemoveAllShaders();

    // An empty name is stored as null, replacing "Metal".
    spShader->SetName("");
    EXPECT_EQ(spShader->GetName(), nullptr);
    EXPECT_TRUE(spShader->IsPlaceholder());
    EXPECT_TRUE(spShader->IsInitialized());
}

TEST_F(SceneTest, FactoryEntriesReachTheRenderersFactory)
{
    // Constructing the factory is enough to make it the singleton; there is no separate
    // registration step.
    NiPointer<TestShaderFactory> spFactory = new TestShaderFactory;
    ASSERT_EQ(NiShaderFactory::GetInstance(), spFactory);
    s_kErrors.clear();
    NiShaderFactory::RegisterErrorCallback(&fn_vError);
    // A library before any creation callback: the message goes through the error callback.
    EXPECT_FALSE(NiShaderFactory::LoadAndRegisterShaderLibrary("Lib", 0, nullptr, false));
    ASSERT_EQ(s_kErrors.size(), 1u);
    EXPECT_EQ(s_kErrors[0], "1 LoadAndRegisterShaderLibrary: No valid ClassCreate call\n");
    EXPECT_TRUE(NiShaderFactory::RegisterClassCreationCallback(&fn_bCreateLibrary));
    EXPECT_TRUE(NiShaderFactory::LoadAndRegisterShaderLibrary("Lib", 0, nullptr, false));

    // A loaded geometry's placeholder is applied by name after linking.
    NiTriShapePtr spShape = new NiTriShape(MakeQuadData());
    // The shader is set directly and not through the factory, so the log stays empty until the
    // load and "Chrome/3" ends up as its single entry.
    spShape->SetShader(new NiShader("Chrome", 3));
    std::string kBytes = SaveBytes({spShape});
    {
        // The inner block ends the life of this pointer before the removal count is read below.
        NiTriShapePtr spLoaded = LoadRoot<NiTriShape>(kBytes);
        ASSERT_TRUE(spLoaded);
        EXPECT_EQ(spFactory->m_kApplied, (std::vector<std::string>{"Chrome/3"}));
        ASSERT_TRUE(spLoaded->GetShader());
        EXPECT_STREQ(spLoaded->GetShader()->GetName(), "Chrome");
    }
    // The geometry's destructor lets the factory release its shader data.
    EXPECT_GE(spFactory->m_uiRemoved, 1u);
    // Dropping the factory clears the singleton. spShape still holds its shader and is destroyed
    // after this, with no factory in place.
    spFactory = nullptr;
    EXPECT_EQ(NiShaderFactory::GetInstance(), nullptr);
}

TEST_F(SceneTest, DestroyingAFactoryEmptiesTheSingleton)
{
    // The first factory is replaced as the singleton by the second; going, it empties the
    // second's shaders and libraries but leaves it the singleton.
    NiPointer<TestShaderFactory> spFirst = new TestShaderFactory;
    NiPointer<TestShaderFactory> spSecond = new TestShaderFactory;
    ASSERT_EQ(NiShaderFactory::GetInstance(), spSecond);
    // The first factory goes while the second is the singleton, so the calls land on the second
    // and raise each of its counters from 0 to 1.
    spFirst = nullptr;
    EXPECT_EQ(NiShaderFactory::GetInstance(), spSecond);
    EXPECT_EQ(spSecond->m_uiShadersEmptied, 1u);
    EXPECT_EQ(spSecond->m_uiLibrariesEmptied, 1u);
    // This time the factory that goes is the singleton itself, so none is left.
    spSecond = nullptr;
    EXPECT_EQ(NiShaderFactory::GetInstance(), nullptr);
}

TEST(ShaderFactory, AttributeTypeIsTheLowByteOfTheFlags)
{
    // Type 13 (0x0D) is the highest one let through. A low byte above it, such as 0x0E or 0xFF,
    // gives 0, and the upper bytes have no influence: 0x12340004 gives 4.
    struct Case
    {
        ui32x m_uiFlags;
        ui32x m_uiType;
    };
    for (const Case &rkCase : {Case{0x00, 0}, Case{0x01, 1}, Case{0x0A, 10}, Case{0x0D, 13}, Case{0x12340004, 4},
                               Case{0x0E, 0}, Case{0xFF, 0}, Case{0xFFFFFF0B, 11}})
        EXPECT_EQ(NiShaderFactory::GetAttributeType(rkCase.m_uiFlags), rkCase.m_uiType) << rkCase.m_uiFlags;
}

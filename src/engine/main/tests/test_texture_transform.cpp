// Texture transforms: both composition rules, an unknown method, inequality without the
// matrix, and the stream form inside an owner's block.
#include "TestNif.h"
#include "engine/main/NiTextureTransform.h"
#include <array>
#include <cmath>

namespace
{
// A block that carries one transform, as the texturing property's maps do.
class TestTransformOwner : public NiObject
{
    NiDeclareRTTI;

public:
    // Reads in the order SaveBinary writes: the base fields, then the transform.
    void LoadBinary(NiStream &_rkStream) override
    {
        NiObject::LoadBinary(_rkStream);
        m_kTransform.LoadBinary(_rkStream);
    }
    void SaveBinary(NiStream &_rkStream) override
    {
        NiObject::SaveBinary(_rkStream);
        m_kTransform.SaveBinary(_rkStream);
    }
    static NiObject *CreateObject() { return new TestTransformOwner; }
    NiTextureTransform m_kTransform;
};

NiImplementRTTI(TestTransformOwner, NiObject);

// The nine values go row by row, with the translation in elements 2 and 5. The tolerance is needed
// because the cosine of the float 1.5707964 is not exactly 0.
void fn_ExpectMatrix(const f32x *_pfMatrix, const std::array<f32x, 9> &_rkExpected)
{
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(_pfMatrix[i], _rkExpected[size_t(i)], 1e-6f) << "element " << i;
}
} // namespace

// Take the quarter turn with scale (2, 3) and centre 0.5. Method 0 scales, then turns about the
// centre: (u, v) goes to (2u, 3v) and on to (1 - 3v, 2u). Method 1 moves the centre to 0, turns
// the other way, scales and moves back: (2v - 0.5, 2 - 3u). Method 1 also negates the u
// translation.
TEST(TextureTransform, BothMethodsOverTableOfParts)
{
    struct Case
    {
        const char *m_pcWhat;
        NiTextureTransform::TransformMethod m_eMethod;
        NiPoint2 m_kTranslate;
        f32x m_fRotate;
        NiPoint2 m_kScale, m_kCenter;
        std::array<f32x, 9> m_kExpected;
    } akCases[] = {
        {"method 0 translation, centre 0", NiTextureTransform::METHOD_ROTATE_ABOUT_CENTRE, {0.5f, 0.25f}, 0.0f,
         {1, 1}, {0, 0}, {1, 0, 0.5f, 0, 1, 0.25f, 0, 0, 1}},
        {"method 0 translation, centre elsewhere", NiTextureTransform::METHOD_ROTATE_ABOUT_CENTRE, {0.5f, 0.25f},
         0.0f, {1, 1}, {0.3f, 0.9f}, {1, 0, 0.5f, 0, 1, 0.25f, 0, 0, 1}},
        {"method 1 translation", NiTextureTransform::METHOD_SCALE_ABOUT_CENTRE, {0.5f, 0.25f}, 0.0f, {1, 1}, {0, 0},
         {1, 0, -0.5f, 0, 1, 0.25f, 0, 0, 1}},
        {"method 0 quarter turn and scale", NiTextureTransform::METHOD_ROTATE_ABOUT_CENTRE, {0, 0}, 1.5707964f,
         {2, 3}, {0.5f, 0.5f}, {0, -3, 1.0f, 2, 0, 0.0f, 0, 0, 1}},
        {"method 1 quarter turn and scale", NiTextureTransform::METHOD_SCALE_ABOUT_CENTRE, {0, 0}, 1.5707964f,
         {2, 3}, {0.5f, 0.5f}, {0, 2, -0.5f, -3, 0, 2.0f, 0, 0, 1}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiTextureTransform kTransform(rk.m_kTranslate, rk.m_fRotate, rk.m_kScale, rk.m_kCenter, rk.m_eMethod);
        // The constructor builds the matrix at once, whereas the setters below just mark it as out
        // of date.
        EXPECT_FALSE(kTransform.IsMatrixChanged());
        fn_ExpectMatrix(kTransform.GetMatrix(), rk.m_kExpected);
    }
}

TEST(TextureTransform, UnknownMethodKeepsTheMatrixAndEqualityIgnoresIt)
{
    NiTextureTransform kTransform(NiPoint2(0.5f, 0.25f), 0.0f, NiPoint2(1, 1), NiPoint2(0, 0));
    kTransform.SetTransformMethod(NiTextureTransform::TransformMethod(7));
    kTransform.SetTranslate(NiPoint2(2.0f, 2.0f));
    EXPECT_TRUE(kTransform.IsMatrixChanged());
    // Method 7 has no rule to rebuild by, so the constructor's matrix stays and the new
    // translation of 2 does not appear. Asking for the matrix clears the mark all the same.
    fn_ExpectMatrix(kTransform.GetMatrix(), {1, 0, 0.5f, 0, 1, 0.25f, 0, 0, 1});
    EXPECT_FALSE(kTransform.IsMatrixChanged());

    NiTextureTransform kA, kB;
    // Setting the value it already has still marks the matrix, so kA and kB differ in the mark and
    // must compare equal.
    kB.SetRotate(0.0f);
    EXPECT_TRUE(kB.IsMatrixChanged());
    EXPECT_FALSE(kA != kB);
    kB.SetCenter(NiPoint2(0.1f, 0.5f));
    EXPECT_TRUE(kA != kB);
    kB = kA;
    kB.SetTransformMethod(NiTextureTransform::METHOD_SCALE_ABOUT_CENTRE);
    EXPECT_TRUE(kA != kB);
}

TEST_F(NifTest, TextureTransformStreamsInsideItsOwner)
{
    NiStream::RegisterLoader("TestTransformOwner", &TestTransformOwner::CreateObject);
    NiPointer<TestTransformOwner> spOwner = new TestTransformOwner;
    // No two numbers in the parts are the same, so fields read in the wrong order would show.
    spOwner->m_kTransform = NiTextureTransform(NiPoint2(0.5f, 0.25f), 0.75f, NiPoint2(2, 3), NiPoint2(0.1f, 0.2f),
                                               NiTextureTransform::METHOD_SCALE_ABOUT_CENTRE);
    std::string kFirst = SaveBytes({spOwner});
    NifBytes kFields(NifVersion(10, 2, 0, 0));
    // The stream order is translation, scale, rotation, method, centre. The constructor takes the
    // rotation before the scale and the method last.
    kFields.F32(0.5f).F32(0.25f).F32(2).F32(3).F32(0.75f).U32(1).F32(0.1f).F32(0.2f);
    EXPECT_NE(kFirst.find(kFields.Bytes()), std::string::npos);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kFirst));
    auto *pkLoaded = NiDynamicCast<TestTransformOwner>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    // Loading leaves the matrix to be built by the first GetMatrix, so the mark has to be looked
    // at before that call.
    EXPECT_TRUE(pkLoaded->m_kTransform.IsMatrixChanged());
    EXPECT_TRUE(pkLoaded->m_kTransform == spOwner->m_kTransform);
    const f32x *pfLoaded = pkLoaded->m_kTransform.GetMatrix();
    const f32x *pfOriginal = spOwner->m_kTransform.GetMatrix();
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(pfLoaded[i], pfOriginal[i]);
    EXPECT_EQ(SaveBytes({pkLoaded}), kFirst);
}

// The animation library's start-up step: key tables first, then its classes in the stream's
// registry, and out of it again at shutdown.
#include "AnimTest.h"
#include "engine/animation/NiBoolData.h"

TEST(AnimationLibrary, StartsWithTheEngineAndRegistersItsClasses)
{
    NiInit();
    EXPECT_TRUE(NiAnimationLibraryIsInitialized());
    EXPECT_EQ(NT::KeySize(NK::ROTKEY, NK::TCBKEY), 64);
    struct Row
    {
        const char *m_pcName;
        const char *m_pcClass;
    };
    const Row akRows[] = {
        {"NiBoolData", "NiBoolData"},   {"NiVisData", "NiBoolData"},
        {"NiColorData", "NiColorData"}, {"NiFloatData", "NiFloatData"},
        {"NiPosData", "NiPosData"},     {"NiRotData", "NiRotData"},
        {"NiUVData", "NiUVData"},       {"NiTextKeyExtraData", "NiTextKeyExtraData"},
    };
    for (const Row &rkRow : akRows)
    {
        NiPointer<NiObject> spObject = NiStream::CreateByClassName(rkRow.m_pcName);
        ASSERT_TRUE(spObject) << rkRow.m_pcName;
        EXPECT_STREQ(spObject->GetClassName(), rkRow.m_pcClass);
    }
    // A second start-up of the library does nothing.
    NiAnimationLibraryInit();
    NiShutdown();
    EXPECT_FALSE(NiAnimationLibraryIsInitialized());
    NiStream::CreateRegistry();
    for (const Row &rkRow : akRows)
        EXPECT_EQ(NiStream::CreateByClassName(rkRow.m_pcName), nullptr) << rkRow.m_pcName;
    NiStream::DestroyRegistry();
    // The tables stay filled: they never change once filled.
    EXPECT_EQ(NT::KeySize(NK::ROTKEY, NK::TCBKEY), 64);
}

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

// Every name of the library, with the class it creates: the old names create the current
// classes, and an object so created saves under its current name.
TEST(AnimationLibrary, EveryNameCreatesItsClass)
{
    struct Row
    {
        const char *m_pcName;
        const char *m_pcClass;
    };
    const Row akRows[] = {
        {"NiAlphaController", "NiAlphaController"},
        {"NiBlendAccumTransformInterpolator", "NiBlendAccumTransformInterpolator"},
        {"NiBlendBoolInterpolator", "NiBlendBoolInterpolator"},
        {"NiBlendColorInterpolator", "NiBlendColorInterpolator"},
        {"NiBlendFloatInterpolator", "NiBlendFloatInterpolator"},
        {"NiBlendPoint3Interpolator", "NiBlendPoint3Interpolator"},
        {"NiBlendQuaternionInterpolator", "NiBlendQuaternionInterpolator"},
        {"NiBlendTransformInterpolator", "NiBlendTransformInterpolator"},
        {"NiBoneLODController", "NiBoneLODController"},
        {"NiBoolData", "NiBoolData"},
        {"NiBoolInterpolator", "NiBoolInterpolator"},
        {"NiBoolTimelineInterpolator", "NiBoolTimelineInterpolator"},
        {"NiColorData", "NiColorData"},
        {"NiColorExtraDataController", "NiColorExtraDataController"},
        {"NiColorInterpolator", "NiColorInterpolator"},
        {"NiControllerManager", "NiControllerManager"},
        {"NiControllerSequence", "NiControllerSequence"},
        {"NiFlipController", "NiFlipController"},
        {"NiFloatData", "NiFloatData"},
        {"NiFloatExtraDataController", "NiFloatExtraDataController"},
        {"NiFloatInterpolator", "NiFloatInterpolator"},
        {"NiFloatsExtraDataController", "NiFloatsExtraDataController"},
        {"NiGeomMorpherController", "NiGeomMorpherController"},
        {"NiKeyframeController", "NiTransformController"},
        {"NiKeyframeData", "NiTransformData"},
        {"NiKeyframeManager", "NiKeyframeManager"},
        {"NiLightColorController", "NiLightColorController"},
        {"NiLookAtController", "NiLookAtController"},
        {"NiLookAtInterpolator", "NiLookAtInterpolator"},
        {"NiMaterialColorController", "NiMaterialColorController"},
        {"NiMorphData", "NiMorphData"},
        {"NiMultiTargetTransformController", "NiMultiTargetTransformController"},
        {"NiPathController", "NiPathController"},
        {"NiPathInterpolator", "NiPathInterpolator"},
        {"NiPoint3Interpolator", "NiPoint3Interpolator"},
        {"NiPosData", "NiPosData"},
        {"NiQuaternionInterpolator", "NiQuaternionInterpolator"},
        {"NiRollController", "NiRollController"},
        {"NiRotData", "NiRotData"},
        {"NiSequence", "NiSequence"},
        {"NiSequenceStreamHelper", "NiSequenceStreamHelper"},
        {"NiStringPalette", "NiStringPalette"},
        {"NiTextKeyExtraData", "NiTextKeyExtraData"},
        {"NiTextureTransformController", "NiTextureTransformController"},
        {"NiTransformController", "NiTransformController"},
        {"NiTransformData", "NiTransformData"},
        {"NiTransformInterpolator", "NiTransformInterpolator"},
        {"NiUVController", "NiUVController"},
        {"NiUVData", "NiUVData"},
        {"NiVisController", "NiVisController"},
        {"NiVisData", "NiBoolData"},
        // The managers' object palette comes with the library too.
        {"NiDefaultAVObjectPalette", "NiDefaultAVObjectPalette"},
    };
    static_assert(sizeof(akRows) / sizeof(akRows[0]) == 52);
    NiInit();
    for (const Row &rkRow : akRows)
    {
        NiPointer<NiObject> spObject = NiStream::CreateByClassName(rkRow.m_pcName);
        ASSERT_TRUE(spObject) << rkRow.m_pcName;
        EXPECT_STREQ(spObject->GetClassName(), rkRow.m_pcClass) << rkRow.m_pcName;
    }
    // A file naming the old classes loads them as the current ones and saves the new names.
    {
        AnimNif kNif(NiStream::MakeVersion(10, 2, 0, 0));
        kNif.Objects({"NiVisData", "NiKeyframeData", "NiDefaultAVObjectPalette"});
        kNif.ObjectStart().U32(1).U32(NK::STEPKEY).F32(0.0f).U8(1);
        kNif.ObjectStart().U32(0).U32(0).U32(0);
        kNif.ObjectStart().U32(NiStream::NULL_LINK).U32(0);
        kNif.Roots({0, 1, 2});
        NiStream kStream;
        ASSERT_TRUE(kStream.Load(kNif.Bytes().data(), ui32x(kNif.Bytes().size()))) << kStream.GetLastErrorMessage();
        ASSERT_EQ(kStream.GetRootObjectCount(), 3u);
        EXPECT_STREQ(kStream.GetRootObjectAt(0)->GetClassName(), "NiBoolData");
        EXPECT_STREQ(kStream.GetRootObjectAt(1)->GetClassName(), "NiTransformData");
        EXPECT_STREQ(kStream.GetRootObjectAt(2)->GetClassName(), "NiDefaultAVObjectPalette");
        NiStream kSave;
        for (ui32x ui = 0; ui < 3; ui++)
            kSave.InsertObject(kStream.GetRootObjectAt(ui));
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        ASSERT_TRUE(kSave.Save(pcBuffer, uiSize));
        std::string kSaved(pcBuffer, uiSize);
        delete[] pcBuffer;
        EXPECT_NE(kSaved.find("NiBoolData"), std::string::npos);
        EXPECT_NE(kSaved.find("NiTransformData"), std::string::npos);
        EXPECT_EQ(kSaved.find("NiVisData"), std::string::npos);
        EXPECT_EQ(kSaved.find("NiKeyframeData"), std::string::npos);
    }
    NiShutdown();
    NiStream::CreateRegistry();
    for (const Row &rkRow : akRows)
        EXPECT_EQ(NiStream::CreateByClassName(rkRow.m_pcName), nullptr) << rkRow.m_pcName;
    NiStream::DestroyRegistry();
}

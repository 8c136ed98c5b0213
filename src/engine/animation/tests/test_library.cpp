// The animation library's start-up step: key tables first, then its classes in the stream's
// registry, and out of it again at shutdown.
#include "AnimTest.h"
#include "engine/animation/NiBlendAccumTransformInterpolator.h"
#include "engine/animation/NiBoolData.h"
#include "engine/animation/NiBoneLODController.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiFloatController.h"
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiKeyframeManager.h"
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiMorph.h"
#include "engine/animation/NiPalettes.h"
#include "engine/animation/NiPath.h"
#include "engine/animation/NiPropertyControllers.h"
#include "engine/animation/NiSequence.h"
#include "engine/animation/NiSimpleControllers.h"
#include "engine/animation/NiTextKeyExtraData.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiTransformData.h"
#include "engine/animation/NiUVController.h"

// Checks that the animation library comes up and goes down with the engine, that its class names
// create the expected objects, that its type records chain correctly, and that its objects survive
// saving and loading. The class registry is process-wide state, so the tests that create objects
// by name or use streams call NiInit first and NiShutdown last. After shutdown, the first two
// tests build a bare registry to prove the library's names are gone. The last test builds an
// object graph from the small data builders, saves it, loads it, compares it and saves it again.
TEST(AnimationLibrary, StartsWithTheEngineAndRegistersItsClasses)
{
    // The library's own init function is not called here, so the next check passes only if NiInit
    // runs it.
    NiInit();
    EXPECT_TRUE(NiAnimationLibraryIsInitialized());
    // The same lookup is repeated at the end of the test, after shutdown, and must give the same
    // size.
    EXPECT_EQ(NT::KeySize(NK::ROTKEY, NK::TCBKEY), 64);
    struct Row
    {
        const char *m_pcName;
        const char *m_pcClass;
    };
    // A small sample of data classes. NiVisData is the one row whose created class differs from
    // the name asked for.
    const Row akRows[] = {
        {"NiBoolData", "NiBoolData"},   {"NiVisData", "NiBoolData"},
        {"NiColorData", "NiColorData"}, {"NiFloatData", "NiFloatData"},
        {"NiPosData", "NiPosData"},     {"NiRotData", "NiRotData"},
        {"NiUVData", "NiUVData"},       {"NiTextKeyExtraData", "NiTextKeyExtraData"},
    };
    for (const Row &rkRow : akRows)
    {
        // The smart pointer holds the object for one pass of the loop, so it is released well
        // before NiShutdown.
        NiPointer<NiObject> spObject = NiStream::CreateByClassName(rkRow.m_pcName);
        // A fatal check, because the next line dereferences the object.
        ASSERT_TRUE(spObject) << rkRow.m_pcName;
        EXPECT_STREQ(spObject->GetClassName(), rkRow.m_pcClass);
    }
    // A second start-up of the library does nothing.
    NiAnimationLibraryInit();
    // One shutdown must be enough after two start-ups: the repeated init above is ignored, not
    // counted, so the flag has to be false right after this call.
    NiShutdown();
    EXPECT_FALSE(NiAnimationLibraryIsInitialized());
    // Lookups by name need a registry, so a fresh one is made by hand. The library's init is not
    // run again, so its names must be unknown here and give null, not an object.
    NiStream::CreateRegistry();
    for (const Row &rkRow : akRows)
        EXPECT_EQ(NiStream::CreateByClassName(rkRow.m_pcName), nullptr) << rkRow.m_pcName;
    // Pairs with the CreateRegistry call above, as no engine shutdown follows to clean up.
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
    // Three rows create a class of another name: NiKeyframeController gives NiTransformController,
    // NiKeyframeData gives NiTransformData and NiVisData gives NiBoolData. In the other rows both
    // columns are the same.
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
    // Pins the row count, so a row lost or added by accident stops the build. It counts the old
    // names and the object palette too; change it together with the table.
    static_assert(sizeof(akRows) / sizeof(akRows[0]) == 52);
    NiInit();
    for (const Row &rkRow : akRows)
    {
        NiPointer<NiObject> spObject = NiStream::CreateByClassName(rkRow.m_pcName);
        ASSERT_TRUE(spObject) << rkRow.m_pcName;
        // GetClassName reports the object's real class, which is how an old name is seen to end up
        // as the current class.
        EXPECT_STREQ(spObject->GetClassName(), rkRow.m_pcClass) << rkRow.m_pcName;
    }
    // A file naming the old classes loads them as the current ones and saves the new names.
    {
        // The file is written by hand because saving cannot produce the old names. The fields
        // below follow the layout of this file version. The enclosing block destroys the streams
        // and their objects before NiShutdown runs.
        AnimNif kNif(NiStream::MakeVersion(10, 2, 0, 0));
        // The order here fixes the block numbers 0, 1 and 2. The ObjectStart calls below must
        // supply the contents in the same order.
        kNif.Objects({"NiVisData", "NiKeyframeData", "NiDefaultAVObjectPalette"});
        // Contents for NiVisData: one key, its type, then the key itself with time 0 and value 1.
        kNif.ObjectStart().U32(1).U32(NK::STEPKEY).F32(0.0f).U8(1);
        // Contents for NiKeyframeData: the counts of rotation, position and scale keys are all
        // zero, so no key types or keys follow them.
        kNif.ObjectStart().U32(0).U32(0).U32(0);
        // Contents for the object palette: a null scene link and no entries.
        kNif.ObjectStart().U32(NiStream::NULL_LINK).U32(0);
        // All three blocks are roots, because none of them is linked from another and the checks
        // below fetch them by root index.
        kNif.Roots({0, 1, 2});
        NiStream kStream;
        ASSERT_TRUE(kStream.Load(kNif.Bytes().data(), ui32x(kNif.Bytes().size()))) << kStream.GetLastErrorMessage();
        // Fatal, since the lines below use root indices 0 to 2 without further checks.
        ASSERT_EQ(kStream.GetRootObjectCount(), 3u);
        EXPECT_STREQ(kStream.GetRootObjectAt(0)->GetClassName(), "NiBoolData");
        EXPECT_STREQ(kStream.GetRootObjectAt(1)->GetClassName(), "NiTransformData");
        EXPECT_STREQ(kStream.GetRootObjectAt(2)->GetClassName(), "NiDefaultAVObjectPalette");
        // A second stream saves the loaded objects while kStream is still alive and holding them.
        NiStream kSave;
        for (ui32x ui = 0; ui < 3; ui++)
            kSave.InsertObject(kStream.GetRootObjectAt(ui));
        // Save fills in both the pointer and the size. The buffer belongs to the caller, who frees
        // it with delete[].
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        ASSERT_TRUE(kSave.Save(pcBuffer, uiSize));
        // Copied with an explicit length because the file contains zero bytes, which would cut
        // short a string built from the pointer alone.
        std::string kSaved(pcBuffer, uiSize);
        delete[] pcBuffer;
        EXPECT_NE(kSaved.find("NiBoolData"), std::string::npos);
        EXPECT_NE(kSaved.find("NiTransformData"), std::string::npos);
        // The old names must be absent altogether: finding one would mean the object had
        // remembered the name it was loaded under.
        EXPECT_EQ(kSaved.find("NiVisData"), std::string::npos);
        EXPECT_EQ(kSaved.find("NiKeyframeData"), std::string::npos);
    }
    // Runs after the block above has released its streams and objects. The loop below then proves
    // that none of the 52 names outlives the library, old names included.
    NiShutdown();
    NiStream::CreateRegistry();
    for (const Row &rkRow : akRows)
        EXPECT_EQ(NiStream::CreateByClassName(rkRow.m_pcName), nullptr) << rkRow.m_pcName;
    NiStream::DestroyRegistry();
}

// The library's type records: each class's base, so kind-of tests walk the same chain.
TEST(AnimationLibrary, TypeRecordsAndTheirBases)
{
    // Pairs a type record with the name of its direct base, not of a more distant one.
    struct Row
    {
        const NiRTTI *m_pkRTTI;
        const char *m_pcBase;
    };
    // The last ten rows are classes that serve as bases in other rows, so the table checks chains
    // link by link. NiVisController, for example, goes to NiBoolInterpController,
    // NiSingleInterpController, NiInterpController and then NiTimeController. This test does not
    // call NiInit: the records are read without starting the engine here.
    const Row akRows[] = {
        {NiGetRTTI(NiControllerSequence), "NiObject"},
        {NiGetRTTI(NiControllerManager), "NiTimeController"},
        {NiGetRTTI(NiBoneLODController), "NiTimeController"},
        {NiGetRTTI(NiVisController), "NiBoolInterpController"},
        {NiGetRTTI(NiUVData), "NiObject"},
        {NiGetRTTI(NiUVController), "NiTimeController"},
        {NiGetRTTI(NiTransformInterpolator), "NiKeyBasedInterpolator"},
        {NiGetRTTI(NiTextureTransformController), "NiFloatInterpController"},
        {NiGetRTTI(NiTextKeyExtraData), "NiExtraData"},
        {NiGetRTTI(NiStringPalette), "NiObject"},
        {NiGetRTTI(NiSequenceStreamHelper), "NiObjectNET"},
        {NiGetRTTI(NiSequence), "NiObject"},
        {NiGetRTTI(NiRotData), "NiObject"},
        {NiGetRTTI(NiRollController), "NiFloatController"},
        {NiGetRTTI(NiQuaternionInterpolator), "NiKeyBasedInterpolator"},
        {NiGetRTTI(NiPosData), "NiObject"},
        {NiGetRTTI(NiPoint3Interpolator), "NiKeyBasedInterpolator"},
        {NiGetRTTI(NiPathInterpolator), "NiKeyBasedInterpolator"},
        {NiGetRTTI(NiPathController), "NiTimeController"},
        {NiGetRTTI(NiMultiTargetTransformController), "NiInterpController"},
        {NiGetRTTI(NiMorphData), "NiObject"},
        {NiGetRTTI(NiMaterialColorController), "NiPoint3InterpController"},
        {NiGetRTTI(NiLookAtInterpolator), "NiInterpolator"},
        {NiGetRTTI(NiLookAtController), "NiTimeController"},
        {NiGetRTTI(NiLightColorController), "NiPoint3InterpController"},
        {NiGetRTTI(NiKeyframeManager), "NiTimeController"},
        {NiGetRTTI(NiTransformData), "NiObject"},
        {NiGetRTTI(NiTransformController), "NiSingleInterpController"},
        {NiGetRTTI(NiGeomMorpherController), "NiInterpController"},
        {NiGetRTTI(NiFloatsExtraDataController), "NiExtraDataController"},
        {NiGetRTTI(NiFloatInterpolator), "NiKeyBasedInterpolator"},
        {NiGetRTTI(NiFloatExtraDataController), "NiExtraDataController"},
        {NiGetRTTI(NiFloatData), "NiObject"},
        {NiGetRTTI(NiFlipController), "NiFloatInterpController"},
        {NiGetRTTI(NiColorInterpolator), "NiKeyBasedInterpolator"},
        {NiGetRTTI(NiColorExtraDataController), "NiExtraDataController"},
        {NiGetRTTI(NiColorData), "NiObject"},
        {NiGetRTTI(NiBoolTimelineInterpolator), "NiBoolInterpolator"},
        {NiGetRTTI(NiBoolInterpolator), "NiKeyBasedInterpolator"},
        {NiGetRTTI(NiBoolData), "NiObject"},
        {NiGetRTTI(NiBlendTransformInterpolator), "NiBlendInterpolator"},
        {NiGetRTTI(NiBlendQuaternionInterpolator), "NiBlendInterpolator"},
        {NiGetRTTI(NiBlendPoint3Interpolator), "NiBlendInterpolator"},
        {NiGetRTTI(NiBlendFloatInterpolator), "NiBlendInterpolator"},
        {NiGetRTTI(NiBlendColorInterpolator), "NiBlendInterpolator"},
        {NiGetRTTI(NiBlendBoolInterpolator), "NiBlendInterpolator"},
        {NiGetRTTI(NiBlendAccumTransformInterpolator), "NiBlendInterpolator"},
        {NiGetRTTI(NiAlphaController), "NiFloatInterpController"},
        {NiGetRTTI(NiInterpController), "NiTimeController"},
        {NiGetRTTI(NiBlendInterpolator), "NiInterpolator"},
        {NiGetRTTI(NiBoolInterpController), "NiSingleInterpController"},
        {NiGetRTTI(NiSingleInterpController), "NiInterpController"},
        {NiGetRTTI(NiKeyBasedInterpolator), "NiInterpolator"},
        {NiGetRTTI(NiInterpolator), "NiObject"},
        {NiGetRTTI(NiFloatInterpController), "NiSingleInterpController"},
        {NiGetRTTI(NiFloatController), "NiTimeController"},
        {NiGetRTTI(NiPoint3InterpController), "NiSingleInterpController"},
        {NiGetRTTI(NiExtraDataController), "NiSingleInterpController"},
    };
    // Guards the table against lost rows. A class added to the table needs this number raised as
    // well.
    static_assert(sizeof(akRows) / sizeof(akRows[0]) == 58);
    for (const Row &rkRow : akRows)
    {
        // Fatal, because the next line reads the base's name. NiObject itself cannot be a row: it
        // ends the chain and has no base.
        ASSERT_TRUE(rkRow.m_pkRTTI->GetBaseRTTI()) << rkRow.m_pkRTTI->GetName();
        EXPECT_STREQ(rkRow.m_pkRTTI->GetBaseRTTI()->GetName(), rkRow.m_pcBase) << rkRow.m_pkRTTI->GetName();
        // Every record leads to NiObject.
        const NiRTTI *pkRTTI = rkRow.m_pkRTTI;
        // Climbs until a record has no base. This also covers bases without a row of their own,
        // such as NiTimeController and NiExtraData, whose links are not compared by name.
        while (pkRTTI->GetBaseRTTI())
            pkRTTI = pkRTTI->GetBaseRTTI();
        EXPECT_STREQ(pkRTTI->GetName(), "NiObject") << rkRow.m_pkRTTI->GetName();
    }
    // Kind-of through the chain, not beside it.
    NiPointer<NiObject> spVis = new NiVisController;
    // True three links up: NiBoolInterpController, NiSingleInterpController, NiInterpController.
    EXPECT_TRUE(NiIsKindOf<NiInterpController>(spVis));
    // NiFloatInterpController shares the base NiSingleInterpController with
    // NiBoolInterpController. It is a sibling branch, so the climb never meets it.
    EXPECT_FALSE(NiIsKindOf<NiFloatInterpController>(spVis));
    NiPointer<NiObject> spMorph = new NiGeomMorpherController;
    EXPECT_TRUE(NiIsKindOf<NiInterpController>(spMorph));
    // NiGeomMorpherController derives straight from NiInterpController, so
    // NiSingleInterpController lies beside its chain and not on it.
    EXPECT_FALSE(NiIsKindOf<NiSingleInterpController>(spMorph));
}

namespace
{
// Builds float data with two linear keys, _fA at time 0 and _fB at time 1. The result is a bare
// new object, so the caller must hand it to something that holds it.
NiFloatData *NewFloatData(f32x _fA, f32x _fB)
{
    NiFloatData *pkData = new NiFloatData;
    // The count and key type describe the array and must agree with it. The array is not freed
    // here after being handed over.
    pkData->ReplaceAnim(FloatKeys(NK::LINKEY, {{0.0f, _fA}, {1.0f, _fB}}), 2, NK::LINKEY);
    return pkData;
}

// Builds position data with two linear keys: (0, 2, -1) at time 0 and (1, 2, -1) at time 1. Each
// call makes a new object, so two users of it never share data.
NiPosData *NewPosData()
{
    // The byte size of one key for this content and key type. It must be looked up with the same
    // pair that allocates the array below.
    ui8x ucSize = NT::KeySize(NK::POSKEY, NK::LINKEY);
    // The table entry is a function chosen by content and key type; calling it with 2 allocates an
    // array of two such keys.
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::LINKEY)(2);
    for (ui32x ui = 0; ui < 2; ui++)
    {
        // Keys are reached by index and byte size. Plain indexing of pkKeys would step by the size
        // of its declared type, not by that of the key actually stored.
        NiPosKey *pkKey = static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, ui, ucSize));
        pkKey->m_fTime = f32x(ui);
        pkKey->m_kPos = NiPoint3(f32x(ui), 2.0f, -1.0f);
    }
    NiPosData *pkData = new NiPosData;
    pkData->ReplaceAnim(pkKeys, 2, NK::LINKEY);
    return pkData;
}

// Same scheme as NewPosData, with step keys: the value is 1 at time 0 and 0 at time 1.
NiBoolData *NewBoolData()
{
    ui8x ucSize = NT::KeySize(NK::BOOLKEY, NK::STEPKEY);
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::BOOLKEY, NK::STEPKEY)(2);
    for (ui32x ui = 0; ui < 2; ui++)
    {
        NiBoolKey *pkKey = static_cast<NiBoolKey *>(NK::GetKeyAt(pkKeys, ui, ucSize));
        pkKey->m_fTime = f32x(ui);
        pkKey->m_ucValue = ui == 0 ? 1 : 0;
    }
    NiBoolData *pkData = new NiBoolData;
    // STEPKEY must match the type used for the size and the allocation above, since the data
    // object is told the layout and not shown it.
    pkData->ReplaceAnim(pkKeys, 2, NK::STEPKEY);
    return pkData;
}
} // namespace

// One file of every animation class, each with values of its own: it loads back equal and
// saves the same bytes again.
TEST(AnimationLibrary, OneFileHoldsEveryClass)
{
    NiInit();
    {
        // Holds the originals until they have been compared with the loaded copies. The enclosing
        // block empties the list before NiShutdown.
        std::vector<NiPointer<NiObject>> kObjects;
        // The order of these calls becomes the order of the file's roots, which the comparison by
        // index relies on.
        auto kAdd = [&](NiObject *_pkObject) { kObjects.push_back(_pkObject); };

        NiAlphaController *pkAlpha = new NiAlphaController;
        // Interpolators and data are not added as roots. They reach the file through the links of
        // the object that uses them, as NiFloatInterpolator and NiFloatData do here.
        pkAlpha->SetInterpolator(new NiFloatInterpolator(NewFloatData(0.25f, 0.75f)));
        pkAlpha->SetFrequency(2.0f);
        kAdd(pkAlpha);
        kAdd(new NiBlendAccumTransformInterpolator(true, 0.1f, 3));
        kAdd(new NiBlendBoolInterpolator(true, 0.2f, 2));
        kAdd(new NiBlendColorInterpolator(false, 0.3f, 4));
        kAdd(new NiBlendFloatInterpolator(true, 0.4f, 2));
        kAdd(new NiBlendPoint3Interpolator(false, 0.5f, 3));
        kAdd(new NiBlendQuaternionInterpolator(true, 0.6f, 2));
        kAdd(new NiBlendTransformInterpolator(false, 0.7f, 5));
        NiBoneLODController *pkLOD = new NiBoneLODController;
        pkLOD->SetNumLODs(3);
        kAdd(pkLOD);
        kAdd(new NiBoolTimelineInterpolator(NewBoolData()));
        kAdd(new NiBoolInterpolator(true));
        // Left without keys: it is here so that the class appears in the file, linked from the
        // interpolator.
        NiColorData *pkColors = new NiColorData;
        kAdd(new NiColorInterpolator(pkColors));
        NiColorExtraDataController *pkColorExtra = new NiColorExtraDataController;
        pkColorExtra->SetExtraDataName("Tint");
        pkColorExtra->SetInterpolator(new NiColorInterpolator(NiColorA(0.1f, 0.2f, 0.3f, 0.4f)));
        kAdd(pkColorExtra);
        NiNode *pkScene = new NiNode;
        pkScene->SetName("Rider");
        NiNode *pkBone = new NiNode;
        pkBone->SetName("Bone");
        pkScene->AttachChild(pkBone);
        // The manager is never added to the list itself. It is saved because it is attached to
        // pkScene, which is added below.
        NiControllerManager *pkManager = new NiControllerManager(pkScene, true);
        NiControllerSequence *pkSequence = new NiControllerSequence("pedal", 2, 2);
        pkSequence->SetKeyRange(0.0f, 1.5f);
        pkSequence->SetFrequency(1.25f);
        // The count must match the array. The keys at 0 and 1.5 sit on the ends of the key range
        // set above.
        pkSequence->SetTextKeys(new NiTextKeyExtraData(new NiTextKey[2]{{0.0f, "start"}, {1.5f, "end"}}, 2));
        NiControllerSequence::IDTag kTag;
        NiStringPalette *pkPalette = new NiStringPalette;
        // Ties the interpolator to the node called Bone and to its controller type; the null
        // arguments leave the remaining parts of the tag unset.
        kTag.Set(pkPalette, "Bone", nullptr, "NiTransformController", nullptr, nullptr);
        pkSequence->AddInterpolator(new NiTransformInterpolator(NiQuatTransform()), kTag);
        pkManager->AddSequence(pkSequence);
        kAdd(pkScene);
        NiFlipController *pkFlip = new NiFlipController;
        pkFlip->SetAffectedMap(3);
        pkFlip->SetInterpolator(new NiFloatInterpolator(1.0f));
        kAdd(pkFlip);
        NiFloatExtraDataController *pkFloatExtra = new NiFloatExtraDataController;
        pkFloatExtra->SetExtraDataName("Speed");
        kAdd(pkFloatExtra);
        NiFloatsExtraDataController *pkFloatsExtra = new NiFloatsExtraDataController;
        pkFloatsExtra->SetExtraDataName("Speeds");
        pkFloatsExtra->SetFloatsExtraDataIndex(2);
        kAdd(pkFloatsExtra);
        NiMorphData *pkMorphData = new NiMorphData;
        // Must come before the GetTarget calls, which index into what this allocates. With 2 for
        // both sizes, index 1 used below is the last valid target and the last valid vertex.
        pkMorphData->SetTargets(2, 2);
        pkMorphData->GetTarget(1)->SetName("Smile");
        pkMorphData->GetTarget(1)->GetTargetVerts()[1] = NiPoint3(1, 2, 3);
        NiGeomMorpherController *pkMorpher = new NiGeomMorpherController(pkMorphData);
        pkMorpher->SetMorphFlags(1);
        // Fills the slot of target 1, the one given a name and a vertex above.
        pkMorpher->SetInterpolator(new NiFloatInterpolator(0.5f), 1);
        kAdd(pkMorpher);
        NiTransformData *pkTransformData = new NiTransformData;
        NiTransformController *pkTransform = new NiTransformController;
        pkTransform->SetInterpolator(new NiTransformInterpolator(pkTransformData));
        kAdd(pkTransform);
        kAdd(new NiKeyframeManager);
        NiLightColorController *pkLight = new NiLightColorController;
        pkLight->SetAmbient(true);
        pkLight->SetInterpolator(new NiPoint3Interpolator(NewPosData()));
        kAdd(pkLight);
        NiLookAtController *pkLookAt = new NiLookAtController;
        pkLookAt->SetLookAtFlags(5);
        kAdd(pkLookAt);
        NiLookAtInterpolator *pkLookAtInterp = new NiLookAtInterpolator;
        pkLookAtInterp->SetFlags(3);
        pkLookAtInterp->SetSubInterpolator(NiLookAtInterpolator::SubInterp(0), new NiPoint3Interpolator(NiPoint3(1, 1, 1)));
        kAdd(pkLookAtInterp);
        NiMaterialColorController *pkMaterial = new NiMaterialColorController;
        pkMaterial->SetSelector(2);
        kAdd(pkMaterial);
        NiMultiTargetTransformController *pkMulti = new NiMultiTargetTransformController;
        pkMulti->SetNumInterpolators(2);
        kAdd(pkMulti);
        NiPathController *pkPath = new NiPathController;
        // GetPath gives access to the controller's own path object, so these assignments change
        // the controller directly.
        pkPath->GetPath().m_spPathData = NewPosData();
        pkPath->GetPath().m_spPctData = NewFloatData(0.0f, 1.0f);
        pkPath->GetPath().m_sFollowAxis = 2;
        kAdd(pkPath);
        kAdd(new NiPathInterpolator(NewPosData(), NewFloatData(0.0f, 1.0f)));
        NiRotData *pkRot = new NiRotData;
        kAdd(new NiQuaternionInterpolator(pkRot));
        NiRollController *pkRoll = new NiRollController;
        pkRoll->SetFloatData(NewFloatData(0.0f, 3.0f));
        kAdd(pkRoll);
        NiSequence *pkOld = new NiSequence("old", 2, 2);
        pkOld->SetTextKeys(new NiTextKeyExtraData(new NiTextKey[1]{{0.5f, "mid"}}, 1));
        kAdd(pkOld);
        NiSequenceStreamHelper *pkHelper = new NiSequenceStreamHelper;
        pkHelper->SetName("helper");
        kAdd(pkHelper);
        // Sized to its strings: the comparison looks at the whole buffer.
        NiStringPalette *pkStrings = new NiStringPalette(28);
        // The size of 28 is the two strings with their terminators: 5 + 1 for Bip01 and 21 + 1 for
        // NiTransformController. Changing either string means changing the size.
        pkStrings->AddString("Bip01");
        pkStrings->AddString("NiTransformController");
        kAdd(pkStrings);
        NiTextureTransformController *pkTT = new NiTextureTransformController;
        pkTT->SetMapIndex(2);
        pkTT->SetInterpolator(new NiFloatInterpolator(0.5f));
        kAdd(pkTT);
        NiUVData *pkUV = new NiUVData;
        pkUV->SetAnim(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {1.0f, 0.5f}}), 2, NK::LINKEY, 1);
        NiUVController *pkUVCtlr = new NiUVController;
        pkUVCtlr->SetUVData(pkUV);
        pkUVCtlr->SetTextureSet(1);
        kAdd(pkUVCtlr);
        NiVisController *pkVis = new NiVisController;
        pkVis->SetInterpolator(new NiBoolInterpolator(NewBoolData()));
        kAdd(pkVis);
        kAdd(new NiDefaultAVObjectPalette);

        NiStream kSave;
        for (NiObject *pkObject : kObjects)
            kSave.InsertObject(pkObject);
        // Both variables are used again for the second save, so the first buffer is copied and
        // freed before then.
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        ASSERT_TRUE(kSave.Save(pcBuffer, uiSize));
        std::string kBytes(pcBuffer, uiSize);
        delete[] pcBuffer;
        // Called before loading, so the bytes are handed over even when a later check fails.
        AnimDumpSeed("anim_every_class.nif", kBytes);
        // Every class name of the library is in the file's class table.
        for (const char *pcClass :
             {"NiAlphaController", "NiBlendAccumTransformInterpolator", "NiBlendBoolInterpolator", "NiBlendColorInterpolator",
              "NiBlendFloatInterpolator", "NiBlendPoint3Interpolator", "NiBlendQuaternionInterpolator",
              "NiBlendTransformInterpolator", "NiBoneLODController", "NiBoolData", "NiBoolInterpolator",
              "NiBoolTimelineInterpolator", "NiColorData", "NiColorExtraDataController", "NiColorInterpolator",
              "NiControllerManager", "NiControllerSequence", "NiFlipController", "NiFloatData",
              "NiFloatExtraDataController", "NiFloatInterpolator", "NiFloatsExtraDataController",
              "NiGeomMorpherController", "NiKeyframeManager", "NiLightColorController", "NiLookAtController",
              "NiLookAtInterpolator", "NiMaterialColorController", "NiMorphData", "NiMultiTargetTransformController",
              "NiPathController", "NiPathInterpolator", "NiPoint3Interpolator", "NiPosData", "NiQuaternionInterpolator",
              "NiRollController", "NiRotData", "NiSequence", "NiSequenceStreamHelper", "NiStringPalette",
              "NiTextKeyExtraData", "NiTextureTransformController", "NiTransformController", "NiTransformData",
              "NiTransformInterpolator", "NiUVController", "NiUVData", "NiVisController", "NiDefaultAVObjectPalette"})
        {
            // Rebuilds a table entry: a four-byte little-endian length, then the name without a
            // terminator. NiPosData becomes 9, 0, 0, 0 and nine letters. The length matters
            // because NiSequence (10) also begins NiSequenceStreamHelper (22), and a search for
            // the bare name would accept the longer one.
            std::string kEntry = std::string(1, char(std::strlen(pcClass))) + std::string(3, '\0') + pcClass;
            EXPECT_NE(kBytes.find(kEntry), std::string::npos) << pcClass;
        }

        NiStream kLoad;
        ASSERT_TRUE(kLoad.Load(kBytes.data(), ui32x(kBytes.size()))) << kLoad.GetLastErrorMessage();
        // Fatal, because the loop below pairs originals and loaded roots by index.
        ASSERT_EQ(kLoad.GetRootObjectCount(), kObjects.size());
        for (ui32x ui = 0; ui < kObjects.size(); ui++)
            EXPECT_TRUE(kObjects[ui]->IsEqual(kLoad.GetRootObjectAt(ui))) << kObjects[ui]->GetClassName();
        // Saves the loaded copies, inserted in root order. Another order would change the bytes
        // even with equal contents.
        NiStream kAgain;
        for (ui32x ui = 0; ui < kLoad.GetRootObjectCount(); ui++)
            kAgain.InsertObject(kLoad.GetRootObjectAt(ui));
        ASSERT_TRUE(kAgain.Save(pcBuffer, uiSize));
        // Stricter than IsEqual: a field that the comparison overlooks but the file stores would
        // still show up here as a difference.
        EXPECT_EQ(std::string(pcBuffer, uiSize), kBytes);
        delete[] pcBuffer;
    }
    // Comes after the block, so the objects, streams and smart pointers made in it are gone before
    // the engine shuts down.
    NiShutdown();
}

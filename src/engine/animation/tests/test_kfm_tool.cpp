// KFM files: header forms and versions, the text body (default paths, chains, text-key
// pairs, legacy forms), the binary body of each version, path resolution and chain checks.
#include "AnimTest.h"
#include "KfmTest.h"

// Writes small KFM files into a test folder, loads them with NiKFMTool and compares the result
// code and the stored model, sequences, transitions and layer groups with what the bytes should
// give. Text bodies are plain strings or come from KfmLines; binary bodies come from KfmBinary,
// whose chained calls append fields in the order the loader reads them, so a call moved or left
// out shifts all that follows. Where files are loaded in a loop, each load gets a fresh tool, so
// no row sees what an earlier one left. The last two tests use no file and drive the tool
// directly.
typedef NiKFMTool KT;

namespace
{
// Writes the text and loads it at once. Calls in one folder share the default name, so each
// overwrites the file of the one before.
ui32x LoadText(NiKFMTool &_rkTool, const std::string &_kDir, const std::string &_kText, const char *_pcName = "set.kfm")
{
    return _rkTool.LoadFile(KfmWrite(_kDir + _pcName, _kText).c_str());
}
} // namespace

class KfmTool : public AnimTest
{
};

TEST_F(KfmTool, HeaderFormsAndVersions)
{
    const std::string kDir = KfmTestDir();
    const std::string kText = "MODEL#rider.nif#Bip01\nANIMATION#EVENTCODE 1#walk#walk.kf#INDEX 0\nEND_KFM_FILE\n";
    // A binary body that would load: no default paths byte from 1.2.3, no sequences.
    struct Row
    {
        const char *m_pcHeader;
        bool m_bBinaryBody;
        ui32x m_uiResult;
    };
    // The trailing b does not by itself choose the kind of body: 1.0b loads a text body, while
    // 1.2.4 without it is a format error. 1.3.0b gets a body that would load, so its version alone
    // must cause the refusal.
    const Row akRows[] = {
        {";Tolvanek KFM File Version 1.2.4b", true, KT::KFM_SUCCESS},
        {";Tolvanek KFM File Version 1.2.4", false, KT::KFM_ERR_FILE_FORMAT},
        {";Tolvanek KFM File Version 1.3.0b", true, KT::KFM_ERR_FILE_VERSION},
        {";Tolvanek KFM File Version 1.1", false, KT::KFM_SUCCESS},
        {";Tolvanek KFM File Version 1.0b", false, KT::KFM_SUCCESS},
        {";Tolvanek KFM File Version 1.2b", false, KT::KFM_ERR_FILE_FORMAT},
        {";AnImmerse Version 5.0", false, KT::KFM_SUCCESS},
        {";AnImmerse Version 1.1", false, KT::KFM_SUCCESS},
        {";AnImmerse Version 1.0", false, KT::KFM_ERR_FILE_VERSION},
        {";AnImmerse Version 5.1", false, KT::KFM_ERR_FILE_VERSION},
        {";Gamebryo KFM File Version 1.2.4b", false, KT::KFM_ERR_FILE_VERSION},
        {"", false, KT::KFM_ERR_FILE_VERSION},
    };
    for (const Row &rkRow : akRows)
    {
        std::string kBody = kText;
        if (rkRow.m_bBinaryBody)
            kBody = KfmBinary("x").Str("rider.nif").Str("Bip01").U32(1).U32(2).F32(0.1f).F32(0.2f).U32(0).U32(0).Bytes();
        // KfmBinary puts its own header line first. Everything up to its first newline is cut off
        // here, so that the row's header takes its place.
        std::string kFile = std::string(rkRow.m_pcHeader) + "\n" +
                            (rkRow.m_bBinaryBody ? kBody.substr(kBody.find('\n') + 1) : kBody);
        NiKFMTool kTool;
        EXPECT_EQ(LoadText(kTool, kDir, kFile), rkRow.m_uiResult) << rkRow.m_pcHeader;
        // A result code alone would not show that the body was read, so a successful row must also
        // yield the root name, which both bodies give as Bip01.
        if (rkRow.m_uiResult == KT::KFM_SUCCESS)
        {
            EXPECT_STREQ(kTool.GetModelRoot(), "Bip01") << rkRow.m_pcHeader;
        }
    }
    NiKFMTool kTool;
    EXPECT_EQ(kTool.LoadFile((kDir + "missing.kfm").c_str()), KT::KFM_ERR_FILE_IO);
    // Each dotted part fills one byte from the top and absent parts are zero: 1.2.4 gives 01 02 04
    // 00. The second argument is the length of the text.
    EXPECT_EQ(KT::VersionFromText("1.2.4", 5), 0x01020400u);
    EXPECT_EQ(KT::VersionFromText("1.1", 3), 0x01010000u);
}

TEST_F(KfmTool, TextBody)
{
    const std::string kDir = KfmTestDir();
    // NULL as a field stands for no string, both as a file name and as a text key. The garbage
    // line sits after END_KFM_FILE, so a load that succeeds has stopped reading there.
    std::string kText = KfmLines({
        ";Tolvanek KFM File Version 1.1",
        "; a comment",
        "",
        "DEFAULTPATHS#1",
        "DEFAULTNIFPATH#Meshes\\",
        "DEFAULTKFPATH#Anims\\",
        "MODEL#rider.nif#Bip01 Root",
        "ANIMATION#EVENTCODE 1#walk cycle#walk.kf#INDEX 0",
        "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 0.25#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 2#end#start#NULL#mid",
        "\tTRANSITION#EVENTCODE 3#TYPE MORPH#DURATION 0.5#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0",
        "\tTRANSITION#EVENTCODE 4#TYPE BLEND#DURATION 0.3#INTERMEDIATEANIMS 2#2#3#TEXTKEYPAIRS 1#end#start",
        "ANIMATION#EVENTCODE 2#run#NULL#INDEX 1",
        "\tTRANSITION#EVENTCODE 3#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 1#end#start",
        "ANIMATION#EVENTCODE 3#sprint#sprint.kf#INDEX 2",
        "ANIMATION#EVENTCODE 4#stop#sprint.kf#INDEX 3",
        "LAYERGROUP#GROUPID 7#upper#LAYERS 2#1#5#2#-1",
        "END_KFM_FILE",
        "GARBAGE after the end",
    });
    NiKFMTool kTool;
    ASSERT_EQ(LoadText(kTool, kDir, kText), KT::KFM_SUCCESS);
    EXPECT_STREQ(kTool.GetModelPath(), "Meshes\\rider.nif");
    EXPECT_STREQ(kTool.GetModelRoot(), "Bip01 Root");
    // A full path is made of three parts: the folder of the KFM file, the default path from the
    // body and the name on the line.
    EXPECT_EQ(std::string(kTool.GetFullModelPath()), kDir + "Meshes\\rider.nif");
    EXPECT_EQ(std::string(kTool.GetFullKFFilename(1)), kDir + "Anims\\walk.kf");
    // Null for two different reasons: sequence 2 exists but its file is NULL, and there is no
    // sequence 9.
    EXPECT_EQ(kTool.GetFullKFFilename(2), nullptr);
    EXPECT_EQ(kTool.GetFullKFFilename(9), nullptr);
    EXPECT_STREQ(kTool.GetSequence(1)->m_kName->c_str(), "walk cycle");
    EXPECT_EQ(kTool.GetSequence(3)->m_uiAnimIndex, 2u);
    ui32x *puiCodes = nullptr;
    ui32x uiCount = 0;
    // Fills in an array that the caller has to delete[].
    kTool.GetSequenceCodes(puiCodes, uiCount);
    ASSERT_EQ(uiCount, 4u);
    delete[] puiCodes;

    KT::Transition *pkBlend = kTool.GetTransition(1, 2);
    ASSERT_TRUE(pkBlend);
    EXPECT_EQ(pkBlend->m_eType, KT::TYPE_BLEND);
    EXPECT_EQ(pkBlend->m_fDuration, 0.25f);
    ASSERT_EQ(pkBlend->m_kTextKeyPairs.size(), 2u);
    EXPECT_STREQ(pkBlend->m_kTextKeyPairs[0].GetStartKey(), "end");
    EXPECT_STREQ(pkBlend->m_kTextKeyPairs[0].GetTargetKey(), "start");
    EXPECT_EQ(pkBlend->m_kTextKeyPairs[1].GetStartKey(), nullptr);
    EXPECT_EQ(kTool.GetTransition(1, 3)->m_eType, KT::TYPE_MORPH);
    // Two intermediate animations: a chain whose pairs are dropped. Item 2 leaves by a blend
    // at "end" (0.0); item 3 has no hop to the destination (-1.0 stays).
    KT::Transition *pkChain = kTool.GetTransition(1, 4);
    ASSERT_TRUE(pkChain);
    // The line says TYPE BLEND; the count of 2 after INTERMEDIATEANIMS is what turns it into a
    // chain. The hops are 1 to 2, 2 to 3 and 3 to 4, so item 2 is judged by the transition 2 to 3.
    EXPECT_EQ(pkChain->m_eType, KT::TYPE_CHAIN);
    EXPECT_TRUE(pkChain->m_kTextKeyPairs.empty());
    ASSERT_EQ(pkChain->m_kChain.size(), 2u);
    EXPECT_EQ(pkChain->m_kChain[0].m_uiSequenceID, 2u);
    EXPECT_EQ(pkChain->m_kChain[0].m_fDuration, 0.0f);
    EXPECT_EQ(pkChain->m_kChain[1].m_uiSequenceID, 3u);
    EXPECT_EQ(pkChain->m_kChain[1].m_fDuration, -1.0f);
    // Starts as true so that the false below must have been written by the call. An absent
    // transition from a known sequence is a success with false; only an unknown source is an
    // error.
    bool bExists = true;
    EXPECT_EQ(kTool.HasTransition(3, 1, bExists), KT::KFM_SUCCESS);
    EXPECT_FALSE(bExists);
    EXPECT_EQ(kTool.HasTransition(9, 1, bExists), KT::KFM_ERR_SEQUENCE);
    KT::LayerGroup *pkGroup = kTool.GetLayerGroup(7);
    ASSERT_TRUE(pkGroup);
    // After the count, each layer takes two fields, sequence and priority: 1#5 and 2#-1. The text
    // has no weight or synchronize code, so these get 1.0 and NONE.
    ASSERT_EQ(pkGroup->m_kLayers.size(), 2u);
    EXPECT_EQ(pkGroup->m_kLayers[1].m_iPriority, -1);
    EXPECT_EQ(pkGroup->m_kLayers[1].m_uiSynchronizeEventCode, KT::NONE);
    EXPECT_EQ(pkGroup->m_kLayers[0].m_fWeight, 1.0f);
}

TEST_F(KfmTool, TextBodyForms)
{
    const std::string kDir = KfmTestDir();
    struct Row
    {
        const char *m_pcWhat;
        std::vector<std::string> m_kLines;
        // 0 for a body that loads, 14 for one that is refused part way.
        ui32x m_uiResult;
    };
    const std::string kAnim = "ANIMATION#EVENTCODE 1#a#a.kf#INDEX 0";
    // The first row must stay first, as the test loads it again by index below. The last two rows
    // load although a transition has no animation to belong to or the end line is absent.
    const Row akRows[] = {
        {"legacy 1.5: no chain field, one pair", {";AnImmerse Version 1.5", kAnim, "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 0.5#end#start"}, 0},
        {"legacy 1.5 ignores the default paths", {";AnImmerse Version 1.5", "DEFAULTPATHS#1", kAnim}, 0},
        {"DEFAULTPATHS 0 then a path line", {";Tolvanek KFM File Version 1.1", "DEFAULTPATHS#0", "DEFAULTNIFPATH#x\\"}, 14},
        {"default paths cut short", {";Tolvanek KFM File Version 1.1", "DEFAULTPATHS#1", "DEFAULTNIFPATH#x\\"}, 14},
        {"unknown first token", {";Tolvanek KFM File Version 1.1", "MODELS#a#b"}, 14},
        {"missing field", {";Tolvanek KFM File Version 1.1", "MODEL#a"}, 14},
        {"wrong keyword", {";Tolvanek KFM File Version 1.1", "ANIMATION#EVENT 1#a#a.kf#INDEX 0"}, 14},
        {"unknown type", {";Tolvanek KFM File Version 1.1", kAnim, "\tTRANSITION#EVENTCODE 2#TYPE FADE#DURATION 1"}, 14},
        {"pairs cut short", {";Tolvanek KFM File Version 1.1", kAnim, "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 1#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 2#a#b"}, 14},
        {"a transition before any animation", {";Tolvanek KFM File Version 1.1", "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 1#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0"}, 0},
        {"no end line", {";Tolvanek KFM File Version 1.1", kAnim}, 0},
    };
    for (const Row &rkRow : akRows)
    {
        NiKFMTool kTool;
        EXPECT_EQ(LoadText(kTool, kDir, KfmLines(rkRow.m_kLines)), rkRow.m_uiResult) << rkRow.m_pcWhat;
    }
    // The legacy transition reads one pair.
    NiKFMTool kLegacy;
    ASSERT_EQ(LoadText(kLegacy, kDir, KfmLines(akRows[0].m_kLines)), 0u);
    KT::Transition *pkTransition = kLegacy.GetTransition(1, 2);
    ASSERT_TRUE(pkTransition);
    ASSERT_EQ(pkTransition->m_kTextKeyPairs.size(), 1u);
    EXPECT_STREQ(pkTransition->m_kTextKeyPairs[0].GetStartKey(), "end");
    // What came before a damaged line stays.
    NiKFMTool kDamaged;
    // The load stops at BAD and reports it, but does not clear the tool, so a caller that ignores
    // the code is left with a partial set.
    EXPECT_EQ(LoadText(kDamaged, kDir, KfmLines({";Tolvanek KFM File Version 1.1", kAnim, "BAD"})), 14u);
    EXPECT_TRUE(kDamaged.GetSequence(1));
    // A second ANIMATION with the same code replaces the first and its transitions.
    NiKFMTool kReplaced;
    ASSERT_EQ(LoadText(kReplaced, kDir,
                       KfmLines({";Tolvanek KFM File Version 1.1", kAnim,
                                 "\tTRANSITION#EVENTCODE 2#TYPE MORPH#DURATION 1#INTERMEDIATEANIMS 0#TEXTKEYPAIRS 0",
                                 "ANIMATION#EVENTCODE 1#b#b.kf#INDEX 4"})),
              0u);
    EXPECT_STREQ(kReplaced.GetSequence(1)->m_kName->c_str(), "b");
    EXPECT_EQ(kReplaced.GetTransition(1, 2), nullptr);
}

TEST_F(KfmTool, BinaryBodies)
{
    const std::string kDir = KfmTestDir();
    struct Row
    {
        const char *m_pcVersion;
        ui32x m_uiVersion;
    };
    // One layout is written for five versions, with the differences behind version checks, so each
    // format change is tested on both sides of its threshold.
    for (const Row &rkRow : {Row{"1.2.0", 0x01020000}, Row{"1.2.1", 0x01020100}, Row{"1.2.2", 0x01020200},
                             Row{"1.2.3", 0x01020300}, Row{"1.2.4", 0x01020400}})
    {
        const ui32x v = rkRow.m_uiVersion;
        KfmBinary kBin(rkRow.m_pcVersion);
        if (v < 0x01020300)
            kBin.U8(1).Str("Meshes\\").Str("Anims\\");
        kBin.Str("rider.nif").Str("Bip01");
        // From 1.2.2 the file brings its own default types and durations; before that the tool
        // falls back on built-in ones, checked below through the default-1 transition.
        if (v >= 0x01020200)
            kBin.U32(KT::TYPE_BLEND).U32(KT::TYPE_MORPH).F32(0.4f).F32(0.6f);
        kBin.U32(2);
        // Sequence 1: a blend with a pair, a default-1 and a chain.
        kBin.U32(1).Str("walk").Str("walk.kf").U32(0).U32(3);
        // Target, type, duration, count of pairs with their keys, then count of chain items.
        kBin.U32(2).U32(KT::TYPE_BLEND).F32(0.25f).U32(1).Str("end").Str("start").U32(0);
        // For a default type the record ends with the type: no duration, pairs or chain follow.
        kBin.U32(3).U32(KT::TYPE_DEFAULT_1);
        kBin.U32(4).U32(KT::TYPE_CHAIN).F32(0.5f).U32(0);
        // Before 1.2.4 the chain also lists its source, here sequence 1 with 9.0. The loader has
        // to drop that item, so that each version ends with the single item 2 at -1.0.
        if (v < 0x01020400)
            kBin.U32(2).U32(1).F32(9.0f).U32(2).F32(-1.0f);
        else
            kBin.U32(1).U32(2).F32(-1.0f);
        kBin.U32(2).Str(nullptr).Str("run.kf").U32(1).U32(0);
        kBin.U32(1).U32(7).Str("upper").U32(1).U32(1).U32(5).F32(0.5f).F32(0.1f).F32(0.2f);
        // The synchronize code closes a layer from 1.2.1 on. In 1.2.0 it is not in the file and
        // reads as NONE.
        if (v >= 0x01020100)
            kBin.U32(9);
        NiKFMTool kTool;
        ASSERT_EQ(kTool.LoadFile(KfmWrite(kDir + "set.kfm", kBin.Bytes()).c_str()), KT::KFM_SUCCESS) << rkRow.m_pcVersion;
        const char *pcPrefix = v < 0x01020300 ? "Meshes\\" : "";
        EXPECT_EQ(std::string(kTool.GetModelPath()), std::string(pcPrefix) + "rider.nif");
        EXPECT_EQ(std::string(kTool.GetSequence(2)->m_kFilename->c_str()),
                  std::string(v < 0x01020300 ? "Anims\\" : "") + "run.kf");
        EXPECT_FALSE(kTool.GetSequence(2)->m_kName);
        KT::Transition *pkDefault = kTool.GetTransition(1, 3);
        ASSERT_TRUE(pkDefault);
        // Default-1 resolves to the first stored pair, blend at 0.4, from 1.2.2 on. Older files
        // give morph at 0.1.
        EXPECT_EQ(kTool.GetEffectiveType(pkDefault), v >= 0x01020200 ? KT::TYPE_BLEND : KT::TYPE_MORPH);
        EXPECT_EQ(kTool.GetEffectiveDuration(pkDefault), v >= 0x01020200 ? 0.4f : 0.1f);
        KT::Transition *pkChain = kTool.GetTransition(1, 4);
        ASSERT_EQ(pkChain->m_kChain.size(), 1u) << rkRow.m_pcVersion;
        EXPECT_EQ(pkChain->m_kChain[0].m_uiSequenceID, 2u);
        EXPECT_EQ(pkChain->m_kChain[0].m_fDuration, -1.0f);
        EXPECT_EQ(kTool.GetTransition(1, 2)->m_kTextKeyPairs.size(), 1u);
        KT::LayerGroup *pkGroup = kTool.GetLayerGroup(7);
        ASSERT_TRUE(pkGroup);
        ASSERT_EQ(pkGroup->m_kLayers.size(), 1u);
        EXPECT_EQ(pkGroup->m_kLayers[0].m_uiSynchronizeEventCode, v >= 0x01020100 ? 9u : KT::NONE);
        EXPECT_EQ(pkGroup->m_kLayers[0].m_fEaseOutTime, 0.2f);

        // Every cut of the body is damaged; nothing reads past the end.
        std::string kBytes = kBin.Bytes();
        size_t uiBody = kBytes.find('\n') + 1;
        // Begins with an empty body and tries every third length. The cut stays below the full
        // size, so at least one byte is missing each time.
        for (size_t uiCut = uiBody; uiCut < kBytes.size(); uiCut += 3)
        {
            NiKFMTool kCut;
            EXPECT_EQ(kCut.LoadFile(KfmWrite(kDir + "cut.kfm", kBytes.substr(0, uiCut)).c_str()),
                      KT::KFM_ERR_FILE_FORMAT)
                << rkRow.m_pcVersion << " cut at " << uiCut;
        }
    }
    // Counts and lengths beyond the bytes left are refused before anything is made.
    for (const std::string &kBytes :
         {KfmBinary("1.2.4").Str("a").Str("b").U32(0).U32(0).F32(0).F32(0).U32(0x7FFFFFFF).Bytes(),
          KfmBinary("1.2.4").U32(0x7FFFFFF0).Bytes(),
          KfmBinary("1.2.4").Str("a").Str("b").U32(0).U32(0).F32(0).F32(0).U32(1).U32(1).Str("x").Str("y").U32(0).U32(
              0x10000000).Bytes()})
    {
        // In turn: a sequence count of 0x7FFFFFFF with no bytes after it, a first string of length
        // 0x7FFFFFF0, and one sequence that claims 0x10000000 transitions. Trusting such a number
        // would mean a huge allocation.
        NiKFMTool kTool;
        EXPECT_EQ(kTool.LoadFile(KfmWrite(kDir + "big.kfm", kBytes).c_str()), KT::KFM_ERR_FILE_FORMAT);
    }
}

TEST_F(KfmTool, PathResolution)
{
    struct Row
    {
        const char *m_pcBase;
        const char *m_pcRelative;
        const char *m_pcResult;
    };
    const Row akRows[] = {
        {"C:\\a\\b\\c\\d\\", "..\\..\\x.kf", "C:\\a\\b\\x.kf"},
        {"a\\b\\c\\d\\", "..\\..\\x.kf", "a\\b\\x.kf"},
        {"data/riders/", "../meshes/x.nif", "data/meshes/x.nif"},
        {"base\\", "x.kf", "base\\x.kf"},
        {"C:\\", "..\\x.kf", "C:\\x.kf"},
        {"nofolder", "..\\x.kf", "nofolder"
                                 "x.kf"},
        {nullptr, "x.kf", nullptr},
    };
    for (const Row &rkRow : akRows)
    {
        NiKFMTool kTool(rkRow.m_pcBase);
        const char *pcResult = kTool.ResolvePath(rkRow.m_pcRelative);
        if (!rkRow.m_pcResult)
        {
            EXPECT_EQ(pcResult, nullptr);
        }
        else
        {
            EXPECT_STREQ(pcResult, rkRow.m_pcResult) << rkRow.m_pcRelative;
        }
    }
    // Longer than a path can be: none, and nothing written past the limit.
    NiKFMTool kLong(std::string(250, 'a').append("\\").c_str());
    // The base has 250 + 1 characters and the name 13, together 264.
    EXPECT_EQ(kLong.ResolvePath("0123456789.kf"), nullptr);
    // Absolute names stay as they are.
    NiKFMTool kTool("base\\");
    kTool.SetModelPath("D:\\models\\x.nif");
    EXPECT_STREQ(kTool.GetFullModelPath(), "D:\\models\\x.nif");
    kTool.SetModelPath("\\\\server\\x.nif");
    EXPECT_STREQ(kTool.GetFullModelPath(), "\\\\server\\x.nif");
    kTool.SetModelPath(nullptr);
    EXPECT_EQ(kTool.GetFullModelPath(), nullptr);
    // Without a base a relative name has nothing to be resolved against, so the full path is null
    // rather than the bare name.
    NiKFMTool kNoBase;
    kNoBase.SetModelPath("x.nif");
    EXPECT_EQ(kNoBase.GetFullModelPath(), nullptr);
}

TEST_F(KfmTool, TransitionsAndChains)
{
    NiKFMTool kTool;
    for (ui32x ui = 1; ui <= 4; ui++)
        ASSERT_EQ(kTool.AddSequence(ui, "s", "s.kf", ui), KT::KFM_SUCCESS);
    EXPECT_EQ(kTool.AddTransition(9, 1, KT::TYPE_BLEND, 1.0f), KT::KFM_ERR_SEQUENCE);
    ASSERT_EQ(kTool.AddTransition(1, 2, KT::TYPE_BLEND, 1.0f), KT::KFM_SUCCESS);
    struct Row
    {
        ui32x m_uiSrc;
        ui32x m_uiDes;
        const char *m_pcStart;
        const char *m_pcTarget;
        ui32x m_uiResult;
    };
    // Each row differs in what is wrong: an unknown source, a missing transition, and no key at
    // all. A start key without a target key is accepted.
    const Row akPairs[] = {{9, 2, "a", "b", 2}, {1, 3, "a", "b", 3}, {1, 2, nullptr, nullptr, 6}, {1, 2, "a", nullptr, 0}};
    for (const Row &rkRow : akPairs)
        EXPECT_EQ(kTool.AddTextKeyPair(rkRow.m_uiSrc, rkRow.m_uiDes, rkRow.m_pcStart, rkRow.m_pcTarget), rkRow.m_uiResult);
    EXPECT_EQ(kTool.AddChainItem(1, 2, 3, 1.0f), KT::KFM_ERR_TRANSITION_TYPE);
    // A default-1 transition changed to another type takes the default's duration.
    ASSERT_EQ(kTool.AddTransition(1, 4, KT::TYPE_DEFAULT_1, 0.0f), KT::KFM_SUCCESS);
    // Set after the transition was added, so the default must be looked up at the time of use and
    // not when the transition is made.
    kTool.SetDefaults(KT::TYPE_BLEND, KT::TYPE_CROSSFADE, 0.7f, 0.9f);
    // Default-1 now means a blend, so the transition takes text keys.
    EXPECT_EQ(kTool.AddTextKeyPair(1, 4, "end", "start"), KT::KFM_SUCCESS);
    // The explicit type ends the link to the defaults: the duration becomes 0.7 and the pair added
    // above is dropped, as a morph keeps none.
    kTool.SetTransitionType(kTool.GetTransition(1, 4), KT::TYPE_MORPH);
    EXPECT_EQ(kTool.GetTransition(1, 4)->m_fDuration, 0.7f);
    EXPECT_TRUE(kTool.GetTransition(1, 4)->m_kTextKeyPairs.empty());

    // 1 -> 2 through 3, then 1 -> 3 through 2: its hop 1 -> 2 leads back through 1 -> 3.
    ASSERT_EQ(kTool.AddTransition(1, 2, KT::TYPE_CHAIN, 0.0f), KT::KFM_SUCCESS);
    EXPECT_EQ(kTool.AddChainItem(1, 2, 3, -1.0f), KT::KFM_SUCCESS);
    ASSERT_EQ(kTool.AddTransition(1, 3, KT::TYPE_CHAIN, 0.0f), KT::KFM_SUCCESS);
    // Playing 1 to 3 would need 1 to 2, which goes through 3 and so needs 1 to 3 again, without
    // end.
    EXPECT_EQ(kTool.AddChainItem(1, 3, 2, -1.0f), KT::KFM_ERR_CHAIN_TOO_LONG);
    // The refused item is taken out again; a failed call leaves the chain as it was.
    EXPECT_TRUE(kTool.GetTransition(1, 3)->m_kChain.empty());
    // Through another sequence the hop leaves from that one: no loop.
    EXPECT_EQ(kTool.AddChainItem(1, 3, 4, -1.0f), KT::KFM_SUCCESS);
    // With 4 in front the hops are 1 to 4, 4 to 2 and 2 to 3. The chained transition 1 to 2 is no
    // longer among them.
    EXPECT_EQ(kTool.AddChainItem(1, 3, 2, -1.0f), KT::KFM_SUCCESS);
    EXPECT_EQ(kTool.AddLayer(5, 1, 0, 1.0f, 0.0f, 0.0f, KT::NONE), KT::KFM_ERR_LAYER_GROUP);
}

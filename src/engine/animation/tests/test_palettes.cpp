// Object palettes (names found in a scene and remembered) and string palettes (strings by
// offset in one buffer): lookups, growth, clones and stream forms.
#include "AnimTest.h"
#include "engine/animation/NiPalettes.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiNode.h"

namespace
{
// Checks the two palettes through their public calls and through saved bytes. The object palette
// tests build a small node tree, look names up so that entries are remembered, then clone or save
// the tree together with the palette and check that the links follow. The string palette tests add
// strings, read them back by offset and compare the buffer size with the bytes used. The bad input
// tests assemble stream bytes by hand, so that one wrong field at a time reaches the loader. A
// lookup on an object palette can itself add an entry, so the order of lookups decides the counts
// expected later.
typedef AnimTest Palettes;

// The node comes back as a raw pointer with no owner, so the caller must put it in a NiPointer or
// attach it to a parent that is held.
NiNode *NamedNode(const char *_pcName)
{
    NiNode *pkNode = new NiNode;
    pkNode->SetName(_pcName);
    return pkNode;
}
} // namespace

TEST_F(Palettes, ObjectLookups)
{
    NiPointer<NiNode> spRoot = NamedNode("Root");
    NiNode *pkArm = NamedNode("Arm");
    NiNode *pkHand = NamedNode("Hand");
    spRoot->AttachChild(pkArm);
    pkArm->AttachChild(pkHand);
    NiPointer<NiDefaultAVObjectPalette> spPalette = new NiDefaultAVObjectPalette(spRoot);

    // Not in the scene: none, nothing added; found later once the scene holds it.
    EXPECT_EQ(spPalette->GetAVObject("Foot"), nullptr);
    // A miss must not be remembered: a stored empty answer for "Foot" would hide the node attached
    // just below.
    EXPECT_EQ(spPalette->GetCount(), 0u);
    NiNode *pkFoot = NamedNode("Foot");
    spRoot->AttachChild(pkFoot);
    EXPECT_EQ(spPalette->GetAVObject("Foot"), pkFoot);

    // Found once, kept under the name even after the object is renamed.
    EXPECT_EQ(spPalette->GetAVObject("Hand"), pkHand);
    pkHand->SetName("Paw");
    // This answer comes from the stored entry, since no node in the scene is called "Hand" any
    // more.
    EXPECT_EQ(spPalette->GetAVObject("Hand"), pkHand);
    // Names are matched with case, and this second miss adds nothing, so the count stays at the
    // two hits, "Foot" and "Hand".
    EXPECT_EQ(spPalette->GetAVObject("hand"), nullptr);
    EXPECT_EQ(spPalette->GetCount(), 2u);

    // Setting null removes the entry instead of storing an empty one, which takes the count from 2
    // to 1.
    spPalette->SetAVObject("Hand", nullptr);
    EXPECT_EQ(spPalette->GetCount(), 1u);
    // The name given here is the key, and it need not be the object's own name.
    spPalette->SetAVObject("Other", pkArm);
    EXPECT_EQ(spPalette->GetAVObject("Other"), pkArm);

    // Without a scene only the entries answer.
    spPalette->SetScene(nullptr);
    // "Arm" was never looked up under that name, so without a scene to search it is unknown,
    // although the same node still answers to "Other".
    EXPECT_EQ(spPalette->GetAVObject("Arm"), nullptr);
    EXPECT_EQ(spPalette->GetAVObject("Other"), pkArm);
}

TEST_F(Palettes, ObjectPaletteCloneAndStream)
{
    NiPointer<NiNode> spRoot = NamedNode("Root");
    NiNode *pkArm = NamedNode("Arm");
    spRoot->AttachChild(pkArm);
    NiPointer<NiDefaultAVObjectPalette> spPalette = new NiDefaultAVObjectPalette(spRoot);
    // Called for its side effect: the entry for "Arm" must exist before the palette is cloned and
    // saved.
    spPalette->GetAVObject("Arm");

    // Cloned with the scene, the clone points into the cloned scene.
    NiCloningProcess kCloning;
    // Both clones must go through the same kCloning, because it links originals to their copies.
    // With separate processes the palette clone could not end up at this root clone.
    NiPointer<NiObject> spRootClone = spRoot->CloneWithProcess(kCloning);
    NiPointer<NiObject> spPaletteClone = spPalette->CloneWithProcess(kCloning);
    NiDefaultAVObjectPalette *pkClone = NiDynamicCast<NiDefaultAVObjectPalette>(spPaletteClone);
    ASSERT_NE(pkClone, nullptr);
    EXPECT_EQ(pkClone->GetScene(), spRootClone);
    NiAVObject *pkArmClone = pkClone->GetAVObject("Arm");
    ASSERT_NE(pkArmClone, nullptr);
    EXPECT_NE(pkArmClone, pkArm);
    EXPECT_EQ(pkArmClone->GetParent(), spRootClone);

    // Saved with its scene, loaded back equal and re-saved alike.
    std::string kBytes = Save({spRoot, spPalette});
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
    ASSERT_EQ(kStream.GetRootObjectCount(), 2u);
    // Root objects come back in the order they were passed to Save, so the scene is 0 and the
    // palette is 1.
    NiDefaultAVObjectPalette *pkLoaded = NiDynamicCast<NiDefaultAVObjectPalette>(kStream.GetRootObjectAt(1));
    ASSERT_NE(pkLoaded, nullptr);
    EXPECT_TRUE(spPalette->IsEqual(pkLoaded));
    EXPECT_EQ(pkLoaded->GetScene(), kStream.GetRootObjectAt(0));
    EXPECT_EQ(Save({kStream.GetRootObjectAt(0), pkLoaded}), kBytes);
    AnimDumpSeed("anim_object_palette.nif", kBytes);
}

TEST_F(Palettes, StringPaletteGrowth)
{
    struct Case
    {
        ui32x m_uiInitial;
        std::vector<const char *> m_kStrings;
        std::vector<ui32x> m_kOffsets;
        ui32x m_uiSize;
    };
    // Each string takes its length plus a closing zero, and equal strings are stored again, not
    // merged. The sizes fit a buffer that doubles when full: "abc" and "de" need 4 + 3 = 7 bytes,
    // so 4 grows to 8; with an initial 10, the three strings need 4 + 4 + 7 = 15, so 10 grows to
    // 20.
    const Case akCases[] = {
        {0, {"abc"}, {0}, 4},
        {0, {"abc", "de"}, {0, 4}, 8},
        {0, {"a", "a", "a"}, {0, 2, 4}, 8},
        {10, {"abc", "abc", "abcdef"}, {0, 4, 8}, 20},
        {3, {""}, {0}, 3},
    };
    for (const Case &rkCase : akCases)
    {
        NiPointer<NiStringPalette> spPalette = new NiStringPalette(rkCase.m_uiInitial);
        for (size_t ui = 0; ui < rkCase.m_kStrings.size(); ui++)
        {
            EXPECT_EQ(spPalette->AddString(rkCase.m_kStrings[ui]), rkCase.m_kOffsets[ui]);
        }
        // Read back in a second pass, after the last growth, so that strings added early are shown
        // to survive the buffer being enlarged.
        for (size_t ui = 0; ui < rkCase.m_kStrings.size(); ui++)
        {
            EXPECT_STREQ(spPalette->GetString(rkCase.m_kOffsets[ui]), rkCase.m_kStrings[ui]);
        }
        EXPECT_EQ(spPalette->GetSize(), rkCase.m_uiSize);
        // The first unused offset is already out of range and gives null, even where the buffer
        // has spare bytes behind it.
        EXPECT_EQ(spPalette->GetString(spPalette->GetUsed()), nullptr);
    }
}

TEST_F(Palettes, StringPaletteStream)
{
    // The initial 64 bytes are more than the two strings need, so size and used differ before
    // saving and the trimming on save shows.
    NiPointer<NiStringPalette> spPalette = new NiStringPalette(64);
    spPalette->AddString("Bip01 Head");
    spPalette->AddString("NiTransformController");
    // Saved: size = used, so the loaded palette equals a palette of exactly those bytes.
    std::string kBytes = Save({spPalette});
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes));
    NiStringPalette *pkLoaded = NiDynamicCast<NiStringPalette>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    EXPECT_EQ(pkLoaded->GetSize(), pkLoaded->GetUsed());
    EXPECT_EQ(pkLoaded->GetUsed(), spPalette->GetUsed());
    // "Bip01 Head" has 10 characters and a zero, so the second string starts at offset 11.
    EXPECT_STREQ(pkLoaded->GetString(11), "NiTransformController");
    EXPECT_EQ(Save({pkLoaded}), kBytes);
    AnimDumpSeed("anim_string_palette.nif", kBytes);
    // Clones share the palette.
    NiPointer<NiObject> spClone = spPalette->Clone();
    EXPECT_EQ((NiObject *)spClone, (NiObject *)spPalette);

    // Bad forms fail the load.
    struct Bad
    {
        const char *m_pcWhat;
        std::string m_kBody;
    };
    // Lays out a palette body as size, raw bytes, used. The two numbers are given apart from the
    // bytes, so they can contradict them.
    auto fnBody = [](ui32x _uiSize, const std::string &_kBytes, ui32x _uiUsed) {
        AnimNif kNif(NiStream::MakeVersion(10, 2, 0, 0));
        kNif.U32(_uiSize);
        std::string kBody = kNif.Bytes() + _kBytes;
        AnimNif kUsed(NiStream::MakeVersion(10, 2, 0, 0));
        kUsed.U32(_uiUsed);
        return kBody + kUsed.Bytes();
    };
    // The explicit length 4 keeps the zero inside the first string; built from the literal alone
    // it would stop at "abc" and the case would test something else.
    const Bad akBad[] = {
        {"used beyond the size", fnBody(4, std::string("abc\0", 4), 5)},
        {"used not ending with a zero", fnBody(4, "abcd", 4)},
        {"size beyond the file", fnBody(1000, "ab", 2)},
    };
    for (const Bad &rkBad : akBad)
    {
        AnimNif kNif(NiStream::MakeVersion(10, 2, 0, 0));
        kNif.OneObject("NiStringPalette");
        std::string kFile = kNif.Bytes() + rkBad.m_kBody;
        AnimNif kRoot(NiStream::MakeVersion(10, 2, 0, 0));
        kRoot.Root();
        kFile += kRoot.Bytes();
        NiStream kBadStream;
        EXPECT_FALSE(Load(kBadStream, kFile)) << rkBad.m_pcWhat;
    }
}

TEST_F(Palettes, ObjectPaletteBadInput)
{
    struct Case
    {
        const char *m_pcWhat;
        // Scene and entry are object numbers in the file: 1 is the string palette, which is not a
        // scene object, and 0xFFFFFFFF stands for no object.
        ui32x m_uiScene;
        ui32x m_uiCount;
        ui32x m_uiEntry;
        bool m_bLoads;
    };
    const Case akCases[] = {
        {"an entry of another class", 0xFFFFFFFF, 1, 1, false},
        {"a scene of another class", 1, 0, 0, false},
        {"a count beyond the bytes", 0xFFFFFFFF, 1000, 0xFFFFFFFF, false},
        {"an entry without object is skipped", 0xFFFFFFFF, 1, 0xFFFFFFFF, true},
    };
    for (const Case &rkCase : akCases)
    {
        AnimNif kNif(NiStream::MakeVersion(10, 2, 0, 0));
        kNif.Objects({"NiDefaultAVObjectPalette", "NiStringPalette"});
        kNif.ObjectStart().U32(rkCase.m_uiScene).U32(rkCase.m_uiCount);
        // At most one name and entry pair is written whatever the count says, so a count of 1000
        // runs past the data.
        if (rkCase.m_uiCount)
            kNif.Str("Arm").U32(rkCase.m_uiEntry);
        // The second object is a valid empty string palette, so a failed load comes from the first
        // object's fields.
        kNif.ObjectStart().U32(0).U32(0).Roots({0});
        NiStream kStream;
        EXPECT_EQ(Load(kStream, kNif.Bytes()), rkCase.m_bLoads) << rkCase.m_pcWhat;
        if (rkCase.m_bLoads)
        {
            NiDefaultAVObjectPalette *pkPalette = NiDynamicCast<NiDefaultAVObjectPalette>(kStream.GetRootObjectAt(0));
            ASSERT_NE(pkPalette, nullptr);
            EXPECT_EQ(pkPalette->GetCount(), 0u);
        }
    }
}

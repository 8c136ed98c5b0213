// Tests of mouse edition on temporary copies of script files: containers made in edition mode
// record their script lines, the keys move and size them, and recording then saving rewrites
// exactly those lines, leaving backups with one time suffix.
#include "gui/Gui_MouseEdition.h"
#include "gui/tests/GuiTestTools.h"
#include <fstream>
#include <sstream>

using namespace gui_test;

namespace
{
// Only a failed open gives "<missing>". An empty file gives "", because the insertion marks the
// string stream as failed and leaves o's state alone. Binary mode keeps line endings untouched, so
// the tests can compare whole files byte for byte.
std::string Read(const std::string &_roPath)
{
    std::ifstream o(_roPath, std::ios::binary);
    std::stringstream oText;
    oText << o.rdbuf();
    return o ? oText.str() : "<missing>";
}
// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the code under test opens it. Existing content is replaced.
void Write(const std::string &_roPath, const std::string &_roText)
{
    std::ofstream(_roPath, std::ios::binary) << _roText;
}

const char s_szMenu[] = "func i32x build() {\n"
                        "  MountComponent(root, box);\n"
                        "  MoveTo(box, 10.0, 20.0);\n"
                        "  StretchTo(box, 100.0,50.0); // size\n"
                        "}\n";

class EditionTest : public ::testing::Test
{
protected:
    // The 1 builds the world in edition mode, which Box relies on when it expects debug data on
    // the new container.
    EditionTest() : w(1)
    {
        // A fixed save time makes the backup name predictable: menu.cnd is backed up as
        // menu.cnd.1234~.
        oList.m_fn_vSetSaveTime(1234);
        w.Manager().m_poMouseEditionList = &oList;
        root = w.Root();
        oMenu = oFolder.m_fn_oPath("menu.cnd");
        Write(oMenu, s_szMenu);
    }
    // The body runs before any member is destroyed, so the manager lets go of the list while both
    // still exist.
    ~EditionTest() override { w.Manager().m_poMouseEditionList = nullptr; }

    // A container placed and sized as the script's lines say, its lines recorded as the
    // script functions record them.
    Gui_CContainer *Box(const std::string &_roName, const std::string &_roFile, i32x _iMove = 3, i32x _iStretch = 4)
    {
        // Position (10, 20) and size 100 x 50 repeat the numbers in s_szMenu, so a key press of
        // one unit gives an easily predicted new line.
        Gui_CContainer *po = w.Mount(root, w.Container(_roName), 10, 20, 100, 50);
        Gui_CComponentDebugData *poDebug = po->m_poDebugData;
        EXPECT_NE(poDebug, nullptr);
        char a1024_c[1024] = "";
        poDebug->m_fn_vRecordMount(2, _roFile.c_str());
        // The buffer is filled again for the stretch line below. The first test still finds the
        // MoveTo text afterwards, so the record has to hold its own copy and not this pointer.
        fn_vReadScriptLine(_iMove, _roFile.c_str(), a1024_c);
        poDebug->m_fn_vRecordMoveTo(_iMove, _roFile.c_str(), a1024_c);
        fn_vReadScriptLine(_iStretch, _roFile.c_str(), a1024_c);
        poDebug->m_fn_vRecordStretchTo(_iStretch, _roFile.c_str(), a1024_c);
        // Making the container editable also enters it in oList's editables, and clearing the flag
        // takes it out again; the first test checks both.
        poDebug->m_fn_vSetEditable(1);
        return po;
    }

    Gui_CMouseEditionList oList; // outlives the manager, as the program's list does
    LogCapture oLog;
    Test_CTempFolder oFolder;
    World w;
    Gui_CObject *root = nullptr;
    std::string oMenu;
};
} // namespace

TEST_F(EditionTest, ContainersRecordTheirLinesAndTheKeysMoveAndSizeThem)
{
    Gui_CContainer *po = Box("box", oMenu);
    const Gui_CComponentDebugData &ro = *po->m_poDebugData;
    EXPECT_EQ(ro.m_iMountLine, 2);
    EXPECT_EQ(ro.m_iMoveLine, 3);
    EXPECT_EQ(ro.m_oMoveText, "  MoveTo(box, 10.0, 20.0);\n");
    EXPECT_EQ(ro.m_iStretchLine, 4);
    EXPECT_EQ(ro.m_bStretchEditableFile, 1);
    EXPECT_EQ(oList.m_fn_roGetEditables(), std::vector<Gui_CComponent *>{po});
    // Each key changes one value by one unit: D takes x from 10 to 11, S takes y from 20 to 21, H
    // takes the width from 100 to 101 and T takes the height from 50 to 49.
    po->m_fn_vEditMoveKey('D');
    po->m_fn_vEditMoveKey('S');
    po->m_fn_vEditSizeKey('H');
    po->m_fn_vEditSizeKey('T');
    EXPECT_FLOAT_EQ(po->m_fLocalX, 11.0f);
    EXPECT_FLOAT_EQ(po->m_fLocalY, 21.0f);
    EXPECT_FLOAT_EQ(po->m_fSizeX, 101.0f);
    EXPECT_FLOAT_EQ(po->m_fSizeY, 49.0f);
    po->m_poDebugData->m_fn_vSetAvailableUpdates(1, 0);
    po->m_fn_vEditMoveKey('D');
    EXPECT_FLOAT_EQ(po->m_fLocalX, 11.0f) << "moving was made unavailable";
    po->m_poDebugData->m_fn_vSetEditable(0);
    EXPECT_TRUE(oList.m_fn_roGetEditables().empty());
}

TEST_F(EditionTest, RecordingThenSavingRewritesExactlyTheChangedLines)
{
    Gui_CContainer *po = Box("box", oMenu);
    po->m_fn_vEditMoveKey('D');
    po->m_fn_vEditMoveKey('D');
    po->m_fn_vEditSizeKey('H');
    // Pending updates count the lines to rewrite, not the key presses: two moves share the MoveTo
    // line and the sizing needs the StretchTo line.
    EXPECT_EQ(po->m_poDebugData->m_fn_iComputePendingUpdates(), 2) << "moved twice and sized once";
    oList.m_fn_vRecordUpdates();
    // An ASSERT stops the test here, so the indexed reads below cannot run on a shorter list.
    ASSERT_EQ(oList.m_fn_iGetNumUpdates(), 2);
    EXPECT_EQ(oList.m_fn_roGetUpdate(0).iLine, 3);
    // The text is rebuilt from the current values, 10 + 1 + 1 = 12.0, with the indentation kept
    // and the spaces after commas gone. The old "// size" comment is dropped from the stretch line
    // in the same way.
    EXPECT_EQ(oList.m_fn_roGetUpdate(0).oText, "  MoveTo(box,12.0,20.0);\n");
    EXPECT_EQ(oList.m_fn_roGetUpdate(1).oText, "  StretchTo(box,101.0,50.0);\n");
    EXPECT_TRUE(oLog.m_fn_bHas("*** recording updates... ***"));
    EXPECT_TRUE(oLog.m_fn_bHas("\t\tmod 2/2"));
    oList.m_fn_vSaveUpdates();
    // The marker is added on saving, not on recording, and goes before the newline. The other
    // three lines stay as they were.
    EXPECT_EQ(Read(oMenu), "func i32x build() {\n"
                           "  MountComponent(root, box);\n"
                           "  MoveTo(box,12.0,20.0); // modified by edition\n"
                           "  StretchTo(box,101.0,50.0); // modified by edition\n"
                           "}\n");
    EXPECT_EQ(Read(oMenu + ".1234~"), s_szMenu);
    EXPECT_EQ(oList.m_fn_iGetNumUpdates(), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("managing file <" + oMenu + ">"));
}

// File and line together identify an update. The second call finds the pair already there, logs it
// and replaces the text, so one update remains.
TEST_F(EditionTest, OneLineRecordedTwiceKeepsTheNewerText)
{
    oList.m_fn_vAddUpdate(3, oMenu.c_str(), "  MoveTo(box,1.0,1.0);\n");
    oList.m_fn_vAddUpdate(3, oMenu.c_str(), "  MoveTo(box,2.0,2.0);\n");
    EXPECT_TRUE(oLog.m_fn_bHas("record already present"));
    ASSERT_EQ(oList.m_fn_iGetNumUpdates(), 1);
    oList.m_fn_vSaveUpdates();
    EXPECT_EQ(Read(oMenu), "func i32x build() {\n"
                           "  MountComponent(root, box);\n"
                           "  MoveTo(box,2.0,2.0); // modified by edition\n"
                           "  StretchTo(box, 100.0,50.0); // size\n"
                           "}\n");
}

TEST_F(EditionTest, TwoFilesAreSavedAsTwoRunsWithOneSuffixAndTheListStaysSorted)
{
    const std::string oOther = oFolder.m_fn_oPath("a_other.cnd");
    Write(oOther, "one\ntwo\nthree\n");
    // The updates are added out of order. The list sorts them by file, then by line: a_other.cnd 1
    // and 3, then menu.cnd 3 and 4. Keeping a file's updates together lets each file be backed up
    // and rewritten once.
    oList.m_fn_vAddUpdate(4, oMenu.c_str(), "  StretchTo(box,5.0,6.0);\n");
    oList.m_fn_vAddUpdate(3, oOther.c_str(), "3\n");
    // This text already carries the marker, and the saved file must not show it twice.
    oList.m_fn_vAddUpdate(1, oOther.c_str(), "1 // modified by edition\n");
    oList.m_fn_vAddUpdate(3, oMenu.c_str(), "  MoveTo(box,7.0,8.0);\n");
    const i32x a4_iLines[] = {1, 3, 3, 4};
    for (i32x i = 0; i < 4; ++i)
        EXPECT_EQ(oList.m_fn_roGetUpdate(i).iLine, a4_iLines[i]);
    EXPECT_EQ(oList.m_fn_roGetUpdate(0).oFile, oOther);
    oList.m_fn_vSaveUpdates();
    EXPECT_EQ(Read(oOther), "1 // modified by edition\ntwo\n3 // modified by edition\n");
    EXPECT_EQ(Read(oOther + ".1234~"), "one\ntwo\nthree\n");
    EXPECT_EQ(Read(oMenu + ".1234~"), s_szMenu);
    EXPECT_NE(Read(oMenu).find("MoveTo(box,7.0,8.0); // modified by edition\n  StretchTo(box,5.0,6.0); // modified"),
              std::string::npos);
}

// Both changes are blocked for different reasons: the size by the DataCommon file name, the move
// by a second recorded caller.
TEST_F(EditionTest, SizesInDataCommonFilesAndMovesFromSeveralCallersAreNeverRewritten)
{
    const std::string oCommon = oFolder.m_fn_oPath("DataCommon_menu.cnd");
    Write(oCommon, s_szMenu);
    Gui_CContainer *po = Box("box", oCommon);
    EXPECT_EQ(po->m_poDebugData->m_bStretchEditableFile, 0);
    // Box has already recorded one MoveTo, so this second record raises the flag even though it
    // names the same file and line.
    po->m_poDebugData->m_fn_vRecordMoveTo(3, oCommon.c_str(), "  MoveTo(box, 1, 2);\n");
    EXPECT_EQ(po->m_poDebugData->m_bSeveralMoveCallers, 1);
    po->m_fn_vEditMoveKey('D');
    po->m_fn_vEditSizeKey('H');
    EXPECT_EQ(po->m_poDebugData->m_fn_iComputePendingUpdates(), 0);
    oList.m_fn_vRecordUpdates();
    oList.m_fn_vSaveUpdates();
    EXPECT_EQ(Read(oCommon), s_szMenu);
    // With no update for the file, saving does not move it aside, so no backup appears.
    EXPECT_EQ(Read(oCommon + ".1234~"), "<missing>");
}

TEST_F(EditionTest, BadLinesMissingFilesAndAFullListAreSkippedWithALogLine)
{
    Write(oMenu, "line one\nno call here\n  StretchTo(box)\n");
    Gui_CContainer *po = Box("box", oMenu, 2, 3);
    po->m_fn_vEditMoveKey('D');
    po->m_fn_vEditSizeKey('H');
    oList.m_fn_vRecordUpdates();
    EXPECT_EQ(oList.m_fn_iGetNumUpdates(), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("no MoveTo( and comma"));
    EXPECT_TRUE(oLog.m_fn_bHas("no StretchTo( and comma"));

    const std::string oMissing = oFolder.m_fn_oPath("missing.cnd");
    oList.m_fn_vAddUpdate(1, oMissing.c_str(), "x\n");
    oList.m_fn_vAddUpdate(1, oMenu.c_str(), "first\n");
    oList.m_fn_vSaveUpdates();
    EXPECT_TRUE(oLog.m_fn_bHas("can't move <" + oMissing + "> aside"));
    // The missing file is not created by the save, and its failure does not stop menu.cnd from
    // being rewritten.
    EXPECT_EQ(Read(oMissing), "<missing>");
    EXPECT_EQ(Read(oMenu), "first // modified by edition\nno call here\n  StretchTo(box)\n");

    // Saving emptied the list, so these lines fill it exactly to its limit.
    for (i32x i = 1; i <= Gui_CMouseEditionList::s_iMaxUpdates; ++i)
        oList.m_fn_vAddUpdate(i, oMenu.c_str(), "x\n");
    oLog.m_fn_vClear();
    oList.m_fn_vAddUpdate(999, oMenu.c_str(), "x\n");
    EXPECT_EQ(oList.m_fn_iGetNumUpdates(), Gui_CMouseEditionList::s_iMaxUpdates);
    EXPECT_TRUE(oLog.m_fn_bHas("256 updates already"));
    oList.m_fn_vAddUpdate(5, oMenu.c_str(), "y\n");
    EXPECT_EQ(oList.m_fn_roGetUpdate(4).oText, "y\n") << "a known line is still replaced";
}

TEST_F(EditionTest, AMountRecordedTwiceIsReported)
{
    Gui_CContainer *po = Box("box", oMenu);
    po->m_poDebugData->m_fn_vRecordMount(9, oMenu.c_str());
    EXPECT_TRUE(oLog.m_fn_bHas("'mount component' already detected"));
}

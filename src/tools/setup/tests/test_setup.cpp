// Setup on a temporary copy of the sample local database, driven through the dialog's queue
// with posted clicks and keys.
#include "tools/setup/SU_OptionsDialog.h"
#include "basic/tests/TempFolder.h"
#include "databaseserver/DBS_Manager.h"
#include "platform/win/Win_Test.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
// Runs the real dialog against a database file in a temporary folder and checks what it shows,
// returns and leaves on disk. A test stores known values, runs the dialog with clicks and keys
// posted from its ready hook, then compares the saved values or the raw bytes of the file. Storing
// and reloading each use a manager of their own, so the file is the only thing shared with the
// dialog. The input is posted in advance, and a queue that runs dry ends the dialog with -1.
struct SetupTest : testing::Test
{
    Test_CTempFolder m_oFolder;
    std::string m_oFile;
    void SetUp() override
    {
        Win_fn_vReset();
        SU_fn_vRegisterResources(nullptr);
        // The folder has to exist before m_fn_vWrite can create the file in it.
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("Database").c_str());
        m_oFile = m_oFolder.m_fn_oPath("Database/Local.cdb");
        std::string oSample = Test_CTempFolder::s_fn_oReadFile(ZV_CONTENT_DIR "/database/local.cdb");
        // An empty sample stops the set-up here, before it could be written out as the database.
        ASSERT_FALSE(oSample.empty());
        m_fn_vWrite(oSample);
    }
    void TearDown() override
    {
        Win_fn_vReset();
        Win_fn_vAddDialogTemplate(nullptr, SU_IDD_OPTIONS, nullptr);
    }
    void m_fn_vWrite(const std::string &_roBytes)
    {
        // Opening with "wb" drops the earlier content, so an empty string leaves a file of zero
        // length. A failed assertion ends only this helper, not the test that called it.
        FILE *pfFile = Plat_fn_pfOpen(m_oFile.c_str(), "wb");
        ASSERT_NE(pfFile, nullptr);
        fwrite(_roBytes.data(), 1, _roBytes.size(), pfFile);
        fclose(pfFile);
    }
    std::string m_fn_oBytes() const { return Test_CTempFolder::s_fn_oReadFile(m_oFile); }
    // Stores the two options through the database layer.
    void m_fn_vStore(f32x _fHardwareMouse, f32x _fFullscreen)
    {
        DBS_CManager oManager(nullptr);
        DBS_CDatabaseData *poDatabase = oManager.GetDatabaseData(oManager.CreateDatabase(DBS_DATABASE_LOCAL));
        ASSERT_TRUE(poDatabase->Load(m_oFile.c_str()));
        poDatabase->SetFloatData("GAM_option.gene_f_value", EROW_Key, SU_OPTION_HARDWARE_MOUSE, _fHardwareMouse);
        poDatabase->SetFloatData("GAM_option.gene_f_value", EROW_Key, SU_OPTION_FULLSCREEN, _fFullscreen);
        ASSERT_TRUE(poDatabase->Save(m_oFile.c_str(), false));
    }
    std::pair<f32x, f32x> m_fn_oReload()
    {
        // Returns the hardware mouse value first and fullscreen second. The load is checked with
        // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
        DBS_CManager oManager(nullptr);
        DBS_CDatabaseData *poDatabase = oManager.GetDatabaseData(oManager.CreateDatabase(DBS_DATABASE_LOCAL));
        EXPECT_TRUE(poDatabase->Load(m_oFile.c_str()));
        return {poDatabase->GetFloatData("GAM_option.gene_f_value", EROW_Key, SU_OPTION_HARDWARE_MOUSE),
                poDatabase->GetFloatData("GAM_option.gene_f_value", EROW_Key, SU_OPTION_FULLSCREEN)};
    }
    // Runs the dialog with this input posted once it is ready; the check boxes as shown.
    INT_PTR m_fn_iRun(const std::vector<std::pair<i32x, i32x>> &_roInput, UINT *_puiShown = nullptr, OptionsDialog **_ppoKeep = nullptr)
    {
        OptionsDialog oDialog(m_oFile.c_str());
        oDialog.m_fnOnReady = [&](HWND _hDlg) {
            // The boxes are read before the posted input is handled, so they show what was loaded,
            // not what the clicks made of it.
            if (_puiShown)
            {
                _puiShown[0] = IsDlgButtonChecked(_hDlg, SU_IDC_HARDWARE_MOUSE_CHECK);
                _puiShown[1] = IsDlgButtonChecked(_hDlg, SU_IDC_FULLSCREEN_CHECK);
            }
            // The first number is a control to click, with -1 for the dialog itself; 0 means a key
            // press, and the second number is then the key.
            for (auto &roInput : _roInput)
                if (roInput.first)
                    Win_fn_vPostClick(roInput.first == -1 ? _hDlg : GetDlgItem(_hDlg, roInput.first));
                else
                    Win_fn_vPostKey(_hDlg, roInput.second);
        };
        INT_PTR iResult = oDialog.DoModal(nullptr);
        // The dialog object is gone once this method returns, so the count is copied out for the
        // test.
        m_iCaptionPresses = oDialog.m_fn_iGetCaptionPresses();
        return iResult;
    }
    i32x m_iCaptionPresses = 0;
};

const std::pair<i32x, i32x> s_oClickOk = {SU_IDC_BUTTON, 0};
const std::pair<i32x, i32x> s_oEnter = {0, VK_RETURN};
} // namespace

TEST_F(SetupTest, StoredValuesReadTruncatedAndNegativeOff)
{
    struct SCase
    {
        f32x m_fHardwareMouse, m_fFullscreen;
        UINT m_uiHardwareMouse, m_uiFullscreen;
    };
    // 0.6 truncates to 0 and shows as off, 2.0 becomes 2 and shows as on, and 1e30 is capped at
    // the largest integer and still shows as on.
    const SCase a_oCases[] = {
        {0.6f, 2.0f, BST_UNCHECKED, BST_CHECKED},
        {-1.0f, 1.0f, BST_UNCHECKED, BST_CHECKED},
        {1.0f, 0.0f, BST_CHECKED, BST_UNCHECKED},
        {-0.5f, 1e30f, BST_UNCHECKED, BST_CHECKED},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_fHardwareMouse);
        m_fn_vStore(roCase.m_fHardwareMouse, roCase.m_fFullscreen);
        std::string oBefore = m_fn_oBytes();
        // 9 is no check box state, so a hook that never ran would fail the comparisons below.
        UINT a_uiShown[2] = {9, 9};
        EXPECT_EQ(m_fn_iRun({}, a_uiShown), -1) << "a queue that ends unanswered";
        EXPECT_EQ(a_uiShown[0], roCase.m_uiHardwareMouse);
        EXPECT_EQ(a_uiShown[1], roCase.m_uiFullscreen);
        // A value such as 0.6 shows as off but stays 0.6 in the file, because showing the dialog
        // writes nothing.
        EXPECT_EQ(m_fn_oBytes(), oBefore);
    }
}

TEST_F(SetupTest, OkOrEnterOnTheButtonSavesBothRows)
{
    // Each case gives the input and the pair expected on disk afterwards. Starting from off and
    // on, switching both boxes must save 1.0 and 0.0, and clicking one box twice must bring back
    // its first state.
    struct SCase
    {
        const char *m_szName;
        std::vector<std::pair<i32x, i32x>> m_oInput;
        std::pair<f32x, f32x> m_oSaved;
    };
    // Stored: 0.6 and 2.0 (shown off and on).
    const SCase a_oCases[] = {
        {"OK unchanged writes 1.0 for 2.0", {s_oClickOk}, {0.0f, 1.0f}},
        {"Enter on the focused button", {s_oEnter}, {0.0f, 1.0f}},
        {"both boxes switched", {{SU_IDC_HARDWARE_MOUSE_CHECK, 0}, {SU_IDC_FULLSCREEN_CHECK, 0}, s_oClickOk}, {1.0f, 0.0f}},
        {"a label click changes nothing", {{SU_IDC_FULLSCREEN_LABEL, 0}, s_oClickOk}, {0.0f, 1.0f}},
        {"a box clicked twice", {{SU_IDC_HARDWARE_MOUSE_CHECK, 0}, {SU_IDC_HARDWARE_MOUSE_CHECK, 0}, s_oClickOk}, {0.0f, 1.0f}},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szName);
        // Stored again for each case, because the save of the previous one has changed the file.
        m_fn_vStore(0.6f, 2.0f);
        EXPECT_EQ(m_fn_iRun(roCase.m_oInput), IDOK);
        EXPECT_EQ(m_fn_oReload(), roCase.m_oSaved);
    }
}

TEST_F(SetupTest, OkWithoutChangeWritesTheSameValues)
{
    m_fn_vStore(1.0f, 0.0f);
    EXPECT_EQ(m_fn_iRun({s_oClickOk}), IDOK);
    EXPECT_EQ(m_fn_oReload(), std::make_pair(1.0f, 0.0f));
    // The bytes are taken after the dialog's first save, so the comparison is between two files
    // the dialog wrote itself.
    std::string oFirst = m_fn_oBytes();
    EXPECT_EQ(m_fn_iRun({s_oClickOk}), IDOK);
    EXPECT_EQ(m_fn_oBytes(), oFirst) << "a second save of the same values gives the same file";
}

TEST_F(SetupTest, EscapeAndTheDefaultOkLeaveTheFileAlone)
{
    // Clicking a box, or pressing Tab from the button, moves the focus to a check box. Enter then
    // reaches the dialog as IDOK instead of a click on the button, so the run ends with IDOK but
    // saves nothing.
    const std::vector<std::vector<std::pair<i32x, i32x>>> a_oInputs = {
        {{0, VK_ESCAPE}},
        {{SU_IDC_HARDWARE_MOUSE_CHECK, 0}, {0, VK_ESCAPE}},
        // The focus on a check box: Enter is the dialog's OK, which writes nothing.
        {{SU_IDC_HARDWARE_MOUSE_CHECK, 0}, s_oEnter},
        {{0, VK_TAB}, s_oEnter},
    };
    // Runs parallel to the inputs: the entry at the same index is the expected result.
    const INT_PTR a_iResults[] = {IDCANCEL, IDCANCEL, IDOK, IDOK};
    m_fn_vStore(0.6f, 2.0f);
    // One snapshot serves all the cases, since none of them may write.
    std::string oBefore = m_fn_oBytes();
    for (size_t i = 0; i < a_oInputs.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_fn_iRun(a_oInputs[i]), a_iResults[i]);
        EXPECT_EQ(m_fn_oBytes(), oBefore);
    }
}

TEST_F(SetupTest, AnUnreadableFileIsNeverReplaced)
{
    // Two contents that cannot be loaded: plain text and a file of zero length.
    for (const std::string &roBytes : {std::string("not a database at all"), std::string()})
    {
        m_fn_vWrite(roBytes);
        UINT a_uiShown[2] = {9, 9};
        // The button still closes the dialog with IDOK although SaveOptions refuses, so the result
        // says nothing about whether a file was written.
        EXPECT_EQ(m_fn_iRun({{SU_IDC_HARDWARE_MOUSE_CHECK, 0}, s_oClickOk}, a_uiShown), IDOK);
        EXPECT_EQ(a_uiShown[0], UINT(BST_CHECKED)) << "the constructor's values";
        EXPECT_EQ(a_uiShown[1], UINT(BST_UNCHECKED));
        EXPECT_EQ(m_fn_oBytes(), roBytes);
        // Nor may a file with "~" added to the name be left beside it.
        EXPECT_FALSE(Plat_fn_bFileExists((m_oFile + "~").c_str()));
    }
    // A missing file is not created either.
    Plat_fn_bRemoveFile(m_oFile.c_str());
    EXPECT_EQ(m_fn_iRun({s_oClickOk}), IDOK);
    EXPECT_FALSE(Plat_fn_bFileExists(m_oFile.c_str()));
}

TEST_F(SetupTest, ControlsAreSetUpAndTheDialogDragsFromAnywhere)
{
    // Built directly rather than through m_fn_iRun, because the skin and label models are
    // inspected after the dialog has closed.
    OptionsDialog oDialog(m_oFile.c_str());
    std::string oButtonText;
    LONG_PTR lButtonStyle = 0;
    // The button's text and style have to be read in the hook, while its window still exists.
    oDialog.m_fnOnReady = [&](HWND _hDlg) {
        char a_cText[32];
        GetDlgItemText(_hDlg, SU_IDC_BUTTON, a_cText, sizeof(a_cText));
        oButtonText = a_cText;
        lButtonStyle = GetWindowLongPtr(GetDlgItem(_hDlg, SU_IDC_BUTTON), GWL_STYLE);
        // A click on the dialog itself arrives as WM_LBUTTONDOWN and is sent on as a caption
        // press, which gives the count of 1 below. The Escape after it ends the dialog.
        Win_fn_vPostClick(_hDlg);
        Win_fn_vPostKey(_hDlg, VK_ESCAPE);
    };
    EXPECT_EQ(oDialog.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(oButtonText, "OK");
    // The template creates a plain push button; the owner-drawn type comes from m_fn_vAttach.
    EXPECT_EQ(lButtonStyle & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(oDialog.m_fn_iGetCaptionPresses(), 1);
    EXPECT_TRUE(oDialog.m_fn_roGetSkin().m_fn_bHasBitmap());
    EXPECT_FALSE(oDialog.m_fn_roGetSkin().m_fn_bHasRegion()) << "no transparent colour: the window keeps its rectangle";
    const SkinLabel &roButton = oDialog.m_fn_roGetButton();
    EXPECT_EQ(roButton.m_fn_uiGetTextColour(SU_eColour_Normal), COLORREF(0));
    EXPECT_EQ(roButton.m_fn_uiGetTextColour(SU_eColour_Focus), COLORREF(0));
    EXPECT_EQ(roButton.m_fn_uiGetTextColour(SU_eColour_Hover), COLORREF(0xBCFFFD));
    EXPECT_EQ(roButton.m_fn_uiGetTextColour(SU_eColour_Disabled), COLORREF(0x81A4C6));
    EXPECT_EQ(oDialog.m_fn_roGetLabel(0).m_fn_roGetText(), "Hardware Mouse");
    EXPECT_EQ(oDialog.m_fn_roGetLabel(1).m_fn_roGetText(), "Fullscreen");
}

TEST_F(SetupTest, SetupAppRunsOneDialogAndEnds)
{
    SetupApp oApp(nullptr, m_oFile.c_str());
    EXPECT_FALSE(oApp.InitInstance());
    // Nothing is posted here, so the dialog ends unanswered and its -1 is handed on as the
    // application's result.
    EXPECT_EQ(oApp.m_fn_iGetResult(), -1);
    EXPECT_EQ(Win_fn_uiGetWindowCount(), 0u);
}

// The tweak dialog with the resource library present: registration, both lists, each property
// type in its control, the colour chooser and OK applying through the descriptors.
#include "gameframework/tests/GFTestSupport.h"
#include "gameframework/GFDialog.h"
#include "basic/Assert.h"
#include <map>

namespace
{
// A property of a test object: a map of texts keyed by property name.
struct STestObject
{
    // Values are read with operator[], so asking for a name that is absent inserts it with an
    // empty text instead of failing.
    std::map<std::string, std::string> m_oValues;
    // Log of writes as "name=value", oldest first. It lets a test tell a write of an unchanged
    // value from no write at all, which the map alone cannot show.
    std::vector<std::string> m_oWrites;
};

// A descriptor holds no value itself: both accessors cast the untyped object pointer to
// STestObject without a check, so it must be registered with an STestObject. The name is kept as a
// pointer, not copied, hence the literals below.
class CTestProperty : public GFTweakProperty
{
public:
    CTestProperty(i32x _iType, const char *_szName) : m_iType(_iType), m_szName(_szName) {}
    i32x m_fn_iGetType() const override { return m_iType; }
    const char *m_fn_szGetName() const override { return m_szName; }
    std::string m_fn_oGetValue(void *_pObject) const override { return static_cast<STestObject *>(_pObject)->m_oValues[m_szName]; }
    void m_fn_vSetValue(void *_pObject, const char *_szValue) const override
    {
        auto *poObject = static_cast<STestObject *>(_pObject);
        poObject->m_oValues[m_szName] = _szValue;
        std::string oWrite(m_szName);
        oWrite.append("=").append(_szValue);
        poObject->m_oWrites.push_back(oWrite);
    }

private:
    i32x m_iType;
    const char *m_szName;
};

// Fixture with a created window and its tweak dialog. The descriptors are declared before m_oList,
// which stores their addresses, and the whole set outlives the window because TearDown destroys
// that first.
struct GFTweakTest : GFDesktopTest
{
    std::unique_ptr<GFWindow> m_poWindow;
    GFSDialog *m_poDialog = nullptr;
    HWND m_hDlg = nullptr;
    CTestProperty m_oFlag{GF_C_iPropertyBool, "Flag"};
    CTestProperty m_oSpeed{GF_C_iPropertyFloat, "Speed"};
    CTestProperty m_oColour{GF_C_iPropertyColour, "Colour"};
    CTestProperty m_oCount{GF_C_iPropertyInt, "Count"};
    CTestProperty m_oName{GF_C_iPropertyText, "Name"};
    CTestProperty m_oPosition{GF_C_iPropertyVector, "Position"};
    // Type 3 has no control in the dialog: selecting this property shows neither box nor button
    // and raises one assert report.
    CTestProperty m_oOdd{3, "Odd"};
    // The order here fixes the property list indices used by the tests: 0 is Flag, 1 Speed, 2
    // Colour, up to 6 for Odd.
    GFTweakPropertyList m_oList{&m_oFlag, &m_oSpeed, &m_oColour, &m_oCount, &m_oName, &m_oPosition, &m_oOdd};
    STestObject m_oObject;

    void SetUp() override
    {
        GFDesktopTest::SetUp();
        // Must come before Create, since the dialog is made from this library's template. Without
        // the library GetTweakDialog returns null and the assertion below ends the setup.
        GFResource_fn_hInstall();
        m_poWindow = std::make_unique<GFWindow>();
        // The support code gets a plain pointer; m_poWindow remains the owner.
        GFTest_rpoWindow() = m_poWindow.get();
        ASSERT_NE(m_poWindow->Create(SW_SHOWNORMAL, 0, nullptr), nullptr);
        m_poDialog = m_poWindow->GetTweakDialog();
        ASSERT_NE(m_poDialog, nullptr);
        m_hDlg = m_poDialog->GetHandle();
        ASSERT_NE(m_hDlg, nullptr);
        // "truex" is deliberate: the dialog takes this spelling as a set flag, while a plain
        // "true" is reported as unparsable.
        m_oObject.m_oValues = {{"Flag", "truex"}, {"Speed", "12.5"}, {"Colour", "0.5 0.5 0.5"}, {"Count", "3"},
                               {"Name", "Rider"}, {"Position", "1 2 3"}, {"Odd", "?"}};
    }
    void TearDown() override
    {
        // The window goes before the base class cleans up, and before the members die, because the
        // dialog's registry still points at m_oObject. A test that has already reset the window
        // makes this a harmless no-op.
        m_poWindow.reset();
        GFDesktopTest::TearDown();
    }
    LRESULT m_fn_lItem(i32x _iId, UINT _uiMsg, WPARAM _wParam = 0, LPARAM _lParam = 0)
    {
        return SendDlgItemMessage(m_hDlg, _iId, _uiMsg, _wParam, _lParam);
    }
    // Selects an entry of a list as the user does: the selection, then its notification.
    void m_fn_vSelect(i32x _iList, i32x _iIndex)
    {
        m_fn_lItem(_iList, CB_SETCURSEL, WPARAM(_iIndex));
        // CB_SETCURSEL does not send CBN_SELCHANGE on its own, so without this message the dialog
        // would not learn of the new selection.
        SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(_iList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(m_hDlg, _iList)));
    }
    std::vector<std::string> m_fn_oItems(i32x _iList)
    {
        std::vector<std::string> oItems;
        for (LRESULT i = 0; i < m_fn_lItem(_iList, CB_GETCOUNT); ++i)
        {
            // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes, hence one more:
            // "Rider" has length 5 and needs 6 bytes.
            std::string oText(size_t(m_fn_lItem(_iList, CB_GETLBTEXTLEN, WPARAM(i))) + 1, '\0');
            m_fn_lItem(_iList, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(oText.data()));
            // Going through c_str() drops the extra terminator byte. Pushing oText itself would
            // store 6 characters, which do not compare equal to "Rider".
            oItems.push_back(oText.c_str());
        }
        return oItems;
    }
    std::string m_fn_oEditText()
    {
        char a_cText[300];
        GetDlgItemText(m_hDlg, GF_C_iIdEdit, a_cText, 300);
        return a_cText;
    }
    // Reads the control's own style bit. IsWindowVisible would also depend on the parent, and the
    // dialog starts hidden, so it would answer false for every control.
    bool m_fn_bShown(i32x _iId) { return (GetWindowLongPtr(GetDlgItem(m_hDlg, _iId), GWL_STYLE) & WS_VISIBLE) != 0; }
};
} // namespace

TEST_F(GFTweakTest, CreatedHiddenAndEndToggles)
{
    EXPECT_FALSE(IsWindowVisible(m_hDlg));
    EXPECT_EQ(GetParent(m_hDlg), m_poWindow->GetWindowHandle());
    // The first toggle goes through the frame's window procedure, the second fires the signal
    // directly; both must reach the same dialog slot. VK_HOME then shows that other keys leave it
    // alone.
    SendMessage(m_poWindow->GetWindowHandle(), WM_KEYDOWN, VK_END, 0);
    EXPECT_TRUE(IsWindowVisible(m_hDlg));
    RegSignal_KeyDown()->Fire2(VK_END, 0);
    EXPECT_FALSE(IsWindowVisible(m_hDlg));
    RegSignal_KeyDown()->Fire2(VK_HOME, 0);
    EXPECT_FALSE(IsWindowVisible(m_hDlg));
}

TEST_F(GFTweakTest, RegistrationAndCancellation)
{
    STestObject oOther;
    GFTweakPropertyList oOtherList{&m_oSpeed};
    GFTweakPropertyList oNeverRegistered{&m_oSpeed};
    // The report counter keeps growing, so the tests compare it with a reading taken beforehand,
    // not with fixed totals.
    ui32x uiReports = fn_uiAssertGetReportCount();
    RegSignal_TweakProperties()->Fire3(&m_oObject, &m_oList, "Rider");
    RegSignal_TweakProperties()->Fire3(&oOther, &oOtherList, "Rider"); // the first stays
    RegSignal_TweakProperties()->Fire3(&oOther, &oOtherList, "Camera");
    RegSignal_TweakProperties()->Fire3(nullptr, &oOtherList, "Bad");
    RegSignal_TweakProperties()->Fire3(&oOther, nullptr, "Bad");
    // Two of the five calls may report: the null object and the null list. The repeated name
    // "Rider" is turned down quietly.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 2);
    EXPECT_EQ(m_fn_oItems(GF_C_iIdObjectList), (std::vector<std::string>{"Rider", "Camera"}));
    EXPECT_EQ(m_poDialog->GetRegistry().at("Rider").m_pObject, &m_oObject);
    RegSignal_CancelTweakProperties()->Fire1(&oNeverRegistered);
    RegSignal_CancelTweakProperties()->Fire1(nullptr);
    // One of the two cancellations above reports, and neither removes an entry.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 3);
    EXPECT_EQ(m_poDialog->GetRegistry().size(), 2u);
    // Cancelling goes by the list's address, not by name. This list was also offered as "Rider"
    // but not kept there, so "Camera" goes and "Rider" stays.
    RegSignal_CancelTweakProperties()->Fire1(&oOtherList);
    EXPECT_EQ(m_fn_oItems(GF_C_iIdObjectList), (std::vector<std::string>{"Rider"}));
    EXPECT_EQ(m_poDialog->GetRegistry().count("Camera"), 0u);
}

TEST_F(GFTweakTest, EachPropertyTypeInItsControl)
{
    RegSignal_TweakProperties()->Fire3(&m_oObject, &m_oList, "Rider");
    m_fn_vSelect(GF_C_iIdObjectList, 0);
    EXPECT_EQ(m_fn_oItems(GF_C_iIdPropertyList), (std::vector<std::string>{"Flag", "Speed", "Colour", "Count", "Name", "Position", "Odd"}));
    struct
    {
        i32x m_iIndex;
        bool m_bCheck, m_bEdit, m_bColour;
        // Null means that the edit box is not used by this type and its text is not compared.
        const char *m_szEdit;
        bool m_bAssert;
    } a_oCases[] = {
        {0, true, false, false, nullptr, false}, {1, false, true, false, "12.5", false},
        {2, false, true, true, "0.5 0.5 0.5", false}, {3, false, true, false, "3", false},
        {4, false, true, false, "Rider", false},  {5, false, true, false, "1 2 3", false},
        {6, false, false, false, nullptr, true},
    };
    // The cases share one dialog, so each also checks that the previous type's controls are put
    // away: going from Colour to Count must hide the colour button yet keep the edit box.
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iIndex);
        ui32x uiReports = fn_uiAssertGetReportCount();
        m_fn_vSelect(GF_C_iIdPropertyList, roCase.m_iIndex);
        EXPECT_EQ(m_poDialog->GetSelectedProperty(), roCase.m_iIndex);
        EXPECT_EQ(m_fn_bShown(GF_C_iIdCheckBox), roCase.m_bCheck);
        EXPECT_EQ(m_fn_bShown(GF_C_iIdEdit), roCase.m_bEdit);
        EXPECT_EQ(m_fn_bShown(GF_C_iIdColour), roCase.m_bColour);
        if (roCase.m_szEdit)
        {
            EXPECT_EQ(m_fn_oEditText(), roCase.m_szEdit);
        }
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + (roCase.m_bAssert ? 1 : 0));
    }
}

TEST_F(GFTweakTest, BooleanTextsAndApply)
{
    RegSignal_TweakProperties()->Fire3(&m_oObject, &m_oList, "Rider");
    m_fn_vSelect(GF_C_iIdObjectList, 0);
    struct
    {
        const char *m_szValue;
        // State of the box before the selection. For the two parsable texts it is the opposite of
        // the expected one, so a box left untouched would fail the case.
        UINT m_uiBefore;
        UINT m_uiShown;
        const char *m_szApplied;
        bool m_bAssert;
    } a_oCases[] = {
        {"truex", BST_UNCHECKED, BST_CHECKED, "Flag=1", false},
        {"falsex", BST_CHECKED, BST_UNCHECKED, "Flag=0", false},
        {"true", BST_CHECKED, BST_CHECKED, "Flag=1", true}, // unparsable: the box stays as it was
    };
    for (auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szValue);
        // Has to be set before the selection, which is when the dialog reads the value through the
        // descriptor. Index 0 is selected anew in every case, so reselecting the same entry must
        // read again.
        m_oObject.m_oValues["Flag"] = roCase.m_szValue;
        m_oObject.m_oWrites.clear();
        CheckDlgButton(m_hDlg, GF_C_iIdCheckBox, roCase.m_uiBefore);
        ui32x uiReports = fn_uiAssertGetReportCount();
        m_fn_vSelect(GF_C_iIdPropertyList, 0);
        EXPECT_EQ(IsDlgButtonChecked(m_hDlg, GF_C_iIdCheckBox), roCase.m_uiShown);
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + (roCase.m_bAssert ? 1 : 0));
        SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdOk, BN_CLICKED), 0);
        // OK writes the state of the box as "1" or "0", not the text that was read. So the
        // unparsable "true" still yields "Flag=1", from the tick that was already there.
        EXPECT_EQ(m_oObject.m_oWrites, (std::vector<std::string>{roCase.m_szApplied}));
    }
    // Edited texts apply through the descriptor; an empty edit box changes nothing.
    m_fn_vSelect(GF_C_iIdPropertyList, 1);
    SetDlgItemText(m_hDlg, GF_C_iIdEdit, "40");
    m_oObject.m_oWrites.clear();
    SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdOk, BN_CLICKED), 0);
    SetDlgItemText(m_hDlg, GF_C_iIdEdit, "");
    SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdOk, BN_CLICKED), 0);
    // Two clicks on OK but one write: the click with "40" is logged, the click with the empty box
    // is not.
    EXPECT_EQ(m_oObject.m_oWrites, (std::vector<std::string>{"Speed=40"}));
    // A cancelled registration leaves nothing to apply to.
    RegSignal_CancelTweakProperties()->Fire1(&m_oList);
    SetDlgItemText(m_hDlg, GF_C_iIdEdit, "41");
    SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdOk, BN_CLICKED), 0);
    // Still the one write from before, so "41" reached no descriptor although the edit box held a
    // text.
    EXPECT_EQ(m_oObject.m_oWrites.size(), 1u);
}

TEST_F(GFTweakTest, ColourChooserFillsTheEditBox)
{
    RegSignal_TweakProperties()->Fire3(&m_oObject, &m_oList, "Rider");
    m_fn_vSelect(GF_C_iIdObjectList, 0);
    m_fn_vSelect(GF_C_iIdPropertyList, 2);
    struct
    {
        bool m_bConfirm;
        COLORREF m_uiColour;
        // Each colour byte is divided by 255 and printed with six decimals: 51 / 255 gives
        // 0.200000. The cases depend on their order, as the cancelled one expects the red text
        // left by the first.
        const char *m_szText;
    } a_oCases[] = {
        {true, RGB(255, 0, 0), "1.000000 0.000000 0.000000"},
        {false, RGB(0, 255, 0), "1.000000 0.000000 0.000000"}, // cancelled: unchanged
        {true, RGB(0, 51, 255), "0.000000 0.200000 1.000000"},
    };
    for (auto &roCase : a_oCases)
    {
        // The chooser's answer has to be queued before the click, because SendMessage returns only
        // after the dialog has handled the button.
        Win_fn_vQueueChooseColor(roCase.m_bConfirm, roCase.m_uiColour);
        SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdColour, BN_CLICKED), 0);
        EXPECT_EQ(m_fn_oEditText(), roCase.m_szText);
    }
    Win_fn_vQueueChooseColor(true, RGB(255, 0, 0));
    SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdColour, BN_CLICKED), 0);
    // Cleared after the chooser has run, so the comparison sees just the write made by OK.
    m_oObject.m_oWrites.clear();
    SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdOk, BN_CLICKED), 0);
    EXPECT_EQ(m_oObject.m_oWrites, (std::vector<std::string>{"Colour=1.000000 0.000000 0.000000"}));
}

TEST_F(GFTweakTest, LongObjectNamesAreReadWhole)
{
    // With the "!" the name has 301 characters. A lookup with a shortened name would not match the
    // registered one, and the property list would lack "Speed".
    std::string oLong(300, 'n');
    oLong += "!";
    GFTweakPropertyList oShort{&m_oSpeed};
    RegSignal_TweakProperties()->Fire3(&m_oObject, &oShort, oLong.c_str());
    m_fn_vSelect(GF_C_iIdObjectList, 0);
    EXPECT_EQ(m_fn_oItems(GF_C_iIdPropertyList), (std::vector<std::string>{"Speed"}));
    // The edit box is read bounded whatever its text.
    m_fn_vSelect(GF_C_iIdPropertyList, 0);
    SetDlgItemText(m_hDlg, GF_C_iIdEdit, oLong.c_str());
    m_oObject.m_oWrites.clear();
    SendMessage(m_hDlg, WM_COMMAND, MAKEWPARAM(GF_C_iIdOk, BN_CLICKED), 0);
    ASSERT_EQ(m_oObject.m_oWrites.size(), 1u);
    // The edit text is cut to 256 characters: of the 301, the last 44 n's and the "!" are lost.
    EXPECT_EQ(m_oObject.m_oWrites[0], std::string("Speed=").append(oLong, 0, 256));
}

TEST_F(GFTweakTest, ModalRunAndDestruction)
{
    // The same template run modally on an empty queue ends at once with -1.
    GFSDialog oModal(LoadLibrary("GameFrameworkResource.dll"), nullptr);
    EXPECT_EQ(oModal.ShowModal(), -1);
    EXPECT_EQ(oModal.GetHandle(), nullptr);
    // Stays true after the run has ended and the handle is gone.
    EXPECT_TRUE(oModal.IsModal());
    // Destroying the window unloads the dialog and disconnects its slots.
    m_poWindow.reset();
    // m_hDlg is the fixture's own copy of the handle, so it can still be tested once the dialog
    // object no longer exists.
    EXPECT_FALSE(IsWindow(m_hDlg));
    EXPECT_EQ(RegSignal_TweakProperties()->m_fn_iGetNumPeers(), 1); // the modal one's
}

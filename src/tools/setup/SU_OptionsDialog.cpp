// Setup's options dialog: the template, loading and saving the two options, the button and
// the dialog manager's default OK and Cancel.
#include "tools/setup/SU_OptionsDialog.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Manager.h"
#include "memory/Mem_Block.h"
#include <cmath>

namespace
{
// Shows a small modal dialog with two check boxes and writes their state back to two rows of a
// local database. The template has to be registered before DoModal runs; WM_INITDIALOG then ties
// the object to the window, loads the options and fills the controls from the two option members.
// A click on the button reads the boxes back into those members, saves and closes, while every
// other way out leaves the file alone. m_bLoaded links loading to saving: without a successful
// load, a save is refused.
const char *const s_szOptionColumn = "GAM_option.gene_f_value";

// The two labels are push buttons without WS_TABSTOP, so Tab moves only between the button and the
// check boxes. The button comes first, which makes it the control that gets the initial focus.
const Win_SDialogItem s_a_oItems[] = {
    {"BUTTON", "Apply", SU_IDC_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 201, 119, 24, 13},
    {"BUTTON", "", SU_IDC_HARDWARE_MOUSE_CHECK, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_FLAT, 187, 90, 9, 11},
    {"BUTTON", "Hardware Mouse", SU_IDC_HARDWARE_MOUSE_LABEL, WS_VISIBLE | BS_PUSHBUTTON, 202, 90, 88, 11},
    {"BUTTON", "", SU_IDC_FULLSCREEN_CHECK, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_FLAT, 187, 105, 9, 11},
    {"BUTTON", "Fullscreen", SU_IDC_FULLSCREEN_LABEL, WS_VISIBLE | BS_PUSHBUTTON, 202, 105, 88, 11},
};
const Win_SDialogTemplate s_oTemplate = {"", WS_POPUP | WS_VISIBLE | WS_BORDER, 297, 153, s_a_oItems,
                                         ui32x(sizeof(s_a_oItems) / sizeof(s_a_oItems[0]))};

// The stored float as the dialog's integer: truncated toward zero, a negative (or unreadable)
// value off.
i32x s_fn_iOptionValue(f32x _fValue)
{
    // The test is negated so that a NaN, which fails every comparison, also ends up as 0. A stored
    // 0.6 gives 0 as well, and 2.0 passes on to the cast.
    if (!(_fValue >= 1.0f))
        return 0;
    // 2147483520 is the largest float below 2^31. Converting anything larger to a 32-bit integer
    // is undefined, so 1e30 becomes 0x7FFFFFFF here instead of reaching the cast.
    return _fValue >= 2147483520.0f ? 0x7FFFFFFF : i32x(_fValue);
}
} // namespace

void SU_fn_vRegisterResources(HINSTANCE _hInstance) { Win_fn_vAddDialogTemplate(_hInstance, SU_IDD_OPTIONS, &s_oTemplate); }

// The bitmap is built once, on the first call, and lives until the program ends. SkinDialog keeps
// only the pointer, so a bitmap with a shorter life would leave it dangling.
const SU_SBitmap *SU_fn_poGetBackground()
{
    // Our own background: a vertical blue-grey gradient with a lighter band under the controls.
    static const SU_SBitmap s_oBitmap = [] {
        SU_SBitmap oBitmap;
        oBitmap.m_iWidth = 450;
        oBitmap.m_iHeight = 323;
        // Rows are padded to 4 bytes: 450 pixels take 1350 bytes, rounded up to 1352, so each row
        // ends with two unused bytes.
        i32x iStride = SU_SBitmap::s_fn_iStride(oBitmap.m_iWidth);
        oBitmap.m_oPixels.assign(size_t(iStride) * size_t(oBitmap.m_iHeight), 0);
        for (i32x y = 0; y < oBitmap.m_iHeight; ++y)
            for (i32x x = 0; x < oBitmap.m_iWidth; ++x)
            {
                ui8x *p_ucPixel = &oBitmap.m_oPixels[size_t(y) * size_t(iStride) + size_t(x) * 3];
                bool bBand = y >= 130 && y < 200;
                // Bytes go in the order blue, green, red. Blue runs from 0x60 at the top to 0xAF
                // in the last row (322 * 80 / 323 = 79), so the sum never leaves a byte.
                p_ucPixel[0] = ui8x(bBand ? 0xC6 : 0x60 + y * 0x50 / oBitmap.m_iHeight);
                p_ucPixel[1] = ui8x(bBand ? 0xA4 : 0x40 + y * 0x40 / oBitmap.m_iHeight);
                p_ucPixel[2] = ui8x(bBand ? 0x81 : 0x30 + y * 0x30 / oBitmap.m_iHeight);
            }
        return oBitmap;
    }();
    return &s_oBitmap;
}

OptionsDialog::OptionsDialog(const char *_szDatabaseFile)
    : m_oDatabaseFile(_szDatabaseFile ? _szDatabaseFile : SU_LOCAL_DATABASE),
      m_poBlock(new Mem_CBlock(MEM_eBlockMode_WithFree, 0x100000, "Setup block"))
{
    // No window is attached yet, so these texts are only stored. Being non-empty, they also keep
    // m_fn_vAttach from taking over the control's own text.
    m_oButton.m_fn_vSetText("Apply");
    m_oHardwareMouseLabel.m_fn_vSetText("Hardware Mouse");
    m_oFullscreenLabel.m_fn_vSetText("Fullscreen");
}

// Defined here because the header only forward-declares Mem_CBlock and DBS_CManager, and
// unique_ptr needs the complete types to delete them. Members go in reverse order of declaration,
// so the manager is destroyed before the block.
OptionsDialog::~OptionsDialog() = default;

INT_PTR OptionsDialog::DoModal(HINSTANCE _hInstance)
{
    // The object travels as the creation parameter and is picked up again in WM_INITDIALOG. The
    // call returns only when the dialog has ended, so the object must stay alive until then.
    return DialogBoxParam(_hInstance, MAKEINTRESOURCE(SU_IDD_OPTIONS), nullptr, &s_fn_iDialogProc, reinterpret_cast<LPARAM>(this));
}

bool OptionsDialog::LoadOptions()
{
    // Each load starts with a fresh manager and drops the previous one; m_iDatabase is only
    // meaningful together with the manager that returned it.
    m_poManager = std::make_unique<DBS_CManager>(nullptr);
    m_poManager->SetNumObsoleteQueries(32);
    m_iDatabase = m_poManager->CreateDatabase(DBS_DATABASE_LOCAL);
    DBS_CDatabaseData *poDatabase = m_poManager->GetDatabaseData(m_iDatabase);
    m_bLoaded = poDatabase && poDatabase->Load(m_oDatabaseFile.c_str());
    // On failure both option members keep what they held, which on a first load means hardware
    // mouse on and fullscreen off.
    if (!m_bLoaded)
    {
        Log::m_fn_poPrintLine("Setup: %s could not be read", m_oDatabaseFile.c_str());
        return false;
    }
    m_iHardwareMouse = s_fn_iOptionValue(poDatabase->GetFloatData(s_szOptionColumn, EROW_Key, SU_OPTION_HARDWARE_MOUSE));
    m_iFullscreen = s_fn_iOptionValue(poDatabase->GetFloatData(s_szOptionColumn, EROW_Key, SU_OPTION_FULLSCREEN));
    return true;
}

bool OptionsDialog::SaveOptions()
{
    // The manager is null until LoadOptions has run, so a save before any load ends in the refusal
    // below.
    DBS_CDatabaseData *poDatabase = m_poManager ? m_poManager->GetDatabaseData(m_iDatabase) : nullptr;
    if (!m_bLoaded || !poDatabase)
    {
        Log::m_fn_poPrintLine("Setup: %s was not read, so it is left as it is", m_oDatabaseFile.c_str());
        return false;
    }
    // Any non-zero value is written as 1.0, so a stored 2.0 comes back as 1.0 after a save even if
    // nobody touched the box.
    poDatabase->SetFloatData(s_szOptionColumn, EROW_Key, SU_OPTION_HARDWARE_MOUSE, m_iHardwareMouse ? 1.0f : 0.0f);
    poDatabase->SetFloatData(s_szOptionColumn, EROW_Key, SU_OPTION_FULLSCREEN, m_iFullscreen ? 1.0f : 0.0f);
    return poDatabase->Save(m_oDatabaseFile.c_str(), false);
}

INT_PTR OptionsDialog::s_fn_iDialogProc(HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    if (_uiMsg == WM_INITDIALOG)
    {
        SetWindowLongPtr(_hDlg, GWLP_USERDATA, _lParam);
        OptionsDialog *poDialog = reinterpret_cast<OptionsDialog *>(_lParam);
        return poDialog ? poDialog->m_fn_bOnInitDialog(_hDlg) : FALSE;
    }
    // Messages that arrive before WM_INITDIALOG find no object in the user data and get FALSE,
    // which leaves them to the dialog manager.
    OptionsDialog *poDialog = reinterpret_cast<OptionsDialog *>(GetWindowLongPtr(_hDlg, GWLP_USERDATA));
    return poDialog ? poDialog->m_fn_iOnMessage(_hDlg, _uiMsg, _wParam, _lParam) : FALSE;
}

INT_PTR OptionsDialog::m_fn_iOnMessage(HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM)
{
    switch (_uiMsg)
    {
    case WM_COMMAND:
        switch (LOWORD(_wParam))
        {
        case SU_IDC_BUTTON:
            if (HIWORD(_wParam) != BN_CLICKED)
                return FALSE;
            m_fn_vOnButton();
            return TRUE;
        // The framework's defaults: both close without writing.
        case IDOK:
            EndDialog(_hDlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(_hDlg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_LBUTTONDOWN:
    {
        if (!m_oSkin.m_fn_bPressMovesWindow())
            return FALSE;
        POINT oCursor = {0, 0};
        GetCursorPos(&oCursor);
        // WM_NCLBUTTONDOWN expects screen coordinates, hence GetCursorPos rather than the client
        // position in the message. The message comes back through this same handler, where the
        // caption press is counted.
        SendMessage(_hDlg, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(oCursor.x, oCursor.y));
        return TRUE;
    }
    case WM_NCLBUTTONDOWN:
        // Only counts; FALSE still lets the default handling start the window move.
        if (_wParam == HTCAPTION)
            ++m_iCaptionPresses;
        return FALSE;
    case WM_SIZE:
        if (m_oSkin.m_fn_bRepaintOnSize())
            InvalidateRect(_hDlg, nullptr, TRUE);
        return FALSE;
    default:
        return FALSE;
    }
}

// The order matters: m_hDlg is needed to find the controls, and loading comes before
// m_fn_vSetUpControls because that sets the boxes from the option members. A failed load does not
// stop the dialog, which then opens with the values it has.
BOOL OptionsDialog::m_fn_bOnInitDialog(HWND _hDlg)
{
    m_hDlg = _hDlg;
    m_oSkin.m_fn_vSetDragging(true);
    m_oSkin.m_fn_bSetBitmap(SU_fn_poGetBackground(), SU_NO_TRANSPARENT_COLOUR, SkinDialog::eMode_Tile);
    InvalidateRect(_hDlg, nullptr, TRUE);
    LoadOptions();
    m_fn_vSetUpControls();
    if (m_fnOnReady)
        m_fnOnReady(_hDlg);
    return TRUE;
}

void OptionsDialog::m_fn_vSetUpControls()
{
    // Attaching has to come before the texts are set further down, since m_fn_vSetText reaches the
    // window only once it is known.
    m_oButton.m_fn_vAttach(GetDlgItem(m_hDlg, SU_IDC_BUTTON));
    m_oHardwareMouseLabel.m_fn_vAttach(GetDlgItem(m_hDlg, SU_IDC_HARDWARE_MOUSE_LABEL));
    m_oFullscreenLabel.m_fn_vAttach(GetDlgItem(m_hDlg, SU_IDC_FULLSCREEN_LABEL));

    m_oButton.m_fn_vSetTransparent(true);
    m_oButton.m_fn_vSetFlat(true);
    m_oButton.m_fn_vSetAlign(SU_eAlign_Center);
    m_oButton.m_fn_vSetFont("Arial", 0);
    m_oButton.m_fn_vSetColour(SU_eColour_Normal, SU_COLOUR_BUTTON_FACE, RGB(0, 0, 0));
    m_oButton.m_fn_vSetColour(SU_eColour_Focus, SU_COLOUR_BUTTON_FACE, RGB(0, 0, 0));
    // A COLORREF holds red in its lowest byte, so 0xBCFFFD is red 0xFD, green 0xFF, blue 0xBC, a
    // pale yellow.
    m_oButton.m_fn_vSetColour(SU_eColour_Hover, SU_COLOUR_BUTTON_FACE, 0xBCFFFD);
    m_oButton.m_fn_vSetColour(SU_eColour_Disabled, SU_COLOUR_BUTTON_FACE, 0x81A4C6);
    for (SkinLabel *poLabel : {&m_oHardwareMouseLabel, &m_oFullscreenLabel})
    {
        poLabel->m_fn_vSetTransparent(true);
        poLabel->m_fn_vSetFlat(true);
        poLabel->m_fn_vSetAlign(SU_eAlign_Left);
        poLabel->m_fn_vSetFont("Arial", 0);
        // The labels are push buttons underneath; a zero offset keeps their text from shifting
        // when they are pressed.
        poLabel->m_fn_vSetPressOffset(0, 0);
        poLabel->m_fn_vSetDefaultColours();
    }
    CheckDlgButton(m_hDlg, SU_IDC_HARDWARE_MOUSE_CHECK, m_iHardwareMouse ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hDlg, SU_IDC_FULLSCREEN_CHECK, m_iFullscreen ? BST_CHECKED : BST_UNCHECKED);
    m_oButton.m_fn_vSetText("OK");
    m_oHardwareMouseLabel.m_fn_vSetText("Hardware Mouse");
    m_oFullscreenLabel.m_fn_vSetText("Fullscreen");
}

// The boxes are read back only here, so a click on a box has no effect on the members until the
// button is pressed.
void OptionsDialog::m_fn_vOnButton()
{
    m_iHardwareMouse = IsDlgButtonChecked(m_hDlg, SU_IDC_HARDWARE_MOUSE_CHECK) == BST_CHECKED ? 1 : 0;
    m_iFullscreen = IsDlgButtonChecked(m_hDlg, SU_IDC_FULLSCREEN_CHECK) == BST_CHECKED ? 1 : 0;
    SaveOptions();
    EndDialog(m_hDlg, IDOK);
}

bool SetupApp::InitInstance()
{
    // DialogBoxParam looks the template up by its number, so it must be registered before the
    // dialog runs.
    SU_fn_vRegisterResources(m_hInstance);
    OptionsDialog *poDialog = new OptionsDialog(m_oDatabaseFile.c_str());
    m_iResult = poDialog->DoModal(m_hInstance);
    delete poDialog;
    return false;
}

// The device-selection dialog: mode, adapter, resolution, depth and multisample lists that
// refill one another, built from a template in memory.
#include "tools/kitsnap/AppFrame.h"
#include <cstdio>

namespace
{
// Labels carry the id 0xFFFF because no code looks them up. The other ids are what the handlers
// below use to find a control and to tell which one sent a message.
const Win_SDialogItem s_akItems[] = {
    {"STATIC", "Mode:", 0xFFFF, 0, 5, 5, 41, 13},
    {"COMBOBOX", "", AppFrame::IDC_MODE, CBS_DROPDOWNLIST, 55, 5, 133, 45},
    {"STATIC", "Adapter:", 0xFFFF, 0, 5, 27, 41, 13},
    {"COMBOBOX", "", AppFrame::IDC_ADAPTER, CBS_DROPDOWNLIST, 55, 27, 133, 45},
    {"STATIC", "Resolution:", 0xFFFF, 0, 5, 49, 41, 13},
    {"COMBOBOX", "", AppFrame::IDC_RESOLUTION, CBS_DROPDOWNLIST, 55, 49, 133, 45},
    {"BUTTON", "Use 24/32-bit ZBuffer if available", AppFrame::IDC_DEPTH, BS_AUTOCHECKBOX, 40, 66, 120, 14},
    {"STATIC", "MultiSample:", 0xFFFF, 0, 5, 88, 41, 13},
    {"COMBOBOX", "", AppFrame::IDC_MULTISAMPLE, CBS_DROPDOWNLIST, 55, 88, 133, 45},
    {"BUTTON", "CANCEL", IDCANCEL, BS_PUSHBUTTON, 123, 110, 51, 14},
    {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON, 40, 110, 51, 14},
};
const Win_SDialogTemplate s_kTemplate = {"Select DX9 Display Device", 0, 200, 140, s_akItems, sizeof(s_akItems) / sizeof(s_akItems[0])};

// Gives -1 (CB_ERR) when nothing is selected, which is also the case for an empty list, so callers
// check the sign before using the result as an index.
i32x s_fn_iSelection(HWND _hDlg, i32x _iId)
{
    return i32x(SendMessage(GetDlgItem(_hDlg, _iId), CB_GETCURSEL, 0, 0));
}

// The combo boxes have no CBS_SORT style, so a string lands at the end of the list. That keeps
// entry n of a list in step with element n of the vector filled beside it.
void s_fn_vAdd(HWND _hDlg, i32x _iId, const char *_pcText)
{
    SendMessage(GetDlgItem(_hDlg, _iId), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(_pcText));
}

void s_fn_vEmpty(HWND _hDlg, i32x _iId)
{
    SendMessage(GetDlgItem(_hDlg, _iId), CB_RESETCONTENT, 0, 0);
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so whoever selects an entry here must refill the dependent
// lists itself.
void s_fn_vSelect(HWND _hDlg, i32x _iId, i32x _iIndex)
{
    SendMessage(GetDlgItem(_hDlg, _iId), CB_SETCURSEL, WPARAM(_iIndex), 0);
}

// Whether the device draws into a window on some display format.
bool s_fn_bWindowed(const NiDX9DeviceDesc *_pkDevice)
{
    for (ui32x ui = 0; _pkDevice && ui < _pkDevice->GetDisplayFormatCount(); ui++)
        if (_pkDevice->GetDisplayFormatAt(ui)->IsWindowed())
            return true;
    return false;
}
} // namespace

// Entry 1 is "Fullscreen" because WM_INITDIALOG adds it second. No selection (-1) counts as
// windowed.
bool AppFrame::DialogFullScreen(HWND _hDlg) const
{
    return s_fn_iSelection(_hDlg, IDC_MODE) == 1;
}

const NiDX9AdapterDesc *AppFrame::DialogAdapter(HWND _hDlg) const
{
    i32x i = s_fn_iSelection(_hDlg, IDC_ADAPTER);
    return i >= 0 && size_t(i) < m_apkDialogAdapters.size() ? m_apkDialogAdapters[size_t(i)] : nullptr;
}

// Reads the selected mode, so the mode list must be filled first. It changes the adapter
// selection, so FillModes and FillSamples have to run after it. With no fitting adapter nothing is
// selected and DialogAdapter gives null, which both of them handle.
void AppFrame::FillAdapters(HWND _hDlg)
{
    s_fn_vEmpty(_hDlg, IDC_ADAPTER);
    m_apkDialogAdapters.clear();
    bool bFull = DialogFullScreen(_hDlg);
    for (ui32x ui = 0; m_pkDialogSystem && ui < m_pkDialogSystem->GetAdapterCount(); ui++)
    {
        const NiDX9AdapterDesc *pkAdapter = m_pkDialogSystem->GetAdapter(ui);
        const NiDX9DeviceDesc *pkHal = pkAdapter ? pkAdapter->GetDevice(D3DDEVTYPE_HAL) : nullptr;
        // Full screen accepts an adapter that has a HAL device; windowed mode also asks that the
        // device can draw into a window on some display format.
        if (!pkHal || (!bFull && !s_fn_bWindowed(pkHal)))
            continue;
        s_fn_vAdd(_hDlg, IDC_ADAPTER, pkAdapter->GetIdentifier().Description);
        m_apkDialogAdapters.push_back(pkAdapter);
    }
    if (!m_apkDialogAdapters.empty())
        s_fn_vSelect(_hDlg, IDC_ADAPTER, 0);
}

// Lists resolutions for full screen only. In windowed mode the list and its vector stay empty, so
// OK records a null mode.
void AppFrame::FillModes(HWND _hDlg)
{
    s_fn_vEmpty(_hDlg, IDC_RESOLUTION);
    m_apkDialogModes.clear();
    const NiDX9AdapterDesc *pkAdapter = DialogAdapter(_hDlg);
    if (!DialogFullScreen(_hDlg) || !pkAdapter)
        return;
    i32x i32 = -1, i16 = -1;
    for (ui32x ui = 0; ui < pkAdapter->GetModeCount(); ui++)
    {
        const NiDX9AdapterDesc::ModeDesc *pkMode = pkAdapter->GetMode(ui);
        char acText[64];
        std::snprintf(acText, sizeof(acText), "%u x %u x %u bpp", pkMode->m_uiWidth, pkMode->m_uiHeight, ui32x(pkMode->m_iBitsPerPixel));
        s_fn_vAdd(_hDlg, IDC_RESOLUTION, acText);
        if (pkMode->m_uiWidth == 640 && pkMode->m_uiHeight == 480)
        {
            // The size before push_back is the index this mode is about to get. The first 640 x
            // 480 mode at 32 bits is preselected, else the first at 16: with 16 bits at entry 0
            // and 32 bits at entry 3, entry 3 wins. With neither, nothing is selected and
            // FillSamples offers no multisampling only.
            if (pkMode->m_iBitsPerPixel == 32 && i32 < 0)
                i32 = i32x(m_apkDialogModes.size());
            if (pkMode->m_iBitsPerPixel == 16 && i16 < 0)
                i16 = i32x(m_apkDialogModes.size());
        }
        m_apkDialogModes.push_back(pkMode);
    }
    if (i32 >= 0 || i16 >= 0)
        s_fn_vSelect(_hDlg, IDC_RESOLUTION, i32 >= 0 ? i32 : i16);
}

// Entry 0 is "No Multisampling" with the value 0, added and selected before anything can fail, so
// each early return below still leaves a usable list. The rest depends on adapter, mode,
// resolution and the depth box, which must be set beforehand.
void AppFrame::FillSamples(HWND _hDlg)
{
    s_fn_vEmpty(_hDlg, IDC_MULTISAMPLE);
    m_auiDialogSamples.clear();
    s_fn_vAdd(_hDlg, IDC_MULTISAMPLE, "No Multisampling");
    m_auiDialogSamples.push_back(0);
    s_fn_vSelect(_hDlg, IDC_MULTISAMPLE, 0);

    const NiDX9AdapterDesc *pkAdapter = DialogAdapter(_hDlg);
    const NiDX9DeviceDesc *pkDevice = pkAdapter ? pkAdapter->GetDevice(D3DDEVTYPE_HAL) : nullptr;
    if (!pkDevice)
        return;
    bool bFull = DialogFullScreen(_hDlg);
    bool bDepth32 = IsDlgButtonChecked(_hDlg, IDC_DEPTH) != 0;
    D3DFORMAT eTarget = D3DFMT_UNKNOWN;
    if (bFull)
    {
        i32x i = s_fn_iSelection(_hDlg, IDC_RESOLUTION);
        if (i < 0 || size_t(i) >= m_apkDialogModes.size())
            return;
        eTarget = m_apkDialogModes[size_t(i)]->m_eFormat;
    }
    else
        eTarget = NiDX9DeviceDesc::GetFrameBufferD3DFormat(pkDevice->FindFrameBufferFormat(true, bDepth32 ? 32 : 16));
    // The display format the target is shown on: itself when listed, else the first that fits the mode.
    const NiDX9DeviceDesc::DisplayFormatInfo *pkDisplay = pkDevice->GetDisplayFormatInfo(eTarget);
    // Runs only when the target format is not itself a listed display format, and stops at the
    // first display format that suits the chosen mode.
    for (ui32x ui = 0; !pkDisplay && ui < pkDevice->GetDisplayFormatCount(); ui++)
    {
        const NiDX9DeviceDesc::DisplayFormatInfo *pk = pkDevice->GetDisplayFormatAt(ui);
        if (bFull ? pk->IsFullscreen() : pk->IsWindowed())
            pkDisplay = pk;
    }
    if (!pkDisplay || eTarget == D3DFMT_UNKNOWN)
        return;
    D3DFORMAT eDepth = pkDevice->FindDepthStencilFormat(pkDisplay->GetFormat(), eTarget, bDepth32 ? 24 : 16, 0);
    const NiDX9DeviceDesc::TargetTable *pkTable = pkDisplay->GetTargetTable(eTarget);
    ui32x uiSlot = NiDX9DeviceDesc::GetDepthStencilSlot(eDepth);
    if (!pkTable || uiSlot >= NiDX9DeviceDesc::DEPTH_STENCIL_SLOTS)
        return;
    // The first index separates windowed (0) from full screen (1), the second is the depth
    // format's slot, checked against the table size above.
    const NiDX9DeviceDesc::DepthStencilSlot &rkSlot = pkTable->m_akSlots[bFull ? 1 : 0][uiSlot];
    char acText[64];
    for (ui32x ui = 0; ui < rkSlot.m_ucQualityLevels; ui++)
    {
        std::snprintf(acText, sizeof(acText), "Nonmaskable Level %d", i32x(ui));
        s_fn_vAdd(_hDlg, IDC_MULTISAMPLE, acText);
        // The top bit marks a quality level, so level 2 is stored as 0x80000002 and cannot be
        // confused with 2 samples, nor level 0 with the plain 0 of no multisampling.
        m_auiDialogSamples.push_back(ui | 0x80000000u);
    }
    for (ui32x ui = 2; ui <= 16; ui++)
    {
        // Bit n - 1 stands for n samples: a mask of 0x000A has bits 1 and 3 set and so lists 2 and
        // 4 samples.
        if (!(rkSlot.m_usMultiSamples >> (ui - 1) & 1))
            continue;
        std::snprintf(acText, sizeof(acText), "%d Multisamples", i32x(ui));
        s_fn_vAdd(_hDlg, IDC_MULTISAMPLE, acText);
        m_auiDialogSamples.push_back(ui);
    }
}

// Being static, it reaches the frame through ms_pkFrame and handles nothing without one.
INT_PTR AppFrame::DialogProc(HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM)
{
    AppFrame *pkFrame = ms_pkFrame;
    if (!pkFrame)
        return FALSE;
    if (_uiMsg == WM_INITDIALOG)
    {
        SetWindowText(_hDlg, "Select Desired DirectX9 Device");
        s_fn_vAdd(_hDlg, IDC_MODE, "Windowed");
        s_fn_vAdd(_hDlg, IDC_MODE, "Fullscreen");
        s_fn_vSelect(_hDlg, IDC_MODE, 0);
        CheckDlgButton(_hDlg, IDC_DEPTH, 1);
        // The order matters: modes depend on the selected adapter, and samples on both and on the
        // depth box checked above.
        pkFrame->FillAdapters(_hDlg);
        pkFrame->FillModes(_hDlg);
        pkFrame->FillSamples(_hDlg);
        if (pkFrame->m_pfnDialogReady)
            pkFrame->m_pfnDialogReady(_hDlg, pkFrame->m_pvDialogReadyData);
        return TRUE;
    }
    if (_uiMsg != WM_COMMAND)
        return FALSE;
    i32x iId = LOWORD(_wParam), iCode = HIWORD(_wParam);
    if (iCode == CBN_SELCHANGE)
    {
        // A change refills only what depends on it: the mode refills adapters, resolutions and
        // samples, the adapter the last two, the resolution just the samples.
        if (iId == IDC_MODE)
            pkFrame->FillAdapters(_hDlg);
        if (iId == IDC_MODE || iId == IDC_ADAPTER)
            pkFrame->FillModes(_hDlg);
        if (iId == IDC_MODE || iId == IDC_ADAPTER || iId == IDC_RESOLUTION)
            pkFrame->FillSamples(_hDlg);
        return TRUE;
    }
    if (iId == IDOK && iCode == BN_CLICKED)
    {
        // The answer keeps pointers obtained from the system description rather than copies, so it
        // is usable only while that description lives.
        DeviceAnswer &rkAnswer = *pkFrame->m_pkDialogAnswer;
        rkAnswer.m_bFullScreen = pkFrame->DialogFullScreen(_hDlg);
        rkAnswer.m_pkAdapter = pkFrame->DialogAdapter(_hDlg);
        rkAnswer.m_pkDevice = rkAnswer.m_pkAdapter ? rkAnswer.m_pkAdapter->GetDevice(D3DDEVTYPE_HAL) : nullptr;
        i32x iMode = s_fn_iSelection(_hDlg, IDC_RESOLUTION);
        rkAnswer.m_pkMode = iMode >= 0 && size_t(iMode) < pkFrame->m_apkDialogModes.size() ? pkFrame->m_apkDialogModes[size_t(iMode)] : nullptr;
        i32x iSample = s_fn_iSelection(_hDlg, IDC_MULTISAMPLE);
        rkAnswer.m_uiMultiSample = iSample >= 0 && size_t(iSample) < pkFrame->m_auiDialogSamples.size() ? pkFrame->m_auiDialogSamples[size_t(iSample)] : 0;
        rkAnswer.m_bDepth32 = IsDlgButtonChecked(_hDlg, IDC_DEPTH) != 0;
        // Emptied only after the selections have been read, since CB_RESETCONTENT drops them too.
        for (i32x i : {IDC_MODE, IDC_ADAPTER, IDC_RESOLUTION, IDC_MULTISAMPLE})
            s_fn_vEmpty(_hDlg, i);
        EndDialog(_hDlg, IDOK);
        return TRUE;
    }
    if (iId == IDCANCEL && iCode == BN_CLICKED)
    {
        // Cancelling leaves the answer as the caller passed it in.
        EndDialog(_hDlg, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR AppFrame::RunDeviceDialog(const NiDX9SystemDesc &_rkSystem, DeviceAnswer &_rkAnswer)
{
    // Both pointers must be set before DialogBoxParam, which sends WM_INITDIALOG and runs the
    // whole dialog before it returns.
    m_pkDialogSystem = &_rkSystem;
    m_pkDialogAnswer = &_rkAnswer;
    Win_fn_vAddDialogTemplate(m_hInstance, IDD_DEVICE, &s_kTemplate);
    INT_PTR iResult = DialogBoxParam(m_hInstance, MAKEINTRESOURCE(IDD_DEVICE), m_pkAppWindow->GetWindow(), &AppFrame::DialogProc, 0);
    Win_fn_vAddDialogTemplate(m_hInstance, IDD_DEVICE, nullptr);
    // The pointers and lists refer to the caller's objects, so none are kept past the call.
    m_pkDialogSystem = nullptr;
    m_pkDialogAnswer = nullptr;
    m_apkDialogAdapters.clear();
    m_apkDialogModes.clear();
    m_auiDialogSamples.clear();
    return iResult == IDOK ? 1 : iResult == 0 ? 0 : -1;
}

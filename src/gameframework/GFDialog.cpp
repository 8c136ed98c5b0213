// The tweak dialog and the dialog wrapper under it.
#include "gameframework/GFDialog.h"
#include "basic/Assert.h"
#include "basic/Log.h"

namespace
{
// The assertion is reported only while its kind is switched on, and the program breaks only when
// the report function returns true.
void s_fn_vAssert(i32x _iLine, const char *_szCondition, const char *_szMessage)
{
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 &&
        fn_bAssertGeneral(ASSERT_C_iKindAssert, _iLine, "GameFrameworkStudioDialog", _szCondition, _szMessage))
        fn_vAssertBreak();
}

// ChooseColor reads and writes these 16 entries. Being static, they keep the user's custom colours
// from one opening of the colour dialog to the next.
COLORREF s_a_uiCustomColours[16];
} // namespace

GFDialog::GFDialog(WORD _uiTemplate, HINSTANCE _hModule, HWND _hParent)
    : m_hModule(_hModule), m_hParent(_hParent), m_uiTemplate(_uiTemplate), m_hWnd(nullptr), m_bModal(0)
{
}

// Destroying the window sends WM_DESTROY back into DialogProc. By then the derived part is gone,
// so the base class's OnDestroy runs; a derived class that needs its own must call Destroy in its
// own destructor.
GFDialog::~GFDialog()
{
    if (m_hWnd)
        Destroy();
}

// Blocks until EndDialog is called. The object travels as the creation parameter and DialogProc
// picks it up at WM_INITDIALOG. The window no longer exists on return, so the handle is cleared to
// keep the destructor from destroying it again.
INT_PTR GFDialog::ShowModal()
{
    m_bModal = 1;
    INT_PTR iResult = DialogBoxParam(m_hModule, MAKEINTRESOURCE(m_uiTemplate), m_hParent, &GFDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return iResult;
}

void GFDialog::CreateModeless()
{
    // WM_INITDIALOG arrives inside this call, so m_hWnd is already set when OnInitDialog runs. The
    // assignment matters for failure, when it leaves the handle null.
    m_hWnd = CreateDialogParam(m_hModule, MAKEINTRESOURCE(m_uiTemplate), m_hParent, &GFDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_bModal = 0;
    if (m_hWnd)
    {
        ShowWindow(m_hWnd, SW_SHOWNORMAL);
        UpdateWindow(m_hWnd);
    }
}

void GFDialog::Destroy()
{
    // The member is cleared before the window goes, so a nested call to Destroy made while
    // WM_DESTROY is handled finds null and returns.
    HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    if (!hWnd)
        return;
    ShowWindow(hWnd, SW_HIDE);
    DestroyWindow(hWnd);
}

void GFDialog::Hide()
{
    if (m_hWnd)
        ShowWindow(m_hWnd, SW_HIDE);
}

// Routes window messages to the object whose address is kept in the window's user data. Messages
// that arrive before WM_INITDIALOG find null there and get the default handling.
INT_PTR GFDialog::DialogProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    GFDialog *poDialog = reinterpret_cast<GFDialog *>(GetWindowLongPtr(_hWnd, GWLP_USERDATA));
    switch (_uiMsg)
    {
    case WM_INITDIALOG:
        poDialog = reinterpret_cast<GFDialog *>(_lParam);
        if (poDialog)
        {
            // Handle and user data are both set before OnInitDialog, because messages that it
            // triggers come back through this procedure and need the object.
            poDialog->m_hWnd = _hWnd;
            SetWindowLongPtr(_hWnd, GWLP_USERDATA, _lParam);
            poDialog->OnInitDialog();
        }
        UpdateWindow(_hWnd);
        DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
        return TRUE;
    case WM_COMMAND:
        return poDialog ? poDialog->OnCommand(LOWORD(_wParam), HIWORD(_wParam), reinterpret_cast<HWND>(_lParam)) : 0;
    case WM_CLOSE:
        if (poDialog)
            poDialog->OnClose();
        EndDialog(_hWnd, 2);
        return TRUE;
    case WM_DESTROY:
        if (poDialog)
            poDialog->OnDestroy();
        EndDialog(_hWnd, 2);
        return TRUE;
    default:
        if (poDialog)
            return poDialog->OnMessage(_uiMsg, LOWORD(_wParam), HIWORD(_wParam), _lParam);
        return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam) != 0;
    }
}

// No entry and no property (-1) are selected at first, so Apply does nothing until both lists have
// been used. The handlers can be called as soon as their slots are connected, even before the
// window exists.
GFSDialog::GFSDialog(HINSTANCE _hModule, HWND _hParent)
    : GFDialog(GF_C_iTweakTemplate, _hModule, _hParent), m_iSelectedProperty(-1), m_bHasSelection(false)
{
    m_oSlotTweakProperties.Bind3(this, &GFSDialog::OnTweakProperties, "TweakProperties");
    RegSignal_TweakProperties()->Connect(&m_oSlotTweakProperties, true);
    m_oSlotCancelTweakProperties.Bind1(this, &GFSDialog::OnCancelTweakProperties, "CancelTweakProperties");
    RegSignal_CancelTweakProperties()->Connect(&m_oSlotCancelTweakProperties, true);
    m_oSlotKeyDown.Bind2(this, &GFSDialog::OnKeyDown, "KeyDown");
    RegSignal_KeyDown()->Connect(&m_oSlotKeyDown, true);
}

// The slots are disconnected first, so no signal reaches a half-destroyed object. Clearing the
// registry deletes neither the property lists nor the objects, which belong to whoever registered
// them.
GFSDialog::~GFSDialog()
{
    m_oSlotTweakProperties.DisconnectAll();
    m_oSlotCancelTweakProperties.DisconnectAll();
    m_oSlotKeyDown.DisconnectAll();
    m_oRegistry.clear();
}

// The name is copied as the key, but the list and the object are kept as bare pointers and must
// live until the registration is cancelled. The first registration of a name wins; a second one
// under the same name is ignored.
i32x GFSDialog::OnTweakProperties(void *_pObject, void *_pList, const char *_szName)
{
    if (!_pObject || !_pList || !_szName)
    {
        s_fn_vAssert(32, "(0)", "GFSDialog::OnTweakProperties - Bad parameter");
        return 0;
    }
    if (m_oRegistry.count(_szName))
        return 0;
    m_oRegistry[_szName] = SEntry{static_cast<GFTweakPropertyList *>(_pList), _pObject};
    SendDlgItemMessage(m_hWnd, GF_C_iIdObjectList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(_szName));
    return 0;
}

// Finds the entry by its list pointer and removes one per call, in name order. If "A" and "B"
// share a list, the first call removes "A" and the second "B".
i32x GFSDialog::OnCancelTweakProperties(void *_pList)
{
    if (!_pList)
    {
        s_fn_vAssert(58, "(0)", "GFSDialog::OnTweakProperties - Bad parameter");
        return 0;
    }
    for (auto it = m_oRegistry.begin(); it != m_oRegistry.end(); ++it)
    {
        if (it->second.m_poList != _pList)
            continue;
        // The text comes from the map's key, so the combo box has to be updated before the entry
        // is erased. A start index of -1 searches the whole list.
        LRESULT iIndex = SendDlgItemMessage(m_hWnd, GF_C_iIdObjectList, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(it->first.c_str()));
        if (iIndex != CB_ERR)
            SendDlgItemMessage(m_hWnd, GF_C_iIdObjectList, CB_DELETESTRING, WPARAM(iIndex), 0);
        m_oRegistry.erase(it);
        return 0;
    }
    return 0;
}

i32x GFSDialog::OnKeyDown(i32x _iKey, i32x)
{
    if (_iKey != 35 || !m_hWnd)
        return 0;
    ShowWindow(m_hWnd, IsWindowVisible(m_hWnd) ? SW_HIDE : SW_SHOW);
    return 0;
}

// The entry is looked up by name on each call, so a cancelled one gives null and not a dangling
// pointer. Use the result before anything can change the registry.
const GFSDialog::SEntry *GFSDialog::m_fn_poSelectedEntry() const
{
    if (!m_bHasSelection)
        return nullptr;
    auto it = m_oRegistry.find(m_oSelectedName);
    return it == m_oRegistry.end() ? nullptr : &it->second;
}

INT_PTR GFSDialog::OnCommand(i32x _iId, i32x _iCode, HWND)
{
    if (_iId == GF_C_iIdOk)
    {
        Apply();
        return 1;
    }
    if (_iId == GF_C_iIdObjectList && _iCode == CBN_SELCHANGE)
    {
        LRESULT iIndex = SendDlgItemMessage(m_hWnd, GF_C_iIdObjectList, CB_GETCURSEL, 0, 0);
        if (iIndex < 0)
            return 0;
        // The name is read whole, whatever its length.
        LRESULT iLength = SendDlgItemMessage(m_hWnd, GF_C_iIdObjectList, CB_GETLBTEXTLEN, WPARAM(iIndex), 0);
        if (iLength < 0)
            return 0;
        // The message also writes a terminating zero, hence one extra byte. A name of 5 characters
        // needs 6, and the string is then cut back to 5; with the zero left in, it would not match
        // the map's key.
        std::string oName(size_t(iLength) + 1, '\0');
        SendDlgItemMessage(m_hWnd, GF_C_iIdObjectList, CB_GETLBTEXT, WPARAM(iIndex), reinterpret_cast<LPARAM>(oName.data()));
        oName.resize(size_t(iLength));
        auto it = m_oRegistry.find(oName);
        if (it != m_oRegistry.end())
        {
            m_bHasSelection = true;
            m_oSelectedName = oName;
            SendDlgItemMessage(m_hWnd, GF_C_iIdPropertyList, CB_RESETCONTENT, 0, 0);
            // A row's index is later used as the index into the property vector. Null properties
            // therefore still get an empty row, and the list box must keep this order.
            for (GFTweakProperty *poProperty : *it->second.m_poList)
                SendDlgItemMessage(m_hWnd, GF_C_iIdPropertyList, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(poProperty ? poProperty->m_fn_szGetName() : ""));
        }
        return 0;
    }
    if (_iId == GF_C_iIdPropertyList && _iCode == CBN_SELCHANGE)
    {
        // All three value controls are hidden first, so that only those of the new property's type
        // appear. If a check below fails, none is shown.
        ShowWindow(GetDlgItem(m_hWnd, GF_C_iIdCheckBox), SW_HIDE);
        ShowWindow(GetDlgItem(m_hWnd, GF_C_iIdEdit), SW_HIDE);
        ShowWindow(GetDlgItem(m_hWnd, GF_C_iIdColour), SW_HIDE);
        m_iSelectedProperty = i32x(SendDlgItemMessage(m_hWnd, GF_C_iIdPropertyList, CB_GETCURSEL, 0, 0));
        const SEntry *poEntry = m_fn_poSelectedEntry();
        // The index is negative when no row is selected, and the vector may have become shorter
        // since the rows were filled.
        if (m_iSelectedProperty < 0 || !poEntry || size_t(m_iSelectedProperty) >= poEntry->m_poList->size())
            return 0;
        const GFTweakProperty *poProperty = (*poEntry->m_poList)[size_t(m_iSelectedProperty)];
        if (!poProperty)
            return 0;
        std::string oValue = poProperty->m_fn_oGetValue(poEntry->m_pObject);
        switch (poProperty->m_fn_iGetType())
        {
        case GF_C_iPropertyBool:
            ShowWindow(GetDlgItem(m_hWnd, GF_C_iIdCheckBox), SW_SHOW);
            if (oValue == "truex")
                CheckDlgButton(m_hWnd, GF_C_iIdCheckBox, BST_CHECKED);
            else if (oValue == "falsex")
                CheckDlgButton(m_hWnd, GF_C_iIdCheckBox, BST_UNCHECKED);
            else
                s_fn_vAssert(234, "0", "sscanf a echoue");
            break;
        case GF_C_iPropertyColour:
            ShowWindow(GetDlgItem(m_hWnd, GF_C_iIdColour), SW_SHOW);
            [[fallthrough]];
        case GF_C_iPropertyInt:
        case GF_C_iPropertyFloat:
        case GF_C_iPropertyText:
        case GF_C_iPropertyVector:
            ShowWindow(GetDlgItem(m_hWnd, GF_C_iIdEdit), SW_SHOW);
            SetDlgItemText(m_hWnd, GF_C_iIdEdit, oValue.c_str());
            break;
        default:
            s_fn_vAssert(255, "(0)", "Unknown Property type");
            break;
        }
        return 0;
    }
    if (_iId == GF_C_iIdColour)
    {
        CHOOSECOLOR oChoose = {};
        oChoose.lStructSize = sizeof(oChoose);
        oChoose.hwndOwner = m_hWnd;
        oChoose.lpCustColors = s_a_uiCustomColours;
        oChoose.Flags = CC_ANYCOLOR;
        if (ChooseColor(&oChoose))
        {
            // Each channel is scaled from 0-255 to 0-1: red 255, green 128, blue 0 gives "1.000000
            // 0.501961 0.000000". The text only goes into the edit box; the object changes when
            // Apply runs.
            const char *szText = fn_szFormat("%f %f %f", double(f32x(GetRValue(oChoose.rgbResult)) / 255.0f),
                                             double(f32x(GetGValue(oChoose.rgbResult)) / 255.0f),
                                             double(f32x(GetBValue(oChoose.rgbResult)) / 255.0f));
            ShowWindow(GetDlgItem(m_hWnd, GF_C_iIdEdit), SW_SHOW);
            SetDlgItemText(m_hWnd, GF_C_iIdEdit, szText);
        }
        return 0;
    }
    return 0;
}

// Writes the shown value back to the selected object. The selection is checked again because the
// entry may have been cancelled since it was chosen.
void GFSDialog::Apply()
{
    const SEntry *poEntry = m_fn_poSelectedEntry();
    if (m_iSelectedProperty < 0 || !poEntry || size_t(m_iSelectedProperty) >= poEntry->m_poList->size())
        return;
    const GFTweakProperty *poProperty = (*poEntry->m_poList)[size_t(m_iSelectedProperty)];
    if (!poProperty)
        return;
    switch (poProperty->m_fn_iGetType())
    {
    case GF_C_iPropertyInt:
    case GF_C_iPropertyFloat:
    case GF_C_iPropertyText:
    case GF_C_iPropertyVector:
    case GF_C_iPropertyColour:
    {
        // At most 256 characters and the terminating zero fit, so longer text is cut. An empty
        // edit box leaves the property unchanged.
        char a_cText[257];
        GetDlgItemText(m_hWnd, GF_C_iIdEdit, a_cText, i32x(sizeof(a_cText)));
        if (a_cText[0])
            poProperty->m_fn_vSetValue(poEntry->m_pObject, a_cText);
        break;
    }
    case GF_C_iPropertyBool:
        poProperty->m_fn_vSetValue(poEntry->m_pObject, fn_szFormat("%d", IsDlgButtonChecked(m_hWnd, GF_C_iIdCheckBox) == BST_CHECKED ? 1 : 0));
        break;
    default:
        break;
    }
}

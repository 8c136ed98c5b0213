// The tweak dialog: a modeless dialog (template 101 of "GameFrameworkResource.dll") in which
// registered objects show their properties, read and set through property descriptors.
#pragma once
#include "basic/RegSignal.h"
#include "platform/win/Win.h"
#include <map>
#include <string>
#include <vector>

// Control ids of template 101.
enum
{
    GF_C_iIdOk = 1,
    GF_C_iIdCheckBox = 1001,
    GF_C_iIdEdit = 1007,
    GF_C_iIdPropertyList = 1010,
    GF_C_iIdObjectList = 1011,
    GF_C_iIdColour = 1012,
    GF_C_iTweakTemplate = 101,
};

// Property types and the control that shows each.
enum
{
    GF_C_iPropertyInt = 1,
    GF_C_iPropertyFloat = 2,
    GF_C_iPropertyBool = 4, // check box: "truex" / "falsex" shown, "1" / "0" applied
    GF_C_iPropertyText = 8,
    GF_C_iPropertyVector = 256,
    GF_C_iPropertyColour = 1024, // edit box and colour button
};

// What a registering component describes of one property of its objects.
class GFTweakProperty
{
public:
    virtual ~GFTweakProperty() = default;
    virtual i32x m_fn_iGetType() const = 0;
    virtual const char *m_fn_szGetName() const = 0;
    virtual std::string m_fn_oGetValue(void *_pObject) const = 0;
    virtual void m_fn_vSetValue(void *_pObject, const char *_szValue) const = 0;
};
using GFTweakPropertyList = std::vector<GFTweakProperty *>;

class GFDialog
{
public:
    GFDialog(WORD _uiTemplate, HINSTANCE _hModule, HWND _hParent);
    virtual ~GFDialog();
    virtual INT_PTR ShowModal();
    virtual void OnInitDialog() {}
    virtual INT_PTR OnCommand(i32x _iId, i32x _iCode, HWND _hControl) { return 0; }
    virtual INT_PTR OnMessage(UINT _uiMsg, i32x _iLow, i32x _iHigh, LPARAM _lParam) { return 0; }
    virtual void OnClose() {}
    virtual void OnDestroy() {}

    void CreateModeless();
    void Destroy();
    void Hide();
    HWND GetHandle() const { return m_hWnd; }
    bool IsModal() const { return m_bModal != 0; }

    static INT_PTR DialogProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);

protected:
    HINSTANCE m_hModule;
    HWND m_hParent;
    WORD m_uiTemplate;
    HWND m_hWnd;
    i32x m_bModal;
};

class GFSDialog : public GFDialog
{
public:
    GFSDialog(HINSTANCE _hModule, HWND _hParent);
    ~GFSDialog() override;
    INT_PTR OnCommand(i32x _iId, i32x _iCode, HWND _hControl) override;
    void Apply();

    i32x OnTweakProperties(void *_pObject, void *_pList, const char *_szName);
    i32x OnCancelTweakProperties(void *_pList);
    i32x OnKeyDown(i32x _iKey, i32x _iData);

    struct SEntry
    {
        GFTweakPropertyList *m_poList;
        void *m_pObject;
    };
    const std::map<std::string, SEntry> &GetRegistry() const { return m_oRegistry; }
    i32x GetSelectedProperty() const { return m_iSelectedProperty; }

private:
    const SEntry *m_fn_poSelectedEntry() const;

    RegSlot(TweakProperties) m_oSlotTweakProperties;
    RegSlot(CancelTweakProperties) m_oSlotCancelTweakProperties;
    RegSlot(KeyDown) m_oSlotKeyDown;
    std::map<std::string, SEntry> m_oRegistry;
    i32x m_iSelectedProperty;
    // The selected entry by name: a cancelled registration then simply is no longer found.
    bool m_bHasSelection;
    std::string m_oSelectedName;
};

// Setup: the options dialog that switches "Hardware Mouse" and "Fullscreen" in the local
// database outside the game. It runs on the platform's dialogs (template 102), loads and
// saves the database through the database layer and keeps its skin as a model.
#pragma once
#include "tools/setup/SU_Skin.h"
#include <functional>
#include <memory>
#include <string>

class DBS_CManager;
class Mem_CBlock;

#define SU_IDD_OPTIONS 102
#define SU_IDB_BACKGROUND 131
#define SU_IDC_HARDWARE_MOUSE_CHECK 1007
#define SU_IDC_HARDWARE_MOUSE_LABEL 1008
#define SU_IDC_FULLSCREEN_CHECK 1009
#define SU_IDC_FULLSCREEN_LABEL 1010
#define SU_IDC_BUTTON 1012
#define SU_LOCAL_DATABASE "./Database/Local.cdb"
// Rows of GAM_option (by key) holding the two options.
#define SU_OPTION_HARDWARE_MOUSE 34
#define SU_OPTION_FULLSCREEN 30

// Puts dialog 102 among the templates of the program's module.
void SU_fn_vRegisterResources(HINSTANCE _hInstance);
// Bitmap 131, the dialog's background (450x323, 24 bits).
const SU_SBitmap *SU_fn_poGetBackground();

class OptionsDialog
{
public:
    explicit OptionsDialog(const char *_szDatabaseFile = SU_LOCAL_DATABASE);
    ~OptionsDialog();
    OptionsDialog(const OptionsDialog &) = delete;
    OptionsDialog &operator=(const OptionsDialog &) = delete;

    // Runs the dialog until it closes; its result (-1 when the queue ran dry unanswered).
    INT_PTR DoModal(HINSTANCE _hInstance);

    // Loads the local database and reads both options; false when the file could not be read.
    bool LoadOptions();
    // Writes both options and saves the file, only when it was read: a file that could not be
    // read is never replaced by the little this dialog holds.
    bool SaveOptions();

    i32x m_iHardwareMouse = 1;
    i32x m_iFullscreen = 0;

    // Called once the dialog is set up, before its loop: tests post their clicks and keys here.
    std::function<void(HWND)> m_fnOnReady;

    const SkinDialog &m_fn_roGetSkin() const { return m_oSkin; }
    const SkinLabel &m_fn_roGetButton() const { return m_oButton; }
    const SkinLabel &m_fn_roGetLabel(i32x _iIndex) const { return _iIndex == 0 ? m_oHardwareMouseLabel : m_oFullscreenLabel; }
    i32x m_fn_iGetCaptionPresses() const { return m_iCaptionPresses; }
    bool m_fn_bIsLoaded() const { return m_bLoaded; }

private:
    static INT_PTR s_fn_iDialogProc(HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
    INT_PTR m_fn_iOnMessage(HWND _hDlg, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
    BOOL m_fn_bOnInitDialog(HWND _hDlg);
    void m_fn_vSetUpControls();
    void m_fn_vOnButton();

    std::string m_oDatabaseFile;
    std::unique_ptr<Mem_CBlock> m_poBlock;
    std::unique_ptr<DBS_CManager> m_poManager;
    i32x m_iDatabase = -1;
    bool m_bLoaded = false;
    HWND m_hDlg = nullptr;
    SkinDialog m_oSkin;
    SkinLabel m_oButton{15, true};
    SkinLabel m_oHardwareMouseLabel{14, false};
    SkinLabel m_oFullscreenLabel{14, false};
    i32x m_iCaptionPresses = 0;
};

// The application: one modal options dialog, then the program ends.
class SetupApp
{
public:
    explicit SetupApp(HINSTANCE _hInstance, const char *_szDatabaseFile = SU_LOCAL_DATABASE)
        : m_hInstance(_hInstance), m_oDatabaseFile(_szDatabaseFile) {}
    // Runs the dialog; false, so that the program ends when it closes.
    bool InitInstance();
    INT_PTR m_fn_iGetResult() const { return m_iResult; }

private:
    HINSTANCE m_hInstance;
    std::string m_oDatabaseFile;
    INT_PTR m_iResult = 0;
};

// The text shell: named text variables and markups that scripts set, the evaluation of
// formatted texts that refer to them ('$NAME', '#markup{text}') and the sending of
// markupped text, piece by piece, to the component that lays it out.
#pragma once
#include "memory/Mem_Block.h"

class GUI_CShell;
class Gui_CComponent;
class Net_CArgument;
class VM_CParser;

class GUI_CEnvironmentVariable
{
public:
    explicit GUI_CEnvironmentVariable(GUI_CShell *_poShell);
    ~GUI_CEnvironmentVariable();
    GUI_CEnvironmentVariable(const GUI_CEnvironmentVariable &) = delete;
    GUI_CEnvironmentVariable &operator=(const GUI_CEnvironmentVariable &) = delete;

    void m_fn_vSetName(const char *_szName);
    void m_fn_vSetValue(const char *_szValue);

    GUI_CShell *m_poShell;
    i32x m_iNameCapacity;
    i32x m_iValueCapacity;
    char *m_szVariable;
    char *m_szValue;
    i32x m_iMarkupType;
    i32x m_iMarkupId;

private:
    // Gives the buffer room for the text, in steps of 64 bytes; false when the block is full.
    bool m_fn_bStore(char *&_rszBuffer, i32x &_riCapacity, const char *_szText);
};

class GUI_CShell
{
public:
    static constexpr i32x s_iEvalBuffer = 2048;
    static constexpr i32x s_iReplaceBuffer = 1024;
    static constexpr i32x s_iMaxReference = 512;

    explicit GUI_CShell(i32x _iNumVariables);
    ~GUI_CShell();
    GUI_CShell(const GUI_CShell &) = delete;
    GUI_CShell &operator=(const GUI_CShell &) = delete;

    GUI_CEnvironmentVariable **m_fn_ppoFindVariable(const char *_szName);
    void m_fn_vSetVariable(const char *_szName, const char *_szValue);
    void m_fn_vSetMarkup(const char *_szName, i32x _iType);
    void m_fn_vSetMarkupId(const char *_szName, i32x _iId);
    void m_fn_vDeleteVariable(const char *_szName);
    // Writes at most _iMax characters and the NUL: the destination holds _iMax + 1 bytes.
    void m_fn_vEvaluate(const char *_szSource, char *_szDestination, i32x _iMax, i32x _bLeaveMarkups);
    void m_fn_vSendMarkupped(const char *_szText, Gui_CComponent *_poReceiver);
    void m_fn_vRegister(VM_CParser *_poParser);

    static i32x s_fn_iGetNumFunctions();
    static const char *s_fn_szGetFunctionName(i32x _iIndex);
    // Runs one script function by name as a script call would; false for an unknown name.
    bool m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult);

    Mem_CBlock m_oMemBlock;
    i32x m_iNumEnvironmentVariables;
    GUI_CEnvironmentVariable **m_a_p_oEnvironmentVariable;

private:
    GUI_CEnvironmentVariable **m_fn_ppoFindOrCreate(const char *_szName);
};

// The GUI script library. Every native resolves its component arguments through the handle
// table (a handle of a freed component names nothing), checks what it needs with a report
// under the function's name, writes the neutral result on a failed check and does nothing else.
#include "gui/Gui_VmManager.h"
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "gui/Gui_Manager.h"
#include "gui/Gui_MouseEdition.h"
#include "platform/Plat_Debug.h"
#include "platform/win/Win.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

// An assertion whose condition text is given as the system writes it.
#define GUI_ASSERT_TEXT(bCondition, szCondition, szMessage)                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 && !(bCondition))                                              \
            if (fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, __FILE__, (szCondition), (szMessage)))               \
                fn_vAssertBreak();                                                                                     \
    } while (0)

// The name is turned into text and joined to its neighbours: GUI_BAD(GetId) gives 'Gui : Bad
// parameters (Gui_fnGetId)'. The second macro differs only in its small 'bad', and each native
// picks one of the two.
#define GUI_BAD(Name) "Gui : Bad parameters (Gui_fn" #Name ")"
#define GUI_bad(Name) "Gui : bad parameters (Gui_fn" #Name ")"

namespace
{
typedef VM_SNativeArgs Args;

// Scripts give positions and sizes in a space of 1024 by 768 units, whatever the real viewport.
// s_fn_vScale turns these units into pixels.
constexpr f32x s_fReferenceWidth = 1024.0f;
constexpr f32x s_fReferenceHeight = 768.0f;

// Gives the owning pointer by reference so that the Gui_CVmManager constructor can fill it on
// first use. The list is shared by all libraries and lasts until the program ends.
std::unique_ptr<Gui_CMouseEditionList> &s_fn_roEditionList()
{
    static std::unique_ptr<Gui_CMouseEditionList> s_po;
    return s_po;
}

// Texts that messages refer to by address. The set keeps each string in a node of its own, so its
// characters stay where they are when the set grows. Nothing is taken out, so an address stays
// good for the rest of the run.
struct SSharedTexts
{
    std::unordered_set<std::string> m_oTexts;
    std::unordered_set<const char *> m_oAddresses;
};
SSharedTexts &s_fn_roSharedTexts()
{
    static SSharedTexts s_o;
    return s_o;
}

// Returns the condition whatever the assert mode is: with reports switched off, a native still
// refuses bad arguments.
bool s_fn_bCheck(bool _bCondition, const char *_szCondition, const char *_szMessage)
{
    GUI_ASSERT_TEXT(_bCondition, _szCondition, _szMessage);
    return _bCondition;
}

// A live component, or null: unknown, released and freed handles name none.
Gui_CComponent *s_fn_poComponent(const Args &_ro, ui32x _uiIndex)
{
    Gui_CComponent *po = Handle_fn_poGet<Gui_CComponent>(_ro.H(_uiIndex), Handle_eKind_GuiComponent);
    return po && !po->m_fn_bIsFreed() ? po : nullptr;
}

// Scripts hold components as handles, never as pointers; 0 stands for no component.
ui32x s_fn_uiHandle(const Gui_CComponent *_po)
{
    return _po ? _po->m_fn_uiGetHandle() : 0;
}

// This and the three helpers below accept a missing result, so a native can be run for its effect
// alone.
void s_fn_vInt(Net_CArgument *_poResult, i32x _i)
{
    if (_poResult)
        _poResult->Set_i32Value(_i);
}
void s_fn_vFloat(Net_CArgument *_poResult, f32x _f)
{
    if (_poResult)
        _poResult->Set_f32Value(_f);
}
void s_fn_vDynamic(Net_CArgument *_poResult, ui32x _uiHandle)
{
    if (_poResult)
        _poResult->Set_dynamicValue(_uiHandle);
}
void s_fn_vString(Net_CArgument *_poResult, const char *_sz)
{
    if (_poResult)
        _poResult->Set_szValue(_sz ? _sz : "");
}

// A script float as an integer; beyond the integers it stops at their ends (NaN: 0).
i32x s_fn_iTruncate(f32x _f)
{
    // NaN is the one value that differs from itself.
    if (!(_f == _f))
        return 0;
    // 2147483520 is the largest float below 2 to the power of 31, and equals 0x7FFFFF80.
    // Converting anything larger to a 32-bit integer is undefined in C++, so it stops here.
    if (_f >= 2147483520.0f)
        return 0x7FFFFF80;
    if (_f <= -2147483648.0f)
        return (i32x)0x80000000;
    return (i32x)_f;
}

// Pixels per script unit, horizontally and vertically: the menu engine's viewport over the
// reference space (1 without an engine).
void s_fn_vScale(Gui_CManager *_poManager, f32x &_rfX, f32x &_rfY)
{
    // Set first, so both factors are usable on each way out. They stay above zero, which matters
    // because the getters divide by them.
    _rfX = _rfY = 1.0f;
    Menu_CEngine *poEngine = _poManager ? _poManager->m_fn_poGetMenuEngine() : nullptr;
    if (!poEngine)
        return;
    const i32x iWidth = poEngine->m_fn_iGetViewportWidth(), iHeight = poEngine->m_fn_iGetViewportHeight();
    // A viewport of 1280 by 960 gives 1.25 both ways, so script position 100 becomes pixel 125. A
    // side of zero or less keeps its factor of 1.
    if (iWidth > 0)
        _rfX = (f32x)iWidth / s_fReferenceWidth;
    if (iHeight > 0)
        _rfY = (f32x)iHeight / s_fReferenceHeight;
}

// Prefers the memory of the script that is running. A native called without one falls back to the
// parser's memory, and gets null if there is no manager or parser.
VM_CMemory *s_fn_poMemory(Gui_CManager *_poManager, VM_CMemory *_poMemory)
{
    if (_poMemory)
        return _poMemory;
    VM_CParser *poParser = _poManager ? _poManager->m_fn_poGetParser() : nullptr;
    return poParser ? poParser->m_fn_poGetMemory() : nullptr;
}

// A data argument: a dynamic value, or 0 for none; false for anything else.
bool s_fn_bData(const Args &_ro, ui32x _uiIndex, ui32x *_puiData)
{
    const Net_CArgument *po = _ro.A(_uiIndex);
    *_puiData = 0;
    if (!po || po->GetType() == eNoType)
        return true;
    if (po->GetType() == dynamict)
    {
        *_puiData = po->Get_dynamicValue();
        return true;
    }
    // A plain integer 0 passes as 'no data'. Any other integer is refused, so a number can't be
    // taken for a handle, and the output is already 0.
    return po->GetType() == i32t && po->m_i32Value == 0;
}

// Where the running script stands, for mouse edition's records.
struct SSource
{
    i32x m_iLine = 0;
    std::string m_oFile;
    char m_a1024_cText[Gui_CMouseEditionList::s_iLineBuffer] = "";
};
void s_fn_vReadSource(VM_CMemory *_poMemory, SSource &_ro, bool _bText)
{
    if (!_poMemory)
        return;
    _ro.m_iLine = _poMemory->m_fn_iGetCurrentLine();
    _ro.m_oFile = _poMemory->m_fn_strGetCurrentFile();
    // The source line itself is fetched only for the moves and stretches that record it; a mount
    // records just line and file.
    if (_bText)
        fn_vReadScriptLine(_ro.m_iLine, _ro.m_oFile.c_str(), _ro.m_a1024_cText);
}

Gui_CMouseEditionList *s_fn_poEditionList(Gui_CManager *_poManager)
{
    // A list set on the manager comes before the one all libraries share.
    if (_poManager && _poManager->m_poMouseEditionList)
        return _poManager->m_poMouseEditionList;
    return Gui_CVmManager::s_fn_poGetMouseEditionList();
}

// The record of a component's message table; null after the report for a bad index.
StateMachineMsgInstance *s_fn_poRecord(Gui_CComponent *_po, const Args &_ro, ui32x _uiIndex)
{
    const ui32x uiId = _ro.H(_uiIndex);
    // The id is unsigned, so one comparison covers the whole range. The pointer returned points
    // into the component's vector and is good only until a record is added.
    const bool bOk = uiId < _po->m_oRegisteredMsgs.size();
    GUI_ASSERT_TEXT(bOk, "uiId<pVecMsg->size()", "Bad registered message");
    return bOk ? &_po->m_oRegisteredMsgs[uiId] : nullptr;
}

// The index returned is what scripts pass to the other message natives. Records are not erased
// when unregistered or unlinked, so indices already given out keep their meaning.
i32x s_fn_iAppendRecord(Gui_CComponent *_po, const StateMachineMsgInstance &_roRecord)
{
    _po->m_oRegisteredMsgs.push_back(_roRecord);
    _po->m_oRegisteredMsgs.back().m_uiValue = GUI_C_uiScriptParam;
    return i32x(_po->m_oRegisteredMsgs.size()) - 1;
}

// After a size change: a component in stretch-to mode hears of it.
void s_fn_vSized(Gui_CComponent *_po)
{
    // The handler behind this call may free the component, so callers make it their last use of
    // _po.
    _po->m_fn_bSendStretchTo();
}

bool s_fn_bIsAncestor(const Gui_CComponent *_poComponent, const Gui_CComponent *_poAncestor)
{
    // The walk starts at the parent, so a component does not count as its own ancestor. A null
    // component gives false.
    for (const Gui_CComponent *po = _poComponent ? _poComponent->m_fn_poGetParent() : nullptr; po; po = po->m_fn_poGetParent())
        if (po == _poAncestor)
            return true;
    return false;
}

// Mounting a component into itself or into one of its descendants would close a loop in the
// tree that every walk up or down would follow for ever.
bool s_fn_bCanMount(Gui_CObject *_poParent, Gui_CComponent *_poChild, const char *_szBad)
{
    // Tested apart from the ancestor check, which does not report a component as an ancestor of
    // itself.
    if (!s_fn_bCheck(_poParent != _poChild, "poParent!=poChild", "mounting component in itself..."))
        return false;
    return s_fn_bCheck(!s_fn_bIsAncestor(_poParent, _poChild), "!IsAncestor(poParent,poChild)", _szBad);
}
} // namespace

// Opening lines of every native: the arguments, the library, its manager and the report text.
#define GUI_ENTER(szMessage)                                                                                           \
    Args a{_uiNumArgs, _poArgs};                                                                                       \
    Gui_CVmManager *poLib = static_cast<Gui_CVmManager *>(_pOwner);                                                    \
    Gui_CManager *poManager = poLib ? poLib->m_fn_poGetManager() : nullptr;                                           \
    const char *const szBad = (szMessage);                                                                             \
    (void)a;                                                                                                           \
    (void)poManager;                                                                                                   \
    (void)szBad;                                                                                                       \
    (void)_poMemory
// A check that ends the native with its neutral result.
#define GUI_NEED(bCondition, szCondition, neutral)                                                                     \
    if (!s_fn_bCheck((bCondition), (szCondition), szBad))                                                              \
    {                                                                                                                  \
        neutral;                                                                                                       \
        return 0;                                                                                                      \
    }
// Declares the variable and leaves the native if the handle names no live component. 'neutral' is
// the expression that writes the answer for that case. It expands to several statements, so it
// can't be the body of an if without braces.
#define GUI_COMPONENT(var, index, neutral)                                                                             \
    Gui_CComponent *var = s_fn_poComponent(a, (index));                                                                \
    GUI_NEED(var != nullptr, "poComponent", neutral)
// The type is tested before the static_cast, which checks nothing itself. The component remains
// reachable under the name with 'Component' added.
#define GUI_OBJECT(var, index, neutral)                                                                                \
    Gui_CComponent *var##Component = s_fn_poComponent(a, (index));                                                     \
    GUI_NEED(var##Component != nullptr, "poObject", neutral)                                                           \
    GUI_NEED(var##Component->m_fn_bIsObject(), "poComponent->m_fn_bIsObject()", neutral)                              \
    Gui_CObject *var = static_cast<Gui_CObject *>(var##Component)
// Same pattern as GUI_OBJECT, for natives that need the members of a container.
#define GUI_CONTAINER(var, index, neutral)                                                                             \
    Gui_CComponent *var##Component = s_fn_poComponent(a, (index));                                                     \
    GUI_NEED(var##Component != nullptr, "poComponent", neutral)                                                        \
    GUI_NEED(var##Component->m_fn_bIsContainer(), "poComponent->m_fn_bIsContainer()", neutral)                        \
    Gui_CContainer *var = static_cast<Gui_CContainer *>(var##Component)
// Uses poManager, so it must come after GUI_ENTER. Script units times these factors give pixels,
// and pixels divided by them give script units.
#define GUI_SCALE                                                                                                      \
    f32x fScaleX, fScaleY;                                                                                             \
    s_fn_vScale(poManager, fScaleX, fScaleY)

#define R_INT(v) s_fn_vInt(_poResult, (v))
#define R_FLOAT(v) s_fn_vFloat(_poResult, (v))
#define R_DYN(v) s_fn_vDynamic(_poResult, (v))
#define R_STRING(v) s_fn_vString(_poResult, (v))
// For natives that answer nothing: the caller's result argument stays as it was.
#define R_NONE ((void)0)

namespace
{
// ---------------------------------------------------------------------------------------
// Components, interfaces and data

VM_NATIVE(NewObject)
{
    GUI_ENTER(GUI_BAD(NewObject));
    VM_CMemory *poMemory = s_fn_poMemory(poManager, _poMemory);
    // Argument 0 goes through unread for the manager to deal with. With no manager, or if creation
    // gives null, the script gets handle 0.
    Gui_CObject *po = poManager ? poManager->m_fn_poNewObject(poMemory, a.A(0)) : nullptr;
    R_DYN(s_fn_uiHandle(po));
    return 0;
}

VM_NATIVE(NewContainer)
{
    GUI_ENTER(GUI_BAD(NewContainer));
    VM_CMemory *poMemory = s_fn_poMemory(poManager, _poMemory);
    Gui_CContainer *po = poManager ? poManager->m_fn_poNewContainer(poMemory, a.A(0)) : nullptr;
    R_DYN(s_fn_uiHandle(po));
    return 0;
}

// Detaches the component, tells it of its end, then gives it back to the manager. A dead or
// unknown handle is passed over without a report.
VM_NATIVE(DeleteComponent)
{
    GUI_ENTER(GUI_BAD(DeleteComponent));
    R_DYN(0);
    Gui_CComponent *po = s_fn_poComponent(a, 0);
    if (!po || !poManager)
        return 0;
    // A component with a slot is taken out by its parent, so that the parent's slot is cleared
    // too. One without a slot just lets go of its parent.
    if (po->m_poParent && po->m_iId >= 0)
        po->m_poParent->m_fn_poUnmountComponent(po->m_iId);
    else
        po->m_fn_vResetParent();
    // Sent while the component still exists but is already out of the tree. An event message
    // without arguments is not sent.
    Net_CMessage &roDestroy = poManager->m_fn_roGetIdMessage(Gui_eEvent_Destroy);
    if (roDestroy.Get_ArgCount() > 0)
        po->m_fn_iReceiveMessage(roDestroy);
    poManager->m_fn_vFreeComponent(po);
    return 0;
}

VM_NATIVE(SetInterface)
{
    GUI_ENTER(GUI_BAD(SetInterface));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vSetInterface(s_fn_poMemory(poManager, _poMemory), a.A(1), 0);
    R_INT(0);
    return 0;
}

VM_NATIVE(AddInterface)
{
    GUI_ENTER(GUI_BAD(AddInterface));
    GUI_COMPONENT(po, 0, R_INT(0));
    ui32x uiData = 0;
    // The data is checked before the interface is added, so a refused call leaves the component
    // unchanged.
    GUI_NEED(s_fn_bData(a, 2, &uiData), "not a dynamic value", R_INT(0));
    po->m_fn_vAddInterface(s_fn_poMemory(poManager, _poMemory), a.A(1), uiData);
    R_INT(0);
    return 0;
}

VM_NATIVE(RemoveInterface)
{
    GUI_ENTER(GUI_BAD(RemoveInterface));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vRemoveInterface();
    R_INT(0);
    return 0;
}

VM_NATIVE(GetNumInterface)
{
    GUI_ENTER(GUI_BAD(GetNumInterface));
    GUI_COMPONENT(po, 0, R_INT(0));
    R_INT(po->m_fn_iGetNumInterfaces());
    return 0;
}

VM_NATIVE(SetData)
{
    GUI_ENTER(GUI_BAD(SetData));
    GUI_COMPONENT(po, 0, R_INT(0));
    ui32x uiData = 0;
    GUI_NEED(s_fn_bData(a, 1, &uiData), "not a dynamic value", R_INT(0));
    po->m_fn_vSetData(uiData);
    R_INT(0);
    return 0;
}

VM_NATIVE(GetData)
{
    GUI_ENTER(GUI_BAD(GetData));
    GUI_COMPONENT(po, 0, R_DYN(0));
    R_DYN(po->m_fn_poGetData());
    return 0;
}

VM_NATIVE(GetPrimaryData)
{
    GUI_ENTER(GUI_BAD(GetPrimaryData));
    GUI_COMPONENT(po, 0, R_DYN(0));
    R_DYN(po->m_fn_poGetPrimaryData());
    return 0;
}

VM_NATIVE(GetDataFromInterface)
{
    GUI_ENTER(GUI_BAD(GetDataFromInterface));
    GUI_COMPONENT(po, 0, R_DYN(0));
    R_DYN(po->m_fn_poGetDataFromInterface(s_fn_poMemory(poManager, _poMemory), a.A(1)));
    return 0;
}

VM_NATIVE(GetThis)
{
    GUI_ENTER(GUI_BAD(GetThis));
    // Answers with the component on top of the manager's stack, or 0 when there is none.
    R_DYN(s_fn_uiHandle(poManager ? poManager->m_fn_poPeekTop() : nullptr));
    return 0;
}

VM_NATIVE(IsObject)
{
    GUI_ENTER(GUI_BAD(IsObject));
    GUI_COMPONENT(po, 0, R_INT(0));
    R_INT(po->m_fn_bIsObject());
    return 0;
}

VM_NATIVE(IsContainer)
{
    GUI_ENTER(GUI_BAD(IsContainer));
    GUI_COMPONENT(po, 0, R_INT(0));
    R_INT(po->m_fn_bIsContainer());
    return 0;
}

VM_NATIVE(GetId)
{
    GUI_ENTER(GUI_BAD(GetId));
    GUI_COMPONENT(po, 0, R_INT(0));
    R_INT(po->m_iId);
    return 0;
}

VM_NATIVE(GetParent)
{
    GUI_ENTER(GUI_BAD(GetParent));
    GUI_COMPONENT(po, 0, R_DYN(0));
    // A component without a parent gives 0, the same answer as a failed check, though without a
    // report.
    R_DYN(s_fn_uiHandle(po->m_poParent));
    return 0;
}

// Checks its argument as the other object natives do, then answers with an empty text for each
// object.
VM_NATIVE(GetComponentName)
{
    GUI_ENTER(GUI_BAD(GetComponentName));
    GUI_OBJECT(po, 0, R_STRING(""));
    (void)po;
    R_STRING("");
    return 0;
}

VM_NATIVE(ManagerComponent)
{
    GUI_ENTER(GUI_BAD(ManagerComponent));
    // The answer is 0 whether or not the root is accepted; a refusal shows in the log alone.
    R_INT(0);
    Gui_CComponent *po = s_fn_poComponent(a, 0);
    if (!poManager || !po || !po->m_fn_bIsObject())
    {
        // The root routes events to its children and draws them: only an object can be it.
        LOG_LINE("Gui : ManagerComponent refused: %s", po ? "the component is no object" : "no component");
        return 0;
    }
    poManager->m_fn_vSetRootObject(static_cast<Gui_CObject *>(po));
    return 0;
}

VM_NATIVE(GetManagerComponent)
{
    GUI_ENTER(GUI_BAD(GetManagerComponent));
    // The root's handle goes out as an integer here, not as a dynamic value as in GetParent or
    // GetComponent.
    R_INT(i32x(s_fn_uiHandle(poManager ? poManager->m_fn_poGetRootObject() : nullptr)));
    return 0;
}

VM_NATIVE(DebugComponent)
{
    GUI_ENTER(GUI_BAD(DebugComponent));
    R_INT(0);
    Gui_CComponent *po = s_fn_poComponent(a, 0);
    if (!poManager || !po)
    {
        LOG_LINE("Gui : DebugComponent refused: no component");
        return 0;
    }
    poManager->m_fn_vSetDebugComponent(po);
    return 0;
}

VM_NATIVE(PrintGuiComponentNumber)
{
    GUI_ENTER(GUI_BAD(PrintGuiComponentNumber));
    Menu_CEngine *poEngine = poManager ? poManager->m_fn_poGetMenuEngine() : nullptr;
    const char szStars[] = "***************************\n";
    Plat_fn_vOutputDebugString(szStars);
    // The counts fall back to 0 without a manager or a menu engine, so the report can be called at
    // any time.
    Plat_fn_vOutputDebugString(fn_szFormat("GUI component number -> %i\n", poManager ? poManager->m_iGuiComponentNumber : 0));
    Plat_fn_vOutputDebugString(fn_szFormat("\tsprites : %i\n", poEngine ? poEngine->m_i32NumSprites : 0));
    Plat_fn_vOutputDebugString(fn_szFormat("\tkits : %i\n", poEngine ? poEngine->m_i32NumKits : 0));
    Plat_fn_vOutputDebugString(fn_szFormat("\tmaterials : %i\n", poEngine ? poEngine->m_i32NumMaterials : 0));
    Plat_fn_vOutputDebugString("\n");
    Plat_fn_vOutputDebugString(szStars);
    R_INT(0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Objects and mounting

VM_NATIVE(SetComponentNumber)
{
    GUI_ENTER(GUI_BAD(SetComponentNumber));
    GUI_OBJECT(po, 0, R_INT(0));
    const i32x iNum = a.I(1);
    // Both limits are tested before the object is touched, so a refused number leaves its slots as
    // they were.
    GUI_NEED(iNum > 0, "iNum>0", R_INT(0));
    GUI_NEED(iNum <= Gui_CObject::s_iMaxComponents, "iNum<=Gui_CObject::s_iMaxComponents", R_INT(0));
    po->m_fn_vSetComponentNumber(iNum);
    R_INT(0);
    return 0;
}

VM_NATIVE(GetComponentNumber)
{
    GUI_ENTER(GUI_BAD(GetComponentNumber));
    GUI_OBJECT(po, 0, R_INT(0));
    R_INT(po->m_fn_iGetComponentNumber());
    return 0;
}

VM_NATIVE(GetActiveComponentNumber)
{
    GUI_ENTER(GUI_BAD(GetActiveComponentNumber));
    GUI_OBJECT(po, 0, R_INT(0));
    i32x iCount = 0;
    // Counts filled slots, while GetComponentNumber gives all of them: an object with 5 slots and
    // 2 mounted components answers 2 here and 5 there.
    for (i32x i = 0; i < po->m_fn_iGetComponentNumber(); ++i)
        iCount += po->m_fn_poGetComponent(i) != nullptr;
    R_INT(iCount);
    return 0;
}

VM_NATIVE(GetComponent)
{
    GUI_ENTER(GUI_BAD(GetComponent));
    GUI_OBJECT(po, 0, R_DYN(0));
    const i32x iId = a.I(1);
    // An id outside the slots is reported. An empty slot inside the range is not an error and
    // simply gives 0.
    GUI_NEED(iId >= 0, "iId>=0", R_DYN(0));
    GUI_NEED(iId < po->m_fn_iGetComponentNumber(), "iId<poObject->m_fn_iGetComponentNumber()", R_DYN(0));
    R_DYN(s_fn_uiHandle(po->m_fn_poGetComponent(iId)));
    return 0;
}

VM_NATIVE(MountComponent)
{
    GUI_ENTER(GUI_bad(MountComponent));
    Gui_CComponent *poParent = s_fn_poComponent(a, 0);
    Gui_CComponent *poChild = s_fn_poComponent(a, 1);
    GUI_NEED(poParent != nullptr, "poParent", R_INT(0));
    // Tested before the cast below, since only objects have slots for children.
    GUI_NEED(poParent->m_fn_bIsObject(), "poParent->m_fn_bIsObject()", R_INT(0));
    GUI_NEED(poChild != nullptr, "poChild", R_INT(0));
    Gui_CObject *poObject = static_cast<Gui_CObject *>(poParent);
    // Must come before the mount: once a loop is in the tree, a walk through it would not end.
    if (!s_fn_bCanMount(poObject, poChild, szBad))
    {
        R_INT(0);
        return 0;
    }
    const i32x iId = poObject->m_fn_iMountComponent(poChild);
    // Debug data is optional. When a component has it, the script line that mounted it is kept for
    // mouse edition, but only if the mount succeeded.
    if (iId >= 0 && poChild->m_poDebugData)
    {
        SSource oSource;
        s_fn_vReadSource(_poMemory, oSource, false);
        poChild->m_poDebugData->m_fn_vRecordMount(oSource.m_iLine, oSource.m_oFile.c_str());
    }
    R_INT(iId);
    return 0;
}

VM_NATIVE(MountComponentWithId)
{
    GUI_ENTER(GUI_bad(MountComponentWithId));
    Gui_CComponent *poParent = s_fn_poComponent(a, 0);
    Gui_CComponent *poChild = s_fn_poComponent(a, 1);
    GUI_NEED(poParent != nullptr, "poParent", R_INT(0));
    GUI_NEED(poParent->m_fn_bIsObject(), "poParent->m_fn_bIsObject()", R_INT(0));
    GUI_NEED(poChild != nullptr, "poChild", R_INT(0));
    Gui_CObject *poObject = static_cast<Gui_CObject *>(poParent);
    // The script chooses the slot here, and the answer is 0 whether or not the mount was allowed.
    if (s_fn_bCanMount(poObject, poChild, szBad))
        poObject->m_fn_vMountComponentWithId(poChild, a.I(2));
    R_INT(0);
    return 0;
}

VM_NATIVE(UnmountComponent)
{
    GUI_ENTER(GUI_bad(UnmountComponent));
    GUI_OBJECT(po, 0, R_DYN(0));
    const i32x iId = a.I(1);
    GUI_NEED(iId >= 0, "id>=0", R_DYN(0));
    // Hands the removed component's handle back, so the script can mount it elsewhere or delete
    // it.
    R_DYN(s_fn_uiHandle(po->m_fn_poUnmountComponent(iId)));
    return 0;
}

VM_NATIVE(GoToForeground)
{
    GUI_ENTER("Gui : bad parameters (Gui_GoToForeground)");
    GUI_OBJECT(po, 0, R_INT(0));
    po->m_fn_vGoToForeground(a.I(1));
    R_INT(0);
    return 0;
}

VM_NATIVE(GoToBackground)
{
    GUI_ENTER("Gui : bad parameters (Gui_GoToBackground)");
    GUI_OBJECT(po, 0, R_INT(0));
    po->m_fn_vGoToBackground(a.I(1));
    R_INT(0);
    return 0;
}

VM_NATIVE(IsAncestor)
{
    GUI_ENTER(GUI_BAD(IsAncestor));
    GUI_COMPONENT(po, 0, R_INT(0));
    Gui_CComponent *poAncestor = s_fn_poComponent(a, 1);
    GUI_NEED(poAncestor != nullptr, "poAncestor", R_INT(0));
    // Argument 0 is the lower component and argument 1 the one looked for above it. A component is
    // not its own ancestor, so the same handle twice gives 0.
    R_INT(s_fn_bIsAncestor(po, poAncestor) ? 1 : 0);
    return 0;
}

VM_NATIVE(RegisterPopUp)
{
    GUI_ENTER(GUI_BAD(RegisterPopUp));
    // The component is argument 1, not 0 as in most natives here. Argument 0 is not read.
    GUI_COMPONENT(po, 1, R_NONE);
    if (poManager)
        poManager->m_fn_iRegisterPopUp(po);
    return 0;
}

VM_NATIVE(UnregisterPopups)
{
    GUI_ENTER(GUI_BAD(UnregisterPopups));
    if (poManager)
        poManager->m_fn_vUnregisterPopups();
    return 0;
}

// ---------------------------------------------------------------------------------------
// Focus and navigation

VM_NATIVE(GiveFocus)
{
    GUI_ENTER(GUI_BAD(GiveFocus));
    GUI_COMPONENT(po, 0, R_INT(0));
    // Focus is given by the parent, which knows the component by its slot id. A component that is
    // not mounted can't receive it this way.
    GUI_NEED(po->m_poParent != nullptr, "poParent", R_INT(0));
    po->m_poParent->m_fn_vGiveFocus(po->m_iId);
    R_INT(0);
    return 0;
}

VM_NATIVE(LockFocus)
{
    GUI_ENTER(GUI_BAD(LockFocus));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vLockFocus();
    R_INT(0);
    return 0;
}

VM_NATIVE(UnlockFocus)
{
    GUI_ENTER(GUI_BAD(UnlockFocus));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vUnlockFocus();
    R_INT(0);
    return 0;
}

VM_NATIVE(GetFocusComponent)
{
    GUI_ENTER(GUI_bad(GetFocusComponent));
    Gui_CObject *poRoot = poManager ? poManager->m_fn_poGetRootObject() : nullptr;
    GUI_NEED(poRoot != nullptr, "poObject", R_DYN(0));
    Gui_CComponent *poFocus = poRoot->m_fn_poGetFocusComponent();
    // The root may name a component that does not carry the focus flag at the moment; the script
    // then gets 0.
    R_DYN(poFocus && poFocus->m_fn_bIsFocused() ? s_fn_uiHandle(poFocus) : 0);
    return 0;
}

// Builds a setter and a getter for one direction. In the setter an empty or dead second handle is
// not reported: the component gets null as its neighbour.
#define GUI_NEIGHBOUR(Name, Setter, Getter)                                                                            \
    VM_NATIVE(Set##Name##Component)                                                                                    \
    {                                                                                                                  \
        GUI_ENTER(GUI_BAD(Set##Name##Component));                                                                     \
        GUI_COMPONENT(po, 0, R_INT(0));                                                                                \
        po->Setter(s_fn_poComponent(a, 1));                                                                            \
        R_INT(0);                                                                                                      \
        return 0;                                                                                                      \
    }                                                                                                                  \
    VM_NATIVE(Get##Name##Component)                                                                                    \
    {                                                                                                                  \
        GUI_ENTER(GUI_BAD(Get##Name##Component));                                                                     \
        GUI_COMPONENT(po, 0, R_DYN(0));                                                                                \
        R_DYN(s_fn_uiHandle(po->Getter()));                                                                            \
        return 0;                                                                                                      \
    }
// These four lines define eight natives, SetUpComponent to GetRightComponent, which appear in the
// table under those names.
GUI_NEIGHBOUR(Up, m_fn_vSetUpComponent, m_fn_poGetUpComponent)
GUI_NEIGHBOUR(Down, m_fn_vSetDownComponent, m_fn_poGetDownComponent)
GUI_NEIGHBOUR(Left, m_fn_vSetLeftComponent, m_fn_poGetLeftComponent)
GUI_NEIGHBOUR(Right, m_fn_vSetRightComponent, m_fn_poGetRightComponent)

// ---------------------------------------------------------------------------------------
// Containers and their sprite

VM_NATIVE(AttachSprite)
{
    GUI_ENTER(GUI_BAD(AttachSprite));
    GUI_CONTAINER(po, 0, R_INT(0));
    Menu_CSprite *poSprite = Handle_fn_poGet<Menu_CSprite>(a.H(1), Handle_eKind_MenuSprite);
    if (!s_fn_bCheck(poSprite != nullptr, "poSprite", GUI_bad(AttachSprite)))
    {
        R_INT(0);
        return 0;
    }
    // A sprite drawn for two containers would be handed back to the engine by the first to
    // let it go while the other still draws it.
    Menu_CContainerView *poHolder = poSprite->m_fn_poGetContainer();
    // Attaching a sprite again to the container that already holds it is allowed; only another
    // holder is refused.
    if (!s_fn_bCheck(!poHolder || poHolder == static_cast<Menu_CContainerView *>(po),
                     "poSprite->m_poContainer==NULL", GUI_bad(AttachSprite)))
    {
        R_INT(0);
        return 0;
    }
    po->m_fn_vAttachSprite(poSprite);
    R_INT(0);
    return 0;
}

VM_NATIVE(GetSprite)
{
    GUI_ENTER(GUI_BAD(GetSprite));
    // Looks the handle up without the freed test of s_fn_poComponent. That one gives null for a
    // freed component, and the script's author would see only the general report instead of this
    // clearer one.
    Gui_CComponent *poAny = Handle_fn_poGet<Gui_CComponent>(a.H(0), Handle_eKind_GuiComponent);
    if (!s_fn_bCheck(!poAny || !poAny->m_fn_bIsFreed(), "!(poComponent->m_uiFlags&0x20)",
                     "Gui : Component has already been been freed !!!"))
    {
        R_DYN(0);
        return 0;
    }
    GUI_CONTAINER(po, 0, R_DYN(0));
    R_DYN(Menu_fn_uiGetHandle(po->m_fn_poGetSprite(), Handle_eKind_MenuSprite));
    return 0;
}

VM_NATIVE(SetHotspot)
{
    GUI_ENTER(GUI_BAD(SetHotspot));
    GUI_CONTAINER(po, 0, R_INT(0));
    GUI_SCALE;
    // Hotspots are stored in pixels. On a viewport 2048 wide the factor is 2, so a script value of
    // 10 is stored as 20.
    po->m_fn_vSetHotspot(a.F(1) * fScaleX, a.F(2) * fScaleY);
    R_INT(0);
    return 0;
}

VM_NATIVE(SetXHotspot)
{
    GUI_ENTER(GUI_BAD(SetXHotspot));
    GUI_CONTAINER(po, 0, R_INT(0));
    GUI_SCALE;
    // Writes one axis straight into the container and leaves the other as it is, unlike
    // SetHotspot, which goes through the container's own method.
    po->m_fHotspotX = a.F(1) * fScaleX;
    R_INT(0);
    return 0;
}

VM_NATIVE(SetYHotspot)
{
    GUI_ENTER(GUI_BAD(SetYHotspot));
    GUI_CONTAINER(po, 0, R_INT(0));
    GUI_SCALE;
    po->m_fHotspotY = a.F(1) * fScaleY;
    R_INT(0);
    return 0;
}

VM_NATIVE(GetXHotspot)
{
    GUI_ENTER(GUI_BAD(GetXHotspot));
    GUI_CONTAINER(po, 0, R_FLOAT(0.0f));
    GUI_SCALE;
    // The inverse of the setter: with a factor of 2, a stored 20 comes back as 10. If the viewport
    // changes in between, the script reads another number than it set.
    R_FLOAT(po->m_fHotspotX / fScaleX);
    return 0;
}

VM_NATIVE(GetYHotspot)
{
    GUI_ENTER(GUI_BAD(GetYHotspot));
    GUI_CONTAINER(po, 0, R_FLOAT(0.0f));
    GUI_SCALE;
    R_FLOAT(po->m_fHotspotY / fScaleY);
    return 0;
}

VM_NATIVE(SetOffset)
{
    GUI_ENTER(GUI_BAD(SetOffset));
    GUI_CONTAINER(po, 0, R_INT(0));
    GUI_SCALE;
    po->m_fn_vSetOffset(a.F(1) * fScaleX, a.F(2) * fScaleY);
    R_INT(0);
    return 0;
}

VM_NATIVE(SetAlign)
{
    GUI_ENTER(GUI_BAD(SetAlign));
    GUI_CONTAINER(po, 0, R_INT(0));
    po->m_fn_vSetAlign(a.I(1), a.I(2));
    R_INT(0);
    return 0;
}

VM_NATIVE(HAlign)
{
    GUI_ENTER(GUI_BAD(HAlign));
    GUI_CONTAINER(po, 0, R_INT(0));
    R_INT(po->m_iHAlign);
    return 0;
}

VM_NATIVE(VAlign)
{
    GUI_ENTER(GUI_BAD(VAlign));
    GUI_CONTAINER(po, 0, R_INT(0));
    R_INT(po->m_iVAlign);
    return 0;
}

VM_NATIVE(SetScale)
{
    GUI_ENTER(GUI_BAD(SetScale));
    GUI_CONTAINER(po, 0, R_INT(0));
    // This is a plain factor, so the viewport scale is not applied to it, nor taken out again in
    // GetScale.
    po->m_fn_vSetScale(a.F(1));
    R_INT(0);
    return 0;
}

VM_NATIVE(GetScale)
{
    GUI_ENTER(GUI_BAD(GetScale));
    GUI_CONTAINER(po, 0, R_FLOAT(0.0f));
    R_FLOAT(po->m_fScale);
    return 0;
}

VM_NATIVE(SetColor)
{
    GUI_ENTER(GUI_BAD(SetColor));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vSetColor(a.H(1));
    R_INT(0);
    return 0;
}

VM_NATIVE(SetModulateColor)
{
    GUI_ENTER(GUI_BAD(SetModulateColor));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vSetModulateColor(a.H(1));
    R_INT(0);
    return 0;
}

VM_NATIVE(GetColor)
{
    GUI_ENTER(GUI_BAD(GetColor));
    GUI_CONTAINER(po, 0, R_INT(0));
    // The colour is returned as a signed number with the same bits: 0xFF000000 reaches the script
    // as -16777216.
    R_INT(i32x(po->m_uiColor));
    return 0;
}

VM_NATIVE(GetModulateColor)
{
    GUI_ENTER(GUI_BAD(GetModulateColor));
    GUI_COMPONENT(po, 0, R_INT(0));
    R_INT(i32x(po->m_uiModulateColor));
    return 0;
}

// ---------------------------------------------------------------------------------------
// Position and size

VM_NATIVE(MoveTo)
{
    GUI_ENTER(GUI_bad(MoveTo));
    GUI_COMPONENT(po, 0, R_INT(0));
    GUI_SCALE;
    // The position is relative, in the same space as RelPosX and RelPosY, as Move shows by adding
    // to the local position.
    po->m_fn_vMoveTo(a.F(1) * fScaleX, a.F(2) * fScaleY);
    if (po->m_poDebugData)
    {
        // Only components with debug data pay for this: the source line is read from the script so
        // that mouse edition can find the call that placed the component.
        SSource oSource;
        s_fn_vReadSource(_poMemory, oSource, true);
        po->m_poDebugData->m_fn_vRecordMoveTo(oSource.m_iLine, oSource.m_oFile.c_str(), oSource.m_a1024_cText);
    }
    R_INT(0);
    return 0;
}

VM_NATIVE(Move)
{
    GUI_ENTER(GUI_bad(MoveTo));
    GUI_COMPONENT(po, 0, R_INT(0));
    GUI_SCALE;
    // The local position is already in pixels, so only the distance is scaled: at a factor of
    // 1.25, local 50 moved by 8 becomes 60.
    po->m_fn_vMoveTo(po->m_fLocalX + a.F(1) * fScaleX, po->m_fLocalY + a.F(2) * fScaleY);
    R_INT(0);
    return 0;
}

VM_NATIVE(UseStretchTo)
{
    GUI_ENTER(GUI_BAD(UseStretchTo));
    GUI_COMPONENT(po, 0, R_NONE);
    // Any value but 0 turns the mode on. In this mode a size change is announced to the component
    // through s_fn_vSized.
    po->m_fn_vSetUseStretchTo(a.I(1) != 0 ? 1 : 0);
    return 0;
}

VM_NATIVE(StretchTo)
{
    GUI_ENTER(GUI_BAD(StretchTo));
    GUI_COMPONENT(po, 0, R_INT(0));
    GUI_SCALE;
    // Both sizes are set before the component is told, so its handler sees the final width and
    // height in a single notice.
    po->m_fn_vSetSizeX(a.F(1) * fScaleX);
    po->m_fn_vSetSizeY(a.F(2) * fScaleY);
    // Recorded before the reaction: its handler may free the component.
    if (po->m_poDebugData)
    {
        SSource oSource;
        s_fn_vReadSource(_poMemory, oSource, true);
        po->m_poDebugData->m_fn_vRecordStretchTo(oSource.m_iLine, oSource.m_oFile.c_str(), oSource.m_a1024_cText);
    }
    s_fn_vSized(po);
    R_INT(0);
    return 0;
}

VM_NATIVE(StretchToPixX)
{
    GUI_ENTER(GUI_BAD(StretchToPixX));
    GUI_COMPONENT(po, 0, R_INT(0));
    // Takes real pixels, so there is no viewport factor here or in StretchToPixY. SizeX divides by
    // that factor and may return another number.
    po->m_fn_vSetSizeX(a.F(1));
    s_fn_vSized(po);
    R_INT(0);
    return 0;
}

VM_NATIVE(StretchToPixY)
{
    GUI_ENTER(GUI_BAD(StretchToPixY));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vSetSizeY(a.F(1));
    s_fn_vSized(po);
    R_INT(0);
    return 0;
}

VM_NATIVE(Stretch)
{
    GUI_ENTER(GUI_BAD(Stretch));
    GUI_COMPONENT(po, 0, R_INT(0));
    GUI_SCALE;
    // Adds to the current size, which is in pixels already; negative arguments shrink the
    // component. No lower limit is applied here.
    po->m_fn_vSetSizeX(po->m_fSizeX + a.F(1) * fScaleX);
    po->m_fn_vSetSizeY(po->m_fSizeY + a.F(2) * fScaleY);
    s_fn_vSized(po);
    R_INT(0);
    return 0;
}

// Builds a getter that turns a stored pixel value back into script units. Each one uses a single
// axis, so the casts to void silence the warning about the other factor.
#define GUI_GEOMETRY(Name, Member, Scale)                                                                              \
    VM_NATIVE(Name)                                                                                                    \
    {                                                                                                                  \
        GUI_ENTER(GUI_BAD(Name));                                                                                      \
        GUI_COMPONENT(po, 0, R_FLOAT(0.0f));                                                                           \
        GUI_SCALE;                                                                                                     \
        (void)fScaleX;                                                                                                 \
        (void)fScaleY;                                                                                                 \
        R_FLOAT(po->Member / Scale);                                                                                   \
        return 0;                                                                                                      \
    }
// Member and factor must belong to the same axis, as nothing here checks the pairing. AbsPos reads
// the stored position, RelPos the local one that MoveTo sets.
GUI_GEOMETRY(AbsPosX, m_fPosX, fScaleX)
GUI_GEOMETRY(AbsPosY, m_fPosY, fScaleY)
GUI_GEOMETRY(RelPosX, m_fLocalX, fScaleX)
GUI_GEOMETRY(RelPosY, m_fLocalY, fScaleY)
GUI_GEOMETRY(SizeX, m_fSizeX, fScaleX)
GUI_GEOMETRY(SizeY, m_fSizeY, fScaleY)

VM_NATIVE(PickComponent)
{
    GUI_ENTER(GUI_BAD(PickComponent));
    Gui_CObject *poRoot = poManager ? poManager->m_fn_poGetRootObject() : nullptr;
    GUI_SCALE;
    // The integer script coordinates are turned into pixels before the search, because components
    // keep pixel positions. With no root the answer is 0.
    R_DYN(poRoot ? s_fn_uiHandle(poRoot->m_fn_poPick((f32x)a.I(0) * fScaleX, (f32x)a.I(1) * fScaleY)) : 0);
    return 0;
}

VM_NATIVE(PickDroppableComponent)
{
    GUI_ENTER(GUI_BAD(PickDroppableComponent));
    Gui_CObject *poRoot = poManager ? poManager->m_fn_poGetRootObject() : nullptr;
    GUI_SCALE;
    R_DYN(poRoot ? s_fn_uiHandle(poRoot->m_fn_poPickDroppable((f32x)a.I(0) * fScaleX, (f32x)a.I(1) * fScaleY)) : 0);
    return 0;
}

VM_NATIVE(GetMouseCoord_X)
{
    GUI_ENTER(GUI_BAD(GetMouseCoord_X));
    i32x iX = 0;
    // Only a window manager can give a cursor position. For another kind of manager, or none, the
    // cast gives null and the answer stays 0.
    if (Gui_CWindowManager *po = dynamic_cast<Gui_CWindowManager *>(poManager))
        po->m_fn_vGetCursorPosition(&iX, nullptr);
    R_INT(iX);
    return 0;
}

VM_NATIVE(GetMouseCoord_Y)
{
    GUI_ENTER(GUI_BAD(GetMouseCoord_Y));
    i32x iY = 0;
    if (Gui_CWindowManager *po = dynamic_cast<Gui_CWindowManager *>(poManager))
        po->m_fn_vGetCursorPosition(nullptr, &iY);
    R_INT(iY);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Flags and events

VM_NATIVE(IsClipped)
{
    GUI_ENTER(GUI_BAD(IsClipped));
    GUI_COMPONENT(po, 0, R_INT(0));
    R_INT(po->m_bClip);
    return 0;
}

VM_NATIVE(IsTransparent)
{
    GUI_ENTER(GUI_BAD(IsTransparent));
    GUI_COMPONENT(po, 0, R_INT(0));
    R_INT(po->m_bTransparent);
    return 0;
}

VM_NATIVE(Clip)
{
    GUI_ENTER(GUI_BAD(Clip));
    GUI_COMPONENT(po, 0, R_INT(0));
    // Goes through the component's own method, while Transparent and Opaque below just write their
    // flag.
    po->m_fn_vClip();
    R_INT(0);
    return 0;
}

VM_NATIVE(Unclip)
{
    GUI_ENTER(GUI_BAD(Unclip));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vUnclip();
    R_INT(0);
    return 0;
}

VM_NATIVE(Transparent)
{
    GUI_ENTER(GUI_BAD(Transparent));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_bTransparent = 1;
    R_INT(0);
    return 0;
}

VM_NATIVE(Opaque)
{
    GUI_ENTER(GUI_BAD(Opaque));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_bTransparent = 0;
    R_INT(0);
    return 0;
}

// The answer is the masked bit itself, not 1, so a script should test it against 0 and not against
// 1.
#define GUI_FLAG(Name, Mask)                                                                                           \
    VM_NATIVE(Name)                                                                                                    \
    {                                                                                                                  \
        GUI_ENTER(GUI_BAD(Name));                                                                                      \
        GUI_COMPONENT(po, 0, R_INT(0));                                                                                \
        R_INT(i32x(po->m_uiFlags & (Mask)));                                                                           \
        return 0;                                                                                                      \
    }
GUI_FLAG(IsHidden, GUI_C_uiFlagHidden)
GUI_FLAG(IsEnabled, GUI_C_uiFlagEnabled)
GUI_FLAG(IsFocused, GUI_C_uiFlagFocused)

VM_NATIVE(CatchEvent)
{
    GUI_ENTER(GUI_BAD(CatchEvent));
    GUI_COMPONENT(po, 0, R_INT(0));
    po->m_fn_vCatchEvent(a.I(1));
    R_INT(0);
    return 0;
}

VM_NATIVE(ForceCallback)
{
    GUI_ENTER(GUI_bad(ForceCallback));
    GUI_OBJECT(po, 0, R_INT(0));
    // Only exactly 1 turns the callback on; 2 or -1 turn it off. UseStretchTo differs here, as it
    // takes any value but 0 as on.
    po->m_fn_vSetForceCallback(a.I(1), a.I(2) == 1 ? 1 : 0);
    R_INT(0);
    return 0;
}

VM_NATIVE(SetCanReceiptDrop)
{
    GUI_ENTER(GUI_BAD(SetCanReceiptDrop));
    GUI_COMPONENT(po, 0, R_NONE);
    po->m_fn_vSetCanReceiptDrop(a.I(1));
    return 0;
}

VM_NATIVE(Gui_Post)
{
    GUI_ENTER("Gui : bad parameters (Gui_fnPostMessage)");
    GUI_COMPONENT(po, 0, R_INT(0));
    // The message holds at most NET_MAX_ARGS - 1 values; more would be cut without a word.
    GUI_NEED(_uiNumArgs >= 2 && _uiNumArgs - 1 <= ui32x(NET_MAX_ARGS - 1), "uiNumArgs-1<=NET_MAX_ARGS-1", R_INT(0));
    Net_CMessage oMessage;
    // Argument 0 is the receiver and the rest becomes the message, moved down by one: a call with
    // 4 arguments gives a message with values 0 to 2.
    for (ui32x i = 1; i < _uiNumArgs; ++i)
        oMessage.Get_Arg(i32x(i - 1)) = _poArgs[i];
    // The values were written through Get_Arg and not added one by one, so the count is set by
    // hand.
    oMessage.Set_ArgCount(_uiNumArgs - 1);
    R_INT(po->m_fn_iReceiveMessage(oMessage));
    return 0;
}

VM_NATIVE(AllowMouseEdition)
{
    GUI_ENTER(GUI_BAD(AllowMouseEdition));
    GUI_COMPONENT(po, 0, R_INT(0));
    // Without debug data the call has no effect and still answers 0.
    if (po->m_poDebugData)
    {
        const i32x bAllow = a.I(1) != 0 ? 1 : 0;
        po->m_poDebugData->m_fn_vSetEditable(bAllow);
        // An editable component also has to catch mouse moves. Switching edition off again does
        // not undo this catch.
        if (bAllow)
            po->m_fn_vCatchEvent(Gui_eEvent_MouseMove);
    }
    R_INT(0);
    return 0;
}

VM_NATIVE(SetAvailableUpdate)
{
    GUI_ENTER(GUI_BAD(SetAvailableUpdate));
    GUI_COMPONENT(po, 0, R_INT(0));
    if (po->m_poDebugData)
    {
        const i32x iMask = a.I(1);
        // -1 is short for the two lowest bits, 3. Any other number is passed on bit by bit.
        po->m_poDebugData->m_fn_vSetAvailableUpdates(iMask == -1 ? 3u : ui32x(iMask), a.I(2));
    }
    R_INT(0);
    return 0;
}

VM_NATIVE(SaveEditionUpdates)
{
    GUI_ENTER(GUI_BAD(SaveEditionUpdates));
    // Works on the manager's own list if it has one, else on the shared one, which exists once a
    // library has been constructed.
    if (Gui_CMouseEditionList *po = s_fn_poEditionList(poManager))
        po->m_fn_vSaveUpdates();
    return 0;
}

VM_NATIVE(RecordEditionUpdates)
{
    GUI_ENTER(GUI_BAD(RecordEditionUpdates));
    if (Gui_CMouseEditionList *po = s_fn_poEditionList(poManager))
        po->m_fn_vRecordUpdates();
    return 0;
}

// ---------------------------------------------------------------------------------------
// Keys and cursor

VM_NATIVE(GetKeyState)
{
    GUI_ENTER(GUI_BAD(GetKeyState));
    // Without a manager no key counts as pressed.
    R_INT(poManager ? poManager->m_fn_bIsKeyDown(a.I(0)) : 0);
    return 0;
}

VM_NATIVE(SetCursorPos)
{
    GUI_ENTER(GUI_BAD(SetCursorPos));
    // Far beyond any screen, a point would overflow on its way to the desktop's coordinates.
    const i32x iX = std::clamp(a.I(0), -65536, 65536), iY = std::clamp(a.I(1), -65536, 65536);
    if (poManager)
        poManager->m_fn_vSetCursorPos(iX, iY);
    R_INT(0);
    return 0;
}

VM_NATIVE(LockCursor)
{
    GUI_ENTER(GUI_BAD(LockCursor));
    if (poManager)
    {
        // Locking also puts the cursor at (100, 100). UnlockCursor only clears the flag and leaves
        // the cursor where it is.
        poManager->m_bCursorLocked = 1;
        poManager->m_fn_vSetCursorPos(100, 100);
    }
    R_INT(0);
    return 0;
}

VM_NATIVE(UnlockCursor)
{
    GUI_ENTER(GUI_BAD(UnlockCursor));
    if (poManager)
        poManager->m_bCursorLocked = 0;
    R_INT(0);
    return 0;
}

VM_NATIVE(VirtualKeyToScanCode)
{
    GUI_ENTER(GUI_BAD(VirtualKeyToScanCode));
    // Windows gives 0 for a key without a translation, and this passes to the script unchanged.
    // The same holds for ScanCodeToVirtualKey.
    R_INT(i32x(MapVirtualKeyA(a.H(0), MAPVK_VK_TO_VSC)));
    return 0;
}

VM_NATIVE(ScanCodeToVirtualKey)
{
    GUI_ENTER(GUI_BAD(ScanCodeToVirtualKey));
    R_INT(i32x(MapVirtualKeyA(a.H(0), MAPVK_VSC_TO_VK)));
    return 0;
}

VM_NATIVE(ScanCodeToKeyname)
{
    GUI_ENTER(GUI_BAD(ScanCodeToKeyname));
    // Starts out empty, so the script gets an empty text if Windows knows no name for the key.
    // Longer names are cut to 31 characters.
    char a32_cName[32] = "";
    // Builds the key message value that GetKeyNameText expects: repeat count 1, the scan code from
    // bit 16 and the extended-key flag in bit 24. Scan code 0x1C with the flag set gives
    // 0x11C0001.
    const ui32x uiData = a.H(0) * 65536u + 1u + (a.I(1) != 0 ? 0x1000000u : 0u);
    GetKeyNameTextA(LONG(uiData), a32_cName, i32x(sizeof(a32_cName)));
    R_STRING(a32_cName);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Messages

VM_NATIVE(RegisterMsg)
{
    GUI_ENTER(GUI_BAD(RegisterMsg));
    GUI_COMPONENT(po, 0, R_INT(0));
    // The record is filled on the stack first and joins the component's table only when complete.
    // The script gets its index.
    StateMachineMsgInstance oRecord;
    StateMachine::RegisterMsg(oRecord, a.S(1), a.S(2));
    R_INT(s_fn_iAppendRecord(po, oRecord));
    return 0;
}

VM_NATIVE(LinkMsg)
{
    GUI_ENTER(GUI_BAD(LinkMsg));
    GUI_COMPONENT(po, 0, R_INT(0));
    StateMachineMsgInstance oRecord;
    po->LinkMsg(oRecord, a.S(1), a.S(2), a.I(3));
    R_INT(s_fn_iAppendRecord(po, oRecord));
    return 0;
}

VM_NATIVE(RegisterAndLinkMsg)
{
    GUI_ENTER(GUI_BAD(RegisterAndLinkMsg));
    GUI_COMPONENT(po, 0, R_INT(0));
    StateMachineMsgInstance oRecord;
    StateMachine::RegisterMsg(oRecord, a.S(1), a.S(2));
    // Both steps fill the same record, so one index serves for both. The last argument is read as
    // a float and cut to an integer, where LinkMsg reads an integer directly.
    po->LinkMsg(oRecord, a.S(1), a.S(2), s_fn_iTruncate(a.F(3)));
    R_INT(s_fn_iAppendRecord(po, oRecord));
    return 0;
}

VM_NATIVE(UnRegisterMsg)
{
    GUI_ENTER(GUI_BAD(UnRegisterMsg));
    GUI_COMPONENT(po, 0, R_NONE);
    StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1);
    if (!poRecord)
        return 0;
    // The record stays in the table, since removing it would shift the indices scripts hold for
    // later ones. It gets the same mark again that s_fn_iAppendRecord gives to new records.
    StateMachine::UnRegisterMsg(*poRecord);
    poRecord->m_uiValue = GUI_C_uiScriptParam;
    return 0;
}

VM_NATIVE(UnLinkMsg)
{
    GUI_ENTER(GUI_BAD(UnLinkMsg));
    GUI_COMPONENT(po, 0, R_NONE);
    StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1);
    if (!poRecord)
        return 0;
    // Like UnRegisterMsg this keeps the slot, but it goes through the component, as the linking
    // did.
    po->UnLinkMsg(*poRecord);
    poRecord->m_uiValue = GUI_C_uiScriptParam;
    return 0;
}

VM_NATIVE(SendMsg)
{
    GUI_ENTER(GUI_BAD(SendMsg));
    GUI_COMPONENT(po, 0, R_NONE);
    StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1);
    if (!poRecord)
        return 0;
    // A copy travels: the handlers it reaches may grow the table the record lives in.
    StateMachineMsgInstance oSent = *poRecord;
    po->SendMsg(oSent, a.F(2));
    return 0;
}

VM_NATIVE(MsgSetReceiverId)
{
    GUI_ENTER(GUI_BAD(MsgSetReceiverId));
    GUI_COMPONENT(po, 0, R_NONE);
    // A bad index has been reported by the lookup, and the setters then change nothing.
    if (StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1))
        poRecord->m_uiTarget = a.H(2);
    return 0;
}

VM_NATIVE(MsgSeti32)
{
    GUI_ENTER(GUI_BAD(MsgSeti32));
    GUI_COMPONENT(po, 0, R_NONE);
    // Integer, float and text setters share one parameter field: the last one called wins, and the
    // reader must use the matching getter.
    if (StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1))
        poRecord->m_uiParam = a.H(2);
    return 0;
}

VM_NATIVE(MsgSetf32)
{
    GUI_ENTER(GUI_BAD(MsgSetf32));
    GUI_COMPONENT(po, 0, R_NONE);
    if (StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1))
    {
        const f32x f = a.F(2);
        ui32x uiBits;
        // Keeps the float's bits and not its rounded value: 1.0 is stored as 0x3F800000, which
        // MsgGeti32 would read as 1065353216. memcpy does this without breaking the aliasing
        // rules.
        memcpy(&uiBits, &f, sizeof(uiBits));
        poRecord->m_uiParam = uiBits;
    }
    return 0;
}

VM_NATIVE(MsgSetsz)
{
    GUI_ENTER(GUI_BAD(MsgSetsz));
    GUI_COMPONENT(po, 0, R_NONE);
    if (StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1))
        poRecord->m_uiParam = (ui64x)(uintptr_t)Gui_CVmManager::s_fn_szShareText(a.S(2));
    return 0;
}

VM_NATIVE(MsgGeti32)
{
    GUI_ENTER(GUI_BAD(MsgGeti32));
    GUI_COMPONENT(po, 0, R_INT(0));
    StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1);
    // Only the lower 32 bits are read, then taken as signed, so a negative number survives the
    // trip through the unsigned field.
    R_INT(poRecord ? i32x(ui32x(poRecord->m_uiParam)) : 0);
    return 0;
}

VM_NATIVE(MsgGetf32)
{
    GUI_ENTER(GUI_BAD(MsgGetf32));
    GUI_COMPONENT(po, 0, R_FLOAT(0.0f));
    StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1);
    f32x f = 0.0f;
    if (poRecord)
    {
        // The reverse of MsgSetf32: the lower 32 bits are taken back as a float without
        // conversion.
        const ui32x uiBits = ui32x(poRecord->m_uiParam);
        memcpy(&f, &uiBits, sizeof(f));
    }
    R_FLOAT(f);
    return 0;
}

VM_NATIVE(MsgGetsz)
{
    GUI_ENTER(GUI_BAD(MsgGetsz));
    GUI_COMPONENT(po, 0, R_STRING(""));
    StateMachineMsgInstance *poRecord = s_fn_poRecord(po, a, 1);
    // Only a text of the store is read: the parameter may hold any number a script put there.
    R_STRING(poRecord ? Gui_CVmManager::s_fn_szFindSharedText(poRecord->m_uiParam) : "");
    return 0;
}

struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};

// Scripts see the C++ name of the native, so a renamed native also changes its name for them.
#define GUI_ENTRY(Native) {#Native, &Native}
// The order here is the order of s_fn_szGetFunctionName's indices. Calls by name do not depend on
// it.
const SNative s_a116_oNatives[] = {
    GUI_ENTRY(NewObject),
    GUI_ENTRY(NewContainer),
    GUI_ENTRY(DeleteComponent),
    GUI_ENTRY(RegisterMsg),
    GUI_ENTRY(RegisterAndLinkMsg),
    GUI_ENTRY(UnRegisterMsg),
    GUI_ENTRY(LinkMsg),
    GUI_ENTRY(UnLinkMsg),
    GUI_ENTRY(SendMsg),
    GUI_ENTRY(MsgSetReceiverId),
    GUI_ENTRY(MsgSeti32),
    GUI_ENTRY(MsgSetf32),
    GUI_ENTRY(MsgSetsz),
    GUI_ENTRY(MsgGeti32),
    GUI_ENTRY(MsgGetf32),
    GUI_ENTRY(MsgGetsz),
    GUI_ENTRY(SetInterface),
    GUI_ENTRY(GetNumInterface),
    GUI_ENTRY(AddInterface),
    GUI_ENTRY(RemoveInterface),
    GUI_ENTRY(SetComponentNumber),
    GUI_ENTRY(GiveFocus),
    GUI_ENTRY(LockFocus),
    GUI_ENTRY(UnlockFocus),
    GUI_ENTRY(GetFocusComponent),
    GUI_ENTRY(IsAncestor),
    GUI_ENTRY(ForceCallback),
    GUI_ENTRY(SetUpComponent),
    GUI_ENTRY(SetDownComponent),
    GUI_ENTRY(SetLeftComponent),
    GUI_ENTRY(SetRightComponent),
    GUI_ENTRY(GetUpComponent),
    GUI_ENTRY(GetDownComponent),
    GUI_ENTRY(GetLeftComponent),
    GUI_ENTRY(GetRightComponent),
    GUI_ENTRY(SetData),
    GUI_ENTRY(GetData),
    GUI_ENTRY(GetPrimaryData),
    GUI_ENTRY(GetDataFromInterface),
    GUI_ENTRY(ManagerComponent),
    GUI_ENTRY(GetManagerComponent),
    GUI_ENTRY(MountComponent),
    GUI_ENTRY(MountComponentWithId),
    GUI_ENTRY(UnmountComponent),
    GUI_ENTRY(DebugComponent),
    GUI_ENTRY(AttachSprite),
    GUI_ENTRY(SetAlign),
    GUI_ENTRY(SetColor),
    GUI_ENTRY(SetModulateColor),
    GUI_ENTRY(SetScale),
    GUI_ENTRY(Clip),
    GUI_ENTRY(Unclip),
    GUI_ENTRY(Transparent),
    GUI_ENTRY(Opaque),
    GUI_ENTRY(MoveTo),
    GUI_ENTRY(Move),
    GUI_ENTRY(UseStretchTo),
    GUI_ENTRY(StretchTo),
    GUI_ENTRY(StretchToPixX),
    GUI_ENTRY(StretchToPixY),
    GUI_ENTRY(Stretch),
    GUI_ENTRY(GoToBackground),
    GUI_ENTRY(GoToForeground),
    GUI_ENTRY(RegisterPopUp),
    GUI_ENTRY(UnregisterPopups),
    GUI_ENTRY(IsObject),
    GUI_ENTRY(IsContainer),
    GUI_ENTRY(AbsPosX),
    GUI_ENTRY(AbsPosY),
    GUI_ENTRY(RelPosX),
    GUI_ENTRY(RelPosY),
    GUI_ENTRY(SizeX),
    GUI_ENTRY(SizeY),
    GUI_ENTRY(SetHotspot),
    GUI_ENTRY(SetXHotspot),
    GUI_ENTRY(SetYHotspot),
    GUI_ENTRY(GetXHotspot),
    GUI_ENTRY(GetYHotspot),
    GUI_ENTRY(SetOffset),
    GUI_ENTRY(IsClipped),
    GUI_ENTRY(IsTransparent),
    GUI_ENTRY(IsHidden),
    GUI_ENTRY(IsEnabled),
    GUI_ENTRY(IsFocused),
    GUI_ENTRY(GetMouseCoord_X),
    GUI_ENTRY(GetMouseCoord_Y),
    GUI_ENTRY(PickComponent),
    GUI_ENTRY(PickDroppableComponent),
    GUI_ENTRY(VAlign),
    GUI_ENTRY(HAlign),
    GUI_ENTRY(GetColor),
    GUI_ENTRY(GetModulateColor),
    GUI_ENTRY(GetScale),
    GUI_ENTRY(GetParent),
    GUI_ENTRY(GetSprite),
    GUI_ENTRY(GetThis),
    GUI_ENTRY(GetComponentNumber),
    GUI_ENTRY(GetActiveComponentNumber),
    GUI_ENTRY(GetComponentName),
    GUI_ENTRY(GetComponent),
    GUI_ENTRY(GetId),
    GUI_ENTRY(SetCanReceiptDrop),
    GUI_ENTRY(Gui_Post),
    GUI_ENTRY(GetKeyState),
    GUI_ENTRY(SetCursorPos),
    GUI_ENTRY(LockCursor),
    GUI_ENTRY(UnlockCursor),
    GUI_ENTRY(CatchEvent),
    GUI_ENTRY(AllowMouseEdition),
    GUI_ENTRY(SetAvailableUpdate),
    GUI_ENTRY(SaveEditionUpdates),
    GUI_ENTRY(RecordEditionUpdates),
    GUI_ENTRY(PrintGuiComponentNumber),
    GUI_ENTRY(VirtualKeyToScanCode),
    GUI_ENTRY(ScanCodeToKeyname),
    GUI_ENTRY(ScanCodeToVirtualKey),
};
// A native added to or taken from the table stops the build until this number, and the one in the
// table's name, are brought in line.
static_assert(sizeof(s_a116_oNatives) / sizeof(s_a116_oNatives[0]) == 116, "the library binds 116 functions");
} // namespace

// The library starts without a manager, and the natives cope with that by giving neutral answers.
// It binds itself as owner, so the pointer must stay valid until the destructor takes it back.
Gui_CVmManager::Gui_CVmManager(VM_CParser *_poParser) : m_poManager(nullptr), m_poParser(_poParser)
{
    // Only the first library creates the list; later ones share it with the records it already
    // has.
    if (!s_fn_roEditionList())
        s_fn_roEditionList() = std::make_unique<Gui_CMouseEditionList>();
    if (!_poParser)
        return;
    for (const SNative &ro : s_a116_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, ro.m_szName, ro.m_pfnCallback);
}

Gui_CVmManager::~Gui_CVmManager()
{
    // The parser may run scripts after the GUI is gone: its functions then answer neutrally
    // instead of reaching this object.
    VM_CMemory *poMemory = m_poParser ? m_poParser->m_fn_poGetMemory() : nullptr;
    // Uses the parser's memory, so the parser must still exist when the library is destroyed. A
    // null memory ends the loop before its first step.
    for (i32x i = 0; poMemory && i < poMemory->m_fn_iGetNumExternalFunctions(); ++i)
    {
        VM_CExternalFunction *poFunction = poMemory->m_fn_poGetExternalFunction(i);
        // Functions bound to another owner are left alone. The callback stays in place with a null
        // owner, which GUI_ENTER turns into a null manager.
        if (poFunction && poFunction->m_fn_pGetOwner() == this)
            poFunction->m_fn_vBind(nullptr, poFunction->m_fn_GetCallback());
    }
}

Gui_CMouseEditionList *Gui_CVmManager::s_fn_poGetMouseEditionList()
{
    return s_fn_roEditionList().get();
}

i32x Gui_CVmManager::s_fn_iGetNumFunctions()
{
    return i32x(sizeof(s_a116_oNatives) / sizeof(s_a116_oNatives[0]));
}

const char *Gui_CVmManager::s_fn_szGetFunctionName(i32x _iIndex)
{
    // An index out of range gives null, so a caller can also walk the names until null comes back.
    return _iIndex >= 0 && _iIndex < s_fn_iGetNumFunctions() ? s_a116_oNatives[_iIndex].m_szName : nullptr;
}

bool Gui_CVmManager::m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult,
                                VM_CMemory *_poMemory)
{
    for (const SNative &ro : s_a116_oNatives)
        if (_szName && strcmp(ro.m_szName, _szName) == 0)
        {
            // A null argument array is passed with a count of 0, so that the natives do not read
            // from it. True means the name was found, even if the native then refused its
            // arguments.
            ro.m_pfnCallback(this, _poMemory, _poArgs ? _uiNumArgs : 0, _poArgs, _poResult);
            return true;
        }
    return false;
}

const char *Gui_CVmManager::s_fn_szShareText(const char *_szText)
{
    SSharedTexts &ro = s_fn_roSharedTexts();
    // A text that is already stored is not added again: emplace gives the existing one, so equal
    // texts share one address. Null is stored as the empty text.
    const char *szText = ro.m_oTexts.emplace(_szText ? _szText : "").first->c_str();
    ro.m_oAddresses.insert(szText);
    return szText;
}

const char *Gui_CVmManager::s_fn_szFindSharedText(ui64x _uiAddress)
{
    const SSharedTexts &ro = s_fn_roSharedTexts();
    const char *sz = (const char *)(uintptr_t)_uiAddress;
    // The set compares addresses and not characters, so a number that is no stored address is
    // never read as memory. The null answer becomes an empty text in s_fn_vString.
    return ro.m_oAddresses.count(sz) ? sz : nullptr;
}

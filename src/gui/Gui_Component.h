// GUI components: the base of every element of the script-driven GUI (events and named
// messages run the handlers of its script interfaces) and the container, which holds the
// menu sprite that draws it. Objects, which hold children, are in Gui_Object.h.
#pragma once
#include "Draw_Menu/Menu_Sprite.h"
#include "basic/StateMachine.h"
#include "memory/Mem_Block.h"
#include "net/Net_Manager.h"
#include "net/Net_Message.h"
#include <string>
#include <vector>

class Gui_CManager;
class Gui_CObject;
class VM_CMemory;
class VM_CInterface;
class VM_CMessage;

// The events, by id; each has one name message and one id message in the manager.
enum Gui_eEvent : i32x
{
    Gui_eEvent_Null = 0,
    Gui_eEvent_MouseMove,
    Gui_eEvent_MouseRoll,
    Gui_eEvent_MouseEnter,
    Gui_eEvent_MouseLeave,
    Gui_eEvent_MouseDown,
    Gui_eEvent_MouseUp,
    Gui_eEvent_MouseDblClick,
    Gui_eEvent_MouseClick,
    Gui_eEvent_KeyDown,
    Gui_eEvent_KeyUp,
    Gui_eEvent_Char,
    Gui_eEvent_Loop,
    Gui_eEvent_GainFocus,
    Gui_eEvent_LoseFocus,
    Gui_eEvent_Enable,
    Gui_eEvent_Disable,
    Gui_eEvent_Show,
    Gui_eEvent_Hide,
    Gui_eEvent_Create,
    Gui_eEvent_Destroy,
    Gui_eEvent_Debug,
    GUI_C_iNumEvents
};

enum : ui32x
{
    GUI_C_uiFlagEnabled = 0x01,
    GUI_C_uiFlagFocused = 0x02,
    GUI_C_uiFlagHidden = 0x10,
    GUI_C_uiFlagFreed = 0x20,

    GUI_C_uiLinkSlotMask = 0x0FFFFFFF,
    GUI_C_uiLinkForce = 0x10000000,
    GUI_C_uiLinkNoHandler = 0x20000000,
    GUI_C_uiLinkCatch = 0x40000000
};

// Above this many valid interfaces a component is taken for garbage.
constexpr i32x GUI_C_iInvalidInterfaces = 666666;

// Event arguments as numbers whatever their tag (scripts may post integers or floats).
inline f32x Gui_fn_fArg(const Net_CArgument &_roArg)
{
    if (_roArg.GetType() == i32t)
        return (f32x)_roArg.m_i32Value;
    if (_roArg.GetType() == f32t || _roArg.GetType() == eNoType)
        return _roArg.Get_f32Value();
    return 0.0f;
}
inline i32x Gui_fn_iArg(const Net_CArgument &_roArg)
{
    if (_roArg.GetType() == i32t || _roArg.GetType() == eNoType)
        return _roArg.m_i32Value;
    if (_roArg.GetType() == f32t)
    {
        // A posted float beyond the integers (or NaN) must not reach the conversion.
        const f32x f = _roArg.Get_f32Value();
        if (!(f == f))
            return 0;
        if (f >= 2147483520.0f)
            return 0x7FFFFF80;
        if (f <= -2147483648.0f)
            return (i32x)0x80000000;
        return (i32x)f;
    }
    return 0;
}

// Left, top, right, bottom: the rectangle sprites are clipped to.
using Gui_SRect = Menu_SRect;

class Gui_CComponent;
class Gui_CMouseEditionList;

// What mouse edition keeps about a container made in edition mode: where the scripts mounted,
// moved and sized it, what it may change and what it changed. The keys read the permissions
// (m_bCanMove, m_bCanResize mirror the available-updates mask) and mark what they changed.
struct Gui_CComponentDebugData
{
    Gui_CComponentDebugData() = default;
    Gui_CComponentDebugData(Gui_CComponent *_poComponent, Gui_CMouseEditionList *_poList);
    ~Gui_CComponentDebugData();
    Gui_CComponentDebugData(const Gui_CComponentDebugData &) = delete;
    Gui_CComponentDebugData &operator=(const Gui_CComponentDebugData &) = delete;

    void m_fn_vSetEditable(i32x _bEditable);
    void m_fn_vSetAvailableUpdates(ui32x _uiMask, i32x _bOn);
    bool m_fn_bIsAvailable(ui32x _uiBit) const { return (m_uiAvailableUpdates & _uiBit) != 0; }
    void m_fn_vRecordMount(i32x _iLine, const char *_szFile);
    void m_fn_vRecordMoveTo(i32x _iLine, const char *_szFile, const char *_szText);
    void m_fn_vRecordStretchTo(i32x _iLine, const char *_szFile, const char *_szText);
    i32x m_fn_iComputePendingUpdates();
    // False, with a log line, when the recorded line has no call head and comma to keep.
    bool m_fn_bBuildUpdate(i32x _iIndex, i32x *_piLine, std::string *_poFile, std::string *_poText);

    i32x m_bEditable = 0;
    i32x m_bCanMove = 0;
    i32x m_bCanResize = 0;
    i32x m_bMoved = 0;
    i32x m_bResized = 0;

    Gui_CComponent *m_poComponent = nullptr;
    ui32x m_uiPendingUpdates = 0;
    ui32x m_uiAvailableUpdates = 3;
    std::string m_oMountFile;
    i32x m_iMountLine = -1;
    std::string m_oStretchFile, m_oStretchText;
    i32x m_iStretchLine = -1;
    i32x m_bStretchEditableFile = 1;
    std::string m_oMoveFile, m_oMoveText;
    i32x m_iMoveLine = -1;
    i32x m_bSeveralMoveCallers = 0;
    Gui_CMouseEditionList *m_poMouseEditionList = nullptr;
};

class Gui_CComponent : public StateMachine, public Net_CReceiver
{
public:
    explicit Gui_CComponent(Gui_CManager *_poManager);
    ~Gui_CComponent() override;

    // State machine: ticks and delivered messages (see the .cpp).
    i32x m_fn_iProcessEvent(i32x _iEvent, StateMachineMsgInstance *_poMsg, i32x _iState) override;
    // Network components and native code deliver here.
    i32x m_fn_iReceiveMessage(Net_CMessage &_roMessage) override;

    virtual void m_fn_vSetParent(Gui_CObject *_poParent, i32x _iId);
    virtual void m_fn_vSetInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface, ui32x _uiData);
    virtual i32x m_fn_iGetNumInterfaces() { return m_iNumInterfaces; }
    virtual void m_fn_vAddInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface, ui32x _uiData);
    virtual void m_fn_vRemoveInterface();
    virtual void m_fn_vResetParent();
    virtual void m_fn_vClear();
    virtual i32x m_fn_bIsObject() { return 0; }
    virtual i32x m_fn_bIsContainer() { return 0; }
    virtual i32x m_fn_bCanReceiptDrop() { return m_bCanReceiptDrop; }
    virtual Gui_CComponent *m_fn_poGetUpComponent();
    virtual Gui_CComponent *m_fn_poGetDownComponent();
    virtual Gui_CComponent *m_fn_poGetLeftComponent();
    virtual Gui_CComponent *m_fn_poGetRightComponent();
    virtual Gui_CComponent *m_fn_poGetFocusComponent() { return this; }
    virtual void m_fn_vSetSizeX(f32x _fSize);
    virtual void m_fn_vSetSizeY(f32x _fSize);
    virtual void m_fn_vClip() { m_bClip = 1; }
    virtual void m_fn_vUnclip() { m_bClip = 0; }
    virtual void m_fn_vSetColor(ui32x) {}
    virtual void m_fn_vSetModulateColor(ui32x) {}
    virtual void m_fn_vSetInheritedColor(ui32x) {}
    virtual void m_fn_vSetCanReceiptDrop(i32x _bCan) { m_bCanReceiptDrop = _bCan; }
    virtual void m_fn_vSetUpComponent(Gui_CComponent *_poComponent);
    virtual void m_fn_vSetDownComponent(Gui_CComponent *_poComponent);
    virtual void m_fn_vSetLeftComponent(Gui_CComponent *_poComponent);
    virtual void m_fn_vSetRightComponent(Gui_CComponent *_poComponent);
    // The message entry: every message and event reaches a component through it.
    virtual i32x m_fn_iReceiveArgs(ui32x _uiNumArgs, Net_CArgument *_poArgs);
    virtual i32x m_fn_iHandleEventMessage(Net_CMessage &_roMessage);
    virtual i32x m_fn_iHandleEvent(ui32x _uiNumArgs, Net_CArgument *_poArgs);
    virtual void m_fn_vOnStateChanged() {}
    virtual void m_fn_vInvalidateClip() { m_bClipRectValid = 0; }
    virtual void m_fn_vResetPosition();
    virtual void m_fn_vMoveTo(f32x _fX, f32x _fY);
    virtual void m_fn_vTranslate(f32x _fDX, f32x _fDY);
    virtual Gui_CComponent *m_fn_poPick(f32x _fX, f32x _fY);
    virtual Gui_CComponent *m_fn_poPickDroppable(f32x _fX, f32x _fY);
    virtual void m_fn_vEditMoveKey(i32x _iKey);
    virtual void m_fn_vEditSizeKey(i32x _iKey);

    ui32x m_fn_poGetData();
    ui32x m_fn_poGetPrimaryData();
    void m_fn_vSetData(ui32x _uiData);
    ui32x m_fn_poGetDataFromInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface);
    void m_fn_vLockFocus() { m_bFocusLocked = 1; }
    void m_fn_vUnlockFocus() { m_bFocusLocked = 0; }
    i32x m_fn_bIsFocusLocked() const { return m_bFocusLocked; }
    void m_fn_vSetForceCallback(i32x _iEvent, i32x _bOn);
    void m_fn_vCatchEvent(i32x _iEvent);
    void m_fn_vSetUseStretchTo(i32x _bUse) { m_bUseStretchTo = _bUse; }
    i32x m_fn_bSendStretchTo();
    const Gui_SRect *m_fn_poGetClipRect();
    ui32x m_fn_uiGetEffectiveColor() const;
    void m_fn_vClearFlag(ui32x _uiBit) { m_uiFlags &= ~_uiBit; }
    i32x m_fn_bHasTransparentPathTo(Gui_CComponent *_poAncestor);
    void m_fn_vUpdateEventLinks();

    bool m_fn_bIsEnabled() const { return (m_uiFlags & GUI_C_uiFlagEnabled) != 0; }
    bool m_fn_bIsHidden() const { return (m_uiFlags & GUI_C_uiFlagHidden) != 0; }
    bool m_fn_bIsFocused() const { return (m_uiFlags & GUI_C_uiFlagFocused) != 0; }
    bool m_fn_bIsFreed() const { return (m_uiFlags & GUI_C_uiFlagFreed) != 0; }
    bool m_fn_bContains(f32x _fX, f32x _fY) const
    {
        return _fX >= m_fPosX && _fY >= m_fPosY && _fX < m_fPosX + m_fSizeX && _fY < m_fPosY + m_fSizeY;
    }
    // The handle scripts hold for this component while it is handed out (0 in a pool).
    ui32x m_fn_uiGetHandle() const { return m_uiHandle; }
    Gui_CObject *m_fn_poGetParent() const { return m_poParent; }
    i32x m_fn_iGetId() const { return m_iId; }
    DLC_SDisplayCommand *m_fn_poGetDisplayNode() { return &m_oDisplayNode; }
    i32x m_fn_iGetValidInterfaces() const { return m_iValidInterfaces; }
    i32x m_fn_iGetCurrentInterface() const { return m_iCurrentInterface; }
    ui32x m_fn_uiGetEventLink(i32x _iEvent) const { return m_auiEventLink[_iEvent]; }
    VM_CMemory *m_fn_poGetMemory() const { return m_poMemory; }

    const char *m_szName;
    Gui_CComponentDebugData *m_poDebugData;
    std::vector<StateMachineMsgInstance, Mem_TAllocator<StateMachineMsgInstance>> m_oRegisteredMsgs;
    Net_CMessage m_oStateMsg;
    Gui_CManager *m_poManager;
    Gui_CObject *m_poParent;
    Mem_CBlock *m_poMemBlock;
    Gui_CComponent *m_poNext, *m_poPrev;
    DLC_SDisplayCommand m_oDisplayNode;
    i32x m_bFocusLocked;
    Gui_CComponent *m_poUp, *m_poDown, *m_poLeft, *m_poRight;
    std::vector<Gui_CComponent *, Mem_TAllocator<Gui_CComponent *>> m_oReferrers;
    ui32x m_uiModulateColor, m_uiInheritedColor;
    i32x m_iId;
    ui32x m_uiFlags;
    i32x m_bClip;
    i32x m_bClipRectValid;
    i32x m_bTransparent;
    i32x m_bSizeXChanged, m_bSizeYChanged;
    i32x m_bCanReceiptDrop;
    Gui_SRect m_oClipRect;
    f32x m_fPosX, m_fPosY;
    f32x m_fLocalX, m_fLocalY;
    i32x m_bUseStretchTo;
    f32x m_fSizeX, m_fSizeY;
    ui32x m_auiEventLink[GUI_C_iNumEvents];
    ui32x *m_apoData; // script object handles in m_poMemory, one per slot
    VM_CMessage *m_apoEventFunction[GUI_C_iNumEvents];
    VM_CMemory *m_poMemory;
    VM_CInterface **m_apoInterface;
    i32x m_iNumInterfaces;
    i32x m_iCurrentInterface;
    i32x m_iValidInterfaces;
    ui32x m_uiHandle;

protected:
    // Runs one script function with the arguments, the component on the call stack; 1 when
    // it returned non-zero, 0 otherwise or when the stack refused it.
    i32x m_fn_iRunHandler(VM_CMessage *_poFunction, i32x _iSlot, ui32x _uiNumArgs, Net_CArgument *_poArgs);
    // The component that edition keys act on: itself or the nearest editable ancestor.
    Gui_CComponent *m_fn_poGetEditTarget();
    void m_fn_vUndoNeighbours();
    void m_fn_vDeleteData(i32x _iSlot);
    // Delayed state-machine messages whose time has come, after the local time advanced.
    void m_fn_vDeliverDueMessages(f32x _fElapsedSeconds);

private:
    void m_fn_vSetLink(Gui_CComponent *Gui_CComponent::*_pLink, Gui_CComponent *_poComponent);
    void m_fn_vAddReferrer(Gui_CComponent *_poReferrer);
    void m_fn_vRemoveReferrer(Gui_CComponent *_poReferrer);
    VM_CInterface *m_fn_poResolveInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface);
    void m_fn_vGrowSlots();
};

class Gui_CContainer : public Gui_CComponent, public Menu_CContainerView
{
public:
    explicit Gui_CContainer(Gui_CManager *_poManager);
    ~Gui_CContainer() override;

    void m_fn_vClear() override;
    i32x m_fn_bIsContainer() override { return 1; }
    void m_fn_vSetColor(ui32x _uiColor) override { m_uiColor = _uiColor; }
    void m_fn_vSetModulateColor(ui32x _uiColor) override
    {
        if (m_uiModulateColor != _uiColor)
            m_uiModulateColor = _uiColor;
    }
    void m_fn_vSetInheritedColor(ui32x _uiColor) override
    {
        if (m_uiInheritedColor != _uiColor)
            m_uiInheritedColor = _uiColor;
    }
    void m_fn_vOnStateChanged() override;

    void m_fn_vAttachSprite(Menu_CSprite *_poSprite);
    Menu_CSprite *m_fn_poGetSprite() const { return m_poSprite; }
    void m_fn_vSetAlign(i32x _iHAlign, i32x _iVAlign)
    {
        m_iHAlign = _iHAlign;
        m_iVAlign = _iVAlign;
    }
    void m_fn_vSetScale(f32x _fScale) { m_fScale = _fScale; }
    void m_fn_vSetOffset(f32x _fX, f32x _fY)
    {
        m_fOffsetX = _fX;
        m_fOffsetY = _fY;
    }
    void m_fn_vSetHotspot(f32x _fX, f32x _fY)
    {
        m_fHotspotX = _fX;
        m_fHotspotY = _fY;
    }

    // What the sprite reads.
    f32x m_fn_fGetPosX() const override { return m_fPosX; }
    f32x m_fn_fGetPosY() const override { return m_fPosY; }
    f32x m_fn_fGetSizeX() const override { return m_fSizeX; }
    f32x m_fn_fGetSizeY() const override { return m_fSizeY; }
    f32x m_fn_fGetHotspotX() const override { return m_fHotspotX; }
    f32x m_fn_fGetHotspotY() const override { return m_fHotspotY; }
    i32x m_fn_iGetHAlign() const override { return m_iHAlign; }
    i32x m_fn_iGetVAlign() const override { return m_iVAlign; }
    f32x m_fn_fGetScale() const override { return m_fScale; }
    f32x m_fn_fGetOffsetX() const override { return m_fOffsetX; }
    f32x m_fn_fGetOffsetY() const override { return m_fOffsetY; }
    ui32x m_fn_uiGetColor() const override { return m_uiColor; }
    ui32x m_fn_uiGetEffectiveColor() const override { return Gui_CComponent::m_fn_uiGetEffectiveColor(); }
    bool m_fn_bGetClip() const override { return m_bClip != 0; }
    const Menu_SRect *m_fn_poGetClipRect() const override;

    Menu_CSprite *m_poSprite;
    i32x m_iHAlign, m_iVAlign;
    ui32x m_uiColor;
    f32x m_fScale;
    f32x m_fOffsetX, m_fOffsetY;
    f32x m_fHotspotX, m_fHotspotY;

private:
    void m_fn_vReleaseSprite();
};

// GUI objects: the inner nodes of the component tree. An object keeps its children in
// numbered slots and in one front-to-back order that decides both picking and drawing, and
// routes pointer, key and focus events to the right child before its own handler runs.
#pragma once
#include "gui/Gui_Component.h"

class Gui_CObject : public Gui_CComponent
{
public:
    // Child slots an object may have: far beyond any screen, well within an allocation size.
    static constexpr i32x s_iMaxComponents = 0x10000;

    explicit Gui_CObject(Gui_CManager *_poManager);
    ~Gui_CObject() override;

    void m_fn_vClear() override;
    i32x m_fn_bIsObject() override { return 1; }
    Gui_CComponent *m_fn_poGetFocusComponent() override;
    void m_fn_vSetSizeX(f32x _fSize) override;
    void m_fn_vSetSizeY(f32x _fSize) override;
    void m_fn_vSetColor(ui32x _uiColor) override;
    void m_fn_vSetModulateColor(ui32x _uiColor) override;
    void m_fn_vSetInheritedColor(ui32x _uiColor) override;
    i32x m_fn_iHandleEvent(ui32x _uiNumArgs, Net_CArgument *_poArgs) override;
    void m_fn_vOnStateChanged() override;
    void m_fn_vInvalidateClip() override;
    void m_fn_vTranslate(f32x _fDX, f32x _fDY) override;
    Gui_CComponent *m_fn_poPick(f32x _fX, f32x _fY) override;
    Gui_CComponent *m_fn_poPickDroppable(f32x _fX, f32x _fY) override;
    void m_fn_vEditMoveKey(i32x _iKey) override;
    void m_fn_vEditSizeKey(i32x _iKey) override;

    void m_fn_vSetComponentNumber(i32x _iNumber);
    i32x m_fn_iGetComponentNumber() const { return m_iNumComponents; }
    void m_fn_vMountComponentWithId(Gui_CComponent *_poComponent, i32x _iId);
    i32x m_fn_iMountComponent(Gui_CComponent *_poComponent);
    Gui_CComponent *m_fn_poUnmountComponent(i32x _iId);
    void m_fn_vGoToForeground(i32x _iId);
    void m_fn_vGoToBackground(i32x _iId);
    void m_fn_vGiveFocus(i32x _iId);
    Gui_CComponent *m_fn_poGetComponent(i32x _iId) const;

    Gui_CComponent *m_fn_poGetFront() const { return m_poFront; }
    Gui_CComponent *m_fn_poGetBack() const { return m_poBack; }
    Gui_CComponent *m_fn_poGetFocus() const { return m_poFocus; }
    Gui_CComponent *m_fn_poGetCaptured() const { return m_poCaptured; }
    Gui_CComponent *m_fn_poGetHovered() const { return m_poHovered; }

    i32x m_iNumComponents;
    Gui_CComponent **m_apoComponents;
    i32x m_iFirstFree;
    DLC_SDisplayCommand **m_apoChildNodes;
    Gui_CComponent *m_poFront;
    Gui_CComponent *m_poBack;
    Gui_CComponent *m_poFocus;
    Gui_CComponent *m_poCaptured;
    Gui_CComponent *m_poHovered;

private:
    // Sends an event of the manager's id messages to a child's message entry.
    i32x m_fn_iSendTo(Gui_CComponent *_poChild, i32x _iEvent, i32x _iX = 0, i32x _iY = 0);
    i32x m_fn_iPointerDispatch(ui32x _uiNumArgs, Net_CArgument *_poArgs, bool _bFocusChange);
    void m_fn_vPointBackNode();
    void m_fn_vUnlink(Gui_CComponent *_poChild);
    bool m_fn_bValidChild(i32x _iId) const;
};

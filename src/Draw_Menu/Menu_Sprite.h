// Menu sprites: the base every sprite derives from, the abstract view of the GUI container
// that places a sprite, and the 2D sprites that lay out texts and pictures from a sprite map:
// transformed (screen quads, the usual case) and untransformed (quads under a world matrix).
#pragma once
#include "Draw_MultiAPI/Multi_API.h"

class Menu_CEngine;
class Menu_CSpriteMap;

struct Menu_SRect
{
    f32x m_fLeft, m_fTop, m_fRight, m_fBottom;
};

// What a sprite reads of the container that holds it: pixels for positions and sizes.
class Menu_CContainerView
{
public:
    virtual ~Menu_CContainerView() = default;
    virtual f32x m_fn_fGetPosX() const = 0;
    virtual f32x m_fn_fGetPosY() const = 0;
    virtual f32x m_fn_fGetSizeX() const = 0;
    virtual f32x m_fn_fGetSizeY() const = 0;
    virtual f32x m_fn_fGetHotspotX() const = 0;
    virtual f32x m_fn_fGetHotspotY() const = 0;
    virtual i32x m_fn_iGetHAlign() const = 0;
    virtual i32x m_fn_iGetVAlign() const = 0;
    virtual f32x m_fn_fGetScale() const = 0;
    // Character spacing and line spacing.
    virtual f32x m_fn_fGetOffsetX() const = 0;
    virtual f32x m_fn_fGetOffsetY() const = 0;
    // The sprite colour (0xFFFFFFFF when not set) and the effective colour.
    virtual ui32x m_fn_uiGetColor() const = 0;
    virtual ui32x m_fn_uiGetEffectiveColor() const = 0;
    // The container's own clip flag; the rectangle already intersected with its ancestors'.
    virtual bool m_fn_bGetClip() const = 0;
    virtual const Menu_SRect *m_fn_poGetClipRect() const = 0;
};

class Menu_CSprite : public DLC_CCallback
{
public:
    Menu_CSprite(Menu_CEngine *_poEngine, i32x _iPoolIndex);
    ~Menu_CSprite() override;
    Menu_CSprite(const Menu_CSprite &) = delete;
    Menu_CSprite &operator=(const Menu_CSprite &) = delete;

    // Command 103.
    void m_fn_vCall() override { m_fn_vOnDisplay(); }
    virtual void m_fn_vOnDisplay() { m_fn_vUpdate(0); }
    virtual void m_fn_vDraw() = 0;
    virtual void m_fn_vRotate(f32x _fX, f32x _fY, f32x _fZ) = 0;
    virtual void m_fn_vReset() = 0;
    virtual void m_fn_vUpdate(i32x _iParam) = 0;
    virtual void m_fn_vPrintInfo();

    bool m_fn_bIsInPool() const { return m_bInPool != 0; }
    i32x m_fn_iGetPoolIndex() const { return m_iPoolIndex; }
    void m_fn_vSetPoolIndex(i32x _iIndex) { m_iPoolIndex = _iIndex; }
    Menu_CEngine *m_fn_poGetEngine() { return m_poEngine; }
    void m_fn_vSetContainer(Menu_CContainerView *_poContainer) { m_poContainer = _poContainer; }
    Menu_CContainerView *m_fn_poGetContainer() { return m_poContainer; }
    DLC_SDisplayCommand *m_fn_poGetCreationList() { return m_a3_oCreationList; }
    DLC_SDisplayCommand *m_fn_poGetReleaseList() { return m_a3_oReleaseList; }
    DLC_SDisplayCommand *m_fn_poGetDisplayList() { return m_a5_oDisplayList; }

protected:
    i32x m_bInPool;
    i32x m_iPoolIndex;
    Menu_CEngine *m_poEngine;
    Menu_CContainerView *m_poContainer;
    DLC_SDisplayCommand m_a3_oCreationList[3];
    DLC_SDisplayCommand m_a3_oReleaseList[3];
    DLC_SDisplayCommand m_a5_oDisplayList[5];
};

class Menu_CSprite2DAbstract : public Menu_CSprite
{
public:
    Menu_CSprite2DAbstract(Menu_CEngine *_poEngine, i32x _iPoolIndex);
    ~Menu_CSprite2DAbstract() override;

    virtual Menu_CSpriteMap *m_fn_poGetSpriteMap() { return m_poMap; }
    virtual void m_fn_vSetFillMode(i32x _iMode) { m_iFillMode = _iMode; }
    virtual void m_fn_vSetSpriteMap(Menu_CSpriteMap *_poMap);
    virtual Menu_CSpriteMap *m_fn_poGetMaterial() { return m_poMap; }
    virtual void m_fn_vSetShadingMode(i32x _iColorOp, i32x _iAlphaOp, i32x _iStage);
    virtual void m_fn_vSetBlendingMode(i32x _iMode);
    virtual void m_fn_vFitInContainer(f32x _fWidth, f32x _fHeight) = 0;
    virtual void m_fn_vReserve(i32x _iSize);
    virtual void m_fn_vSetBytes(const ui8x *_pBytes, i32x _iLength);
    virtual void m_fn_vSetArea(i32x _iArea);
    virtual void m_fn_vSetText(const char *_szText);
    virtual const char *m_fn_szGetText();
    virtual ui32x m_fn_uiGetArea();

    void m_fn_vSetZBufferMode(i32x _iMode, i32x _iFunction);
    f32x m_fn_fPrecalcTextWidth(const char *_szText);
    f32x m_fn_fPrecalcMaxTextWidth(const char *_szText);
    f32x m_fn_fPrecalcTextHeight(const char *_szText);

    DLC_SMaterialStates m_oMaterial;
    Menu_CSpriteMap *m_poMap;
    i32x m_bHoldsMap;
    i32x m_bTextMode;
    ui8x *m_pData;
    i32x m_iCapacity;
    i32x m_iLength;
    f32x m_fScaleX, m_fScaleY;
    f32x m_fZValue;
    i32x m_iFillMode;
    i32x m_iCullMode;
    DLC_SVertexList m_oVertexList;

protected:
    // Builds the quads at the origin and lays them out; answers the block's size and the
    // number of quads (0: nothing to draw).
    i32x m_fn_iBuildAndLayOut(bool _bTransformed, f32x &_rfWidth, f32x &_rfHeight);
    void m_fn_vDetachForReset();
    virtual void m_fn_vDataChanged() {}
    // Links the display list after the first node (the material node).
    virtual void m_fn_vLinkDisplayList() = 0;
};

class Menu_CSprite2D : public Menu_CSprite2DAbstract
{
public:
    Menu_CSprite2D(Menu_CEngine *_poEngine, i32x _iPoolIndex);

    void m_fn_vDraw() override;
    void m_fn_vRotate(f32x, f32x, f32x) override {}
    void m_fn_vReset() override;
    void m_fn_vUpdate(i32x _iParam) override;
    void m_fn_vPrintInfo() override;
    void m_fn_vFitInContainer(f32x _fWidth, f32x _fHeight) override;
    void m_fn_vSetZValue(f32x _fZValue);

    // Quads the last update drew (0: none).
    ui32x m_uiDrawnQuads;

protected:
    void m_fn_vLinkDisplayList() override;

private:
    ui32x m_uiQuads;
    // Leaves the visible quads at the front of the batch; their count.
    ui32x m_fn_uiClip(ui32x _uiQuads);
};

class Menu_CSprite2DUT : public Menu_CSprite2DAbstract
{
public:
    Menu_CSprite2DUT(Menu_CEngine *_poEngine, i32x _iPoolIndex);

    void m_fn_vDraw() override;
    void m_fn_vRotate(f32x _fX, f32x _fY, f32x _fZ) override;
    void m_fn_vReset() override;
    void m_fn_vUpdate(i32x _iParam) override;
    void m_fn_vPrintInfo() override;
    void m_fn_vFitInContainer(f32x _fWidth, f32x _fHeight) override;

    CMatrix m_oPivotMatrix, m_oPlacementMatrix, m_oRotationMatrix, m_oScaleMatrix, m_oWorldMatrix, m_oSpareMatrix;
    f32x m_fAlignOffsetX, m_fAlignOffsetY;
    f32x m_fPivotX, m_fPivotY;

protected:
    void m_fn_vLinkDisplayList() override;
    void m_fn_vDataChanged() override { m_fn_vLinkDisplayList(); }

private:
    ui32x m_uiQuads;
};

// A curve through (x, y) points drawn as a ribbon of constant width across its container. It
// keeps vertices and indices of its own: the engine's transformed batch carries the quad index
// pattern every 2D sprite relies on.
class Menu_CSpriteGraph : public Menu_CSprite2DAbstract
{
public:
    Menu_CSpriteGraph(Menu_CEngine *_poEngine, i32x _iPoolIndex);
    ~Menu_CSpriteGraph() override;

    void m_fn_vDraw() override;
    void m_fn_vRotate(f32x, f32x, f32x) override {}
    void m_fn_vReset() override;
    void m_fn_vUpdate(i32x _iParam) override;
    void m_fn_vPrintInfo() override;
    void m_fn_vFitInContainer(f32x, f32x) override {}
    // Without a map the graph still draws, untextured: its list stays linked.
    void m_fn_vSetSpriteMap(Menu_CSpriteMap *_poMap) override;

    void m_fn_vClear();
    void m_fn_vAddData(f32x _fX, f32x _fY);
    void m_fn_vSetRange(f32x _fXMin, f32x _fYMin, f32x _fXMax, f32x _fYMax);
    void m_fn_vSetWidth(f32x _fWidth) { m_fWidth = _fWidth; }
    f32x m_fn_fGetWidth() const { return m_fWidth; }
    i32x m_fn_iGetNumData() const { return m_iNumData; }
    i32x m_fn_iGetCapacity() const { return m_iDataCapacity; }
    // 0 while nothing is drawn, 85 after a build of at least two points.
    i32x m_fn_iGetDrawCommand() const { return m_iDrawCommand; }
    DLC_CIndexedTriangleList &m_fn_roGetList() { return m_oList; }

    f32x *m_afX, *m_afY;
    i32x m_iNumData;
    i32x m_iDataCapacity;
    f32x m_fXMin, m_fYMin, m_fXMax, m_fYMax;
    f32x m_fWidth;

protected:
    void m_fn_vLinkDisplayList() override;

private:
    bool m_fn_bReserveGeometry(ui32x _uiVertices, ui32x _uiIndices);
    DLC_CIndexedTriangleList m_oList;
    i32x m_iDrawCommand;
};

class Menu_CSpriteMesh;

// A mesh of a mesh kit drawn inside a container through its own chain of matrices:
// offset, scale, rotation, placement, world.
class Menu_CSprite3D : public Menu_CSprite
{
public:
    Menu_CSprite3D(Menu_CEngine *_poEngine, i32x _iPoolIndex);

    void m_fn_vDraw() override;
    void m_fn_vRotate(f32x _fX, f32x _fY, f32x _fZ) override;
    void m_fn_vReset() override {}
    void m_fn_vUpdate(i32x _iParam) override;
    void m_fn_vPrintInfo() override;

    void m_fn_vSetMesh(Menu_CSpriteMesh *_poMesh);
    Menu_CSpriteMesh *m_fn_poGetMesh() { return m_poMesh; }
    void m_fn_vMoveZ(f32x _fDz) { m_oPlacementMatrix(3, 2) += _fDz; }
    void m_fn_vMoveXY(f32x _fDx, f32x _fDy);
    void m_fn_vScaleZ(f32x _fScale) { m_oScaleMatrix(2, 2) = _fScale; }
    f32x m_fn_fGetZScale() const { return m_oScaleMatrix(2, 2); }
    f32x m_fn_fGetZ() const { return m_oPlacementMatrix(3, 2); }
    void m_fn_vMoveWorld(f32x _fX, f32x _fY, f32x _fZ);
    void m_fn_vRotateWorld(i32x _iAxis, f32x _fAngle);
    void m_fn_vPreRotateWorld(i32x _iAxis, f32x _fAngle);
    void m_fn_vRelativeRotate(i32x _iAxis, f32x _fAngle);
    void m_fn_vRelativePreRotate(i32x _iAxis, f32x _fAngle);

    // The rotation about an axis (0 x, 1 y, 2 z) for row vectors; another axis gives zeros.
    static CMatrix s_fn_oAxisRotation(i32x _iAxis, f32x _fAngle);

    CMatrix m_oOffsetMatrix, m_oScaleMatrix, m_oRotationMatrix, m_oPlacementMatrix, m_oWorldMatrix, m_oFinalMatrix;
    Menu_CSpriteMesh *m_poMesh;
};

// A viewport of its own over the container's rectangle, running a scene display list there.
class Menu_CSpriteViewport : public Menu_CSprite
{
public:
    Menu_CSpriteViewport(Menu_CEngine *_poEngine, i32x _iPoolIndex);
    ~Menu_CSpriteViewport() override;

    void m_fn_vDraw() override;
    void m_fn_vRotate(f32x, f32x, f32x) override {}
    void m_fn_vReset() override {}
    void m_fn_vUpdate(i32x _iParam) override;
    void m_fn_vPrintInfo() override;

    void m_fn_vSetSceneDL(DLC_SDisplayCommand *_poDL);
    DLC_SDisplayCommand *m_fn_poGetSceneDL() { return m_poSceneDL; }
    void m_fn_vSetCallback(DLC_CCallback *_poCallback);
    DLC_SViewport *m_fn_poGetViewport() { return m_poViewport; }
    DLC_SDisplayCommand *m_fn_poGetFullList() { return m_a5_oDisplayList; }

    DLC_SViewport *m_poViewport;
    DLC_SDisplayCommand *m_poSceneDL;
    // The callback node and the five nodes that restore the engine's state after the viewport.
    DLC_SDisplayCommand m_a6_oRestoreList[6];
};

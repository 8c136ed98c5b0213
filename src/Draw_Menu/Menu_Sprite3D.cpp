// 3D sprites, which place a mesh of a mesh kit in their container through a chain of
// matrices, and viewport sprites, which run a scene in a viewport over their container.
#include "Draw_3DGeom/3DCamera.h"
#include "Draw_3DGeom/3DDraw.h"
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_Menu/Menu_Sprite.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cmath>

namespace
{
// The node's last field starts at 0. Leaving out _poNext makes the node the end of its list.
DLC_SDisplayCommand Cmd(i32x _iType, void *_pData, DLC_SDisplayCommand *_poNext = nullptr)
{
    return DLC_SDisplayCommand{_iType, _pData, _poNext, 0};
}

// Row vectors: a point is moved by _roA first, then by _roB. All sixteen entries count, so
// that the zero matrix of an unknown axis stays zero.
CMatrix s_fn_oThen(const CMatrix &_roA, const CMatrix &_roB)
{
    // The product is built in its own matrix and returned by value, so callers may assign it back
    // to one of the operands, as m_fn_vMoveWorld does with m_oWorldMatrix.
    CMatrix o;
    for (i32x r = 0; r < 4; ++r)
        for (i32x c = 0; c < 4; ++c)
        {
            f32x f = 0.0f;
            for (i32x k = 0; k < 4; ++k)
                f += _roA(r, k) * _roB(k, c);
            o(r, c) = f;
        }
    return o;
}
// Rounded to the nearest integer; beyond the integers it stops at their ends (NaN: 0).
i32x s_fn_iRound(f32x _f)
{
    _f += 0.5f;
    // NaN is the one value that differs from itself. It has to be caught here because it fails
    // both range tests below and converting it to an integer is undefined.
    if (!(_f == _f))
        return 0;
    // 2147483520 is the largest 32-bit float below 2^31, and 0x7FFFFF80 is the same number.
    // Anything above it would overflow the cast.
    if (_f >= 2147483520.0f)
        return 0x7FFFFF80;
    if (_f <= -2147483648.0f)
        return (i32x)0x80000000;
    return (i32x)_f;
}
} // namespace

// ---------------------------------------------------------------------------------------
// 3D sprite

Menu_CSprite3D::Menu_CSprite3D(Menu_CEngine *_poEngine, i32x _iPoolIndex)
    : Menu_CSprite(_poEngine, _iPoolIndex), m_poMesh(nullptr)
{
    // m_fn_vUpdate writes only single entries of the offset, scale and placement matrices, so the
    // others must already hold identity values.
    for (CMatrix *po : {&m_oOffsetMatrix, &m_oScaleMatrix, &m_oRotationMatrix, &m_oPlacementMatrix, &m_oWorldMatrix,
                        &m_oFinalMatrix})
        po->m_fn_vSetIdentity();
    // The nodes keep addresses of this object's own members, which is why a sprite must stay where
    // it was built. The callback node leads through m_fn_vCall to m_fn_vUpdate, which ends by
    // drawing the mesh.
    DLC_SDisplayCommand *p = m_a5_oDisplayList;
    p[0] = Cmd(DLC_Cmd_SetWorldMatrix, &m_oFinalMatrix, p + 1);
    p[1] = Cmd(DLC_Cmd_BeforeSpriteCallback, nullptr, p + 2);
    // The cast comes before the pointer turns into void *, so whoever reads the node can take it
    // back as a DLC_CCallback.
    p[2] = Cmd(DLC_Cmd_Callback, (DLC_CCallback *)this, p + 3);
    p[3] = Cmd(DLC_Cmd_AfterSpriteCallback, nullptr, p + 4);
    p[4] = Cmd(DLC_Cmd_EndRootList, nullptr);
}

// Angles are in radians. A positive angle turns y towards z about axis 0, x towards z about axis 1
// and x towards y about axis 2: a quarter turn about axis 2 takes (1, 0, 0) to (0, 1, 0).
CMatrix Menu_CSprite3D::s_fn_oAxisRotation(i32x _iAxis, f32x _fAngle)
{
    CMatrix o;
    if (_iAxis < 0 || _iAxis > 2)
    {
        for (f32x &f : o.m_a16_fData)
            f = 0.0f;
        return o;
    }
    o.m_fn_vSetIdentity();
    f32x c = cosf(_fAngle), s = sinf(_fAngle);
    switch (_iAxis)
    {
    case 0:
        o(1, 1) = c, o(1, 2) = s, o(2, 1) = -s, o(2, 2) = c;
        break;
    case 1:
        o(0, 0) = c, o(0, 2) = s, o(2, 0) = -s, o(2, 2) = c;
        break;
    default:
        o(0, 0) = c, o(0, 1) = s, o(1, 0) = -s, o(1, 1) = c;
        break;
    }
    return o;
}

// The sprite borrows the mesh: its lists point into the mesh's own, so the mesh must outlive them.
// Without a mesh, the first nodes become empty commands, so that no pointer to the former mesh
// remains.
void Menu_CSprite3D::m_fn_vSetMesh(Menu_CSpriteMesh *_poMesh)
{
    m_poMesh = _poMesh;
    if (!_poMesh)
    {
        m_a3_oCreationList[0] = Cmd(DLC_Cmd_None, nullptr);
        m_a3_oReleaseList[0] = Cmd(DLC_Cmd_None, nullptr);
        return;
    }
    m_a3_oCreationList[0] = Cmd(DLC_Cmd_CallList, &_poMesh->m_oCreationList);
    m_a3_oReleaseList[0] = Cmd(DLC_Cmd_CallList, &_poMesh->m_oReleaseList);
    _poMesh->m_fn_vCreateOnce();
}

// Sets the rotation from scratch, about z first, then y, then x. Turns gathered by the relative
// methods are discarded.
void Menu_CSprite3D::m_fn_vRotate(f32x _fX, f32x _fY, f32x _fZ)
{
    m_oRotationMatrix = s_fn_oThen(s_fn_oThen(s_fn_oAxisRotation(2, _fZ), s_fn_oAxisRotation(1, _fY)),
                                   s_fn_oAxisRotation(0, _fX));
}

void Menu_CSprite3D::m_fn_vMoveXY(f32x _fDx, f32x _fDy)
{
    // Container positions grow downwards while the placement's y grows upwards, hence the minus
    // sign.
    m_oPlacementMatrix(3, 0) += _fDx;
    m_oPlacementMatrix(3, 1) -= _fDy;
}

void Menu_CSprite3D::m_fn_vMoveWorld(f32x _fX, f32x _fY, f32x _fZ)
{
    CMatrix oT;
    oT.m_fn_vSetIdentity();
    oT(3, 0) = _fX, oT(3, 1) = _fY, oT(3, 2) = _fZ;
    // Multiplied on last, the shift runs along the world axes whatever turns the matrix already
    // holds.
    m_oWorldMatrix = s_fn_oThen(m_oWorldMatrix, oT);
}

void Menu_CSprite3D::m_fn_vRotateWorld(i32x _iAxis, f32x _fAngle)
{
    // This turns about the world origin, so an earlier translation swings round too: after a move
    // by (10, 0, 0), a quarter turn about axis 2 leaves the translation at (0, 10, 0).
    m_oWorldMatrix = s_fn_oThen(m_oWorldMatrix, s_fn_oAxisRotation(_iAxis, _fAngle));
}

void Menu_CSprite3D::m_fn_vPreRotateWorld(i32x _iAxis, f32x _fAngle)
{
    // Finds the point p that the world matrix carries to the origin, and turns about it before
    // that matrix applies. The transposed 3x3 part serves as its inverse, which holds only while
    // that part is a pure rotation. With a plain move by (10, 0, 0), p is (-10, 0, 0), and it
    // still lands on the origin afterwards.
    const CMatrix &W = m_oWorldMatrix;
    f32x a3_fP[3];
    for (i32x r = 0; r < 3; ++r)
        a3_fP[r] = -(W(3, 0) * W(r, 0) + W(3, 1) * W(r, 1) + W(3, 2) * W(r, 2));
    CMatrix oR = s_fn_oAxisRotation(_iAxis, _fAngle);
    // The rotation about the point p: p - p.R as its translation.
    for (i32x c = 0; c < 3; ++c)
        oR(3, c) = a3_fP[c] - (a3_fP[0] * oR(0, c) + a3_fP[1] * oR(1, c) + a3_fP[2] * oR(2, c));
    m_oWorldMatrix = s_fn_oThen(oR, W);
}

void Menu_CSprite3D::m_fn_vRelativeRotate(i32x _iAxis, f32x _fAngle)
{
    // Applied after the present rotation, so the turn is about the fixed axes, not those the mesh
    // has already turned to.
    m_oRotationMatrix = s_fn_oThen(m_oRotationMatrix, s_fn_oAxisRotation(_iAxis, _fAngle));
}

void Menu_CSprite3D::m_fn_vRelativePreRotate(i32x _iAxis, f32x _fAngle)
{
    // Applied before the present rotation, so the turn is about the mesh's own axes.
    m_oRotationMatrix = s_fn_oThen(s_fn_oAxisRotation(_iAxis, _fAngle), m_oRotationMatrix);
}

void Menu_CSprite3D::m_fn_vUpdate(i32x)
{
    if (!m_poContainer)
        return;
    const Menu_CContainerView &ro = *m_poContainer;
    f32x k = ro.m_fn_fGetScale();
    // Only the translation of the mesh's instance is taken over. Without an instance the previous
    // offset stays.
    if (m_poMesh && m_poMesh->m_poInstance)
        for (i32x c = 0; c < 3; ++c)
            m_oOffsetMatrix(3, c) = m_poMesh->m_poInstance->m_oMatrix(3, c);
    const f32x a2_fMin[2] = {m_poMesh ? m_poMesh->m_a3_fMin[0] : 0.0f, m_poMesh ? m_poMesh->m_a3_fMin[1] : 0.0f};
    const f32x a2_fExtent[2] = {m_poMesh ? m_poMesh->m_a3_fMax[0] - a2_fMin[0] : 0.0f,
                                m_poMesh ? m_poMesh->m_a3_fMax[1] - a2_fMin[1] : 0.0f};
    const f32x a2_fBase[2] = {ro.m_fn_fGetHotspotX() + ro.m_fn_fGetPosX(), ro.m_fn_fGetHotspotY() + ro.m_fn_fGetPosY()};
    const f32x a2_fS[2] = {ro.m_fn_fGetSizeX(), ro.m_fn_fGetSizeY()};
    const i32x a2_iMode[2] = {ro.m_fn_iGetHAlign(), ro.m_fn_iGetVAlign()};
    f32x a2_fScale[2] = {k, k}, a2_fPos[2];
    // Each axis is solved alone: k * m is where the mesh's box starts after scaling, and
    // subtracting it puts the box's edge, not the mesh's origin, at the wanted place.
    for (i32x a = 0; a < 2; ++a)
    {
        f32x fBase = a2_fBase[a], S = a2_fS[a], w = a2_fExtent[a], m = a2_fMin[a];
        switch (a2_iMode[a])
        {
        // Centred: with base 100, size 200, scale 1 and a box from -25 to 25, the position is 100
        // + 75 + 25 = 200, and the box covers 175 to 225.
        case 1:
            a2_fPos[a] = fBase + (S - k * w) * 0.5f - k * m;
            break;
        case 2:
            a2_fPos[a] = fBase + S - k * w - k * m;
            break;
        // Stretched to the container: size 200 over an extent of 50 gives scale 4, and with a
        // minimum of -25 the position is 200, so the box covers 100 to 300.
        case 3:
        case 4:
            // A flat mesh keeps the container's scale on that axis.
            if (w > 0.0f)
                a2_fScale[a] = S / w;
            a2_fPos[a] = fBase - a2_fScale[a] * m;
            break;
        // Ignores the container's position and drops the mesh's offset on all three axes, even if
        // only one axis uses this mode. For y, the viewport height cancels out in the flip below.
        case 6:
            for (i32x c = 0; c < 3; ++c)
                m_oOffsetMatrix(3, c) = 0.0f;
            a2_fPos[a] = a == 0 ? 0.0f : (f32x)m_poEngine->m_fn_iGetViewportHeight();
            break;
        default:
            a2_fPos[a] = fBase - k * m;
            break;
        }
    }
    // Mode 4 on either axis makes both share the smaller scale, which keeps the mesh's x to y
    // proportions: 4 and 2.5 both become 2.5.
    if (a2_iMode[0] == 4 || a2_iMode[1] == 4)
        a2_fScale[0] = a2_fScale[1] = std::min(a2_fScale[0], a2_fScale[1]);
    m_oScaleMatrix(0, 0) = a2_fScale[0];
    m_oScaleMatrix(1, 1) = a2_fScale[1];
    // At container scale 1 the entry is left alone, so a depth set through m_fn_vScaleZ holds. Any
    // other scale replaces it.
    if (k != 1.0f)
        m_oScaleMatrix(2, 2) = k;
    m_oPlacementMatrix(3, 0) = a2_fPos[0];
    // Flips y from downwards to upwards, measured to the container's lower edge: viewport height
    // 600, position 100 and size 50 give 450.
    m_oPlacementMatrix(3, 1) = (f32x)m_poEngine->m_fn_iGetViewportHeight() - (a2_fPos[1] + a2_fS[1]);
    // The order matters: rotating before placement turns the mesh about its own offset origin
    // rather than about the corner of the screen.
    m_oFinalMatrix = s_fn_oThen(s_fn_oThen(s_fn_oThen(s_fn_oThen(m_oOffsetMatrix, m_oScaleMatrix), m_oRotationMatrix),
                                           m_oPlacementMatrix),
                                m_oWorldMatrix);
    m_fn_vDraw();
}

void Menu_CSprite3D::m_fn_vDraw()
{
    // Uses the matrices as they stand; m_fn_vUpdate has to run first for container changes to
    // show.
    DLC_SDisplayCommand *po = m_poMesh ? m_poMesh->m_fn_poGetDrawList() : nullptr;
    if (po && m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(po);
}

void Menu_CSprite3D::m_fn_vPrintInfo()
{
    Log::m_fn_poPrintString("sprite 3D\n");
}

// ---------------------------------------------------------------------------------------
// Viewport sprite

Menu_CSpriteViewport::Menu_CSpriteViewport(Menu_CEngine *_poEngine, i32x _iPoolIndex)
    : Menu_CSprite(_poEngine, _iPoolIndex), m_poViewport(nullptr), m_poSceneDL(nullptr), m_a6_oRestoreList{}
{
    // The viewport belongs to the sprite and comes from the engine's memory block, to which the
    // destructor returns it. If the allocation fails, the pointer stays null and m_fn_vUpdate does
    // nothing.
    m_poViewport = DLC_fn_poNew<DLC_SViewport>(_poEngine->m_fn_poGetMemBlock());
    if (m_poViewport)
    {
        m_poViewport->m_fMinZ = 0.0f;
        m_poViewport->m_fMaxZ = 1.0f;
    }
    // The callback node links into the restore list, so the engine's viewport, view and projection
    // are set again after the scene has run. Their addresses are read here once; a viewport or
    // camera the engine gets later does not reach these nodes.
    DLC_SDisplayCommand *p = m_a5_oDisplayList, *q = m_a6_oRestoreList;
    p[0] = Cmd(DLC_Cmd_SetViewport, m_poViewport, p + 1);
    p[1] = Cmd(DLC_Cmd_AfterSpriteViewport, nullptr, p + 2);
    p[2] = Cmd(DLC_Cmd_BeforeSpriteCallback, nullptr, p + 3);
    p[3] = Cmd(DLC_Cmd_Callback, (DLC_CCallback *)this, q);
    // An empty slot that m_fn_vSetCallback fills in place.
    q[0] = Cmd(DLC_Cmd_None, nullptr, q + 1);
    q[1] = Cmd(DLC_Cmd_SetViewport, _poEngine->m_poViewport, q + 2);
    q[2] = Cmd(DLC_Cmd_AfterSpriteCallback, nullptr, q + 3);
    q[3] = Cmd(DLC_Cmd_EndRootList, nullptr, q + 4);
    Draw3D_CCamera *poCamera = _poEngine->m_poCamera;
    q[4] = Cmd(DLC_Cmd_SetViewMatrix, poCamera ? &poCamera->m_oViewMatrix : nullptr, q + 5);
    q[5] = Cmd(DLC_Cmd_SetProjectionMatrix, poCamera ? &poCamera->m_oProjectionMatrix : nullptr);
}

Menu_CSpriteViewport::~Menu_CSpriteViewport()
{
    DLC_fn_vDelete(m_poEngine->m_fn_poGetMemBlock(), m_poViewport);
}

void Menu_CSpriteViewport::m_fn_vSetSceneDL(DLC_SDisplayCommand *_poDL)
{
    ZV_ASSERT(_poDL, "MenuEngine : Bad parameter !");
    m_poSceneDL = _poDL;
}

void Menu_CSpriteViewport::m_fn_vSetCallback(DLC_CCallback *_poCallback)
{
    ZV_ASSERT(_poCallback, "MenuEngine : Bad parameter !");
    if (!_poCallback)
        return;
    // Only type and data change. Rebuilding the node with Cmd would clear its link and cut off the
    // nodes that restore the engine's state.
    m_a6_oRestoreList[0].m_iType = DLC_Cmd_Callback;
    m_a6_oRestoreList[0].m_p_vData = _poCallback;
}

void Menu_CSpriteViewport::m_fn_vUpdate(i32x)
{
    if (!m_poContainer || !m_poViewport)
        return;
    const Menu_CContainerView &ro = *m_poContainer;
    f32x x = ro.m_fn_fGetHotspotX() + ro.m_fn_fGetPosX(), y = ro.m_fn_fGetHotspotY() + ro.m_fn_fGetPosY();
    f32x w = ro.m_fn_fGetSizeX(), h = ro.m_fn_fGetSizeY();
    // Mode 4 on either axis forces a 4:3 shape from the shorter side, keeping the top left corner:
    // 400 by 300 becomes 300 by 225.
    if (ro.m_fn_iGetHAlign() == 4 || ro.m_fn_iGetVAlign() == 4)
    {
        w = std::min(w, h);
        h = w * 0.75f;
    }
    m_poViewport->m_iX = s_fn_iRound(x);
    m_poViewport->m_iY = s_fn_iRound(y);
    m_poViewport->m_iWidth = s_fn_iRound(w);
    m_poViewport->m_iHeight = s_fn_iRound(h);
    m_fn_vDraw();
}

void Menu_CSpriteViewport::m_fn_vDraw()
{
    // The scene list is optional: until one is set, the viewport is still switched and restored
    // but nothing runs in it here.
    if (m_poSceneDL && m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(m_poSceneDL);
}

void Menu_CSpriteViewport::m_fn_vPrintInfo()
{
    Log::m_fn_poPrintString("viewport\n");
}

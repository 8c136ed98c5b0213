// An inventory element of the advertising zone: its state machine obtains a creative from the
// advertising library, downloads its picture into the zone's folder and reports every frame
// how visible the element's posters are.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiTexture.h"
#include "platform/m4d/MMT.h"
#include <memory>
#include <string>
#include <vector>

class CMassiveAdClient;
class CGameWorld;

// One poster of the element in the current stage, copied from the stage's quad list.
struct InventoryElement_SQuad
{
    CGameWorld *m_poWorld = nullptr;
    NiPoint3 m_oCenter;
    NiPoint3 m_oCorner0;
    NiPoint3 m_oCorner2;
    NiPoint3 m_oNormal;
};

// The result of loading the element's picture: present once a load was tried, its texture null
// when the load failed (a failed load is not tried again until the posters are released).
struct InventoryElement_STexture
{
    NiTexturePtr m_spTexture;
};

// States of the element's machine.
enum
{
    INVENTORYELEMENT_eStart = 0,
    INVENTORYELEMENT_eElementRequested = 1,
    INVENTORYELEMENT_eFailed = 2,
    INVENTORYELEMENT_eCreativeWanted = 3,
    INVENTORYELEMENT_eCreativeRequested = 4,
    INVENTORYELEMENT_eShowingNoCreative = 5,
    INVENTORYELEMENT_eDataWanted = 6,
    INVENTORYELEMENT_eDataRequested = 7,
    INVENTORYELEMENT_eShowingNoData = 8,
    INVENTORYELEMENT_eDataReady = 9,
    INVENTORYELEMENT_eShowing = 10
};

class CInventoryElement
{
public:
    CInventoryElement(const char *_szName, CMassiveAdClient *_poGameZone);

    // One step of the state machine.
    void m_fn_vUpdate();

    const std::string &m_fn_roGetName() const { return m_oName; }
    const std::string &m_fn_roGetMediaFile() const { return m_oMediaFile; }
    // One record per poster quad; the zone's GetVisibility rewrites them.
    std::vector<MMT_STarget> &m_fn_roGetTargets() { return m_oTargets; }
    i32x m_fn_iGetState() const { return m_iState; }
    MMT_HANDLE m_fn_hGetHandle() const { return m_hHandle; }
    MMT_HANDLE m_fn_hGetCreative() const { return m_hCreative; }
    i32x m_fn_iGetLastUpdateResult() const { return m_iLastUpdateResult; }

    // The posters of the current stage (null until a stage places one) and the loaded picture.
    std::unique_ptr<std::vector<InventoryElement_SQuad>> m_poQuads;
    std::unique_ptr<InventoryElement_STexture> m_poTexture;
    // The media file path as a download leaves it (tests and tools place pictures by hand).
    void m_fn_vSetMediaFile(const std::string &_roPath) { m_oMediaFile = _roPath; }

    // A new target record: visible 0, 640 x 480 pixels, size 0, facing 0.
    static MMT_STarget s_fn_oNewTarget() { return MMT_STarget{0, 640, 480, 0, 0.0f}; }

private:
    void m_fn_vLogHandles();
    void m_fn_vUpdateTargets();
    void m_fn_vWriteMediaFile();

    std::string m_oName;
    std::string m_oMediaFile;
    std::vector<MMT_STarget> m_oTargets;
    i32x m_iState = INVENTORYELEMENT_eStart;
    MMT_HANDLE m_hHandle = 0;
    MMT_HANDLE m_hCreative = 0;
    i32x m_iLastUpdateResult = 1;
    CMassiveAdClient *m_poGameZone;
};

// The file extension of a creative's type code.
const char *InventoryElement_fn_szExtension(i32x _iType);
// A creative's name is used as a file name only when it is plain: letters, digits, '_', '-'
// and '.', without "..", at most 128 characters.
bool InventoryElement_fn_bIsPlainName(const char *_szName);

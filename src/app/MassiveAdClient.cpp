// The advertising zone: the library's start, the zone request and the per-frame update.
#include "app/MassiveAdClient.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Clock.h"
#include <cstdio>

// Starts the advertising library, builds a zone with its elements and drives both from one
// per-frame update. The factory function initialises the library, lets the caller make the zone,
// registers the elements and sends the zone request. After that each update gives the library its
// network time, waits for the zone's status to be ready and only then steps the elements. The zone
// owns its elements, each of which holds a plain pointer back to it, and the constructor and
// destructor maintain the static current-zone pointer.
#define MASSIVEAD_LOG(...) (Log::m_fn_poSetLocation(__LINE__, "MassiveAdClient"), Log::m_fn_poPrint(__VA_ARGS__))

CMassiveAdClient *CMassiveAdClient::s_poCurrentGameZone = nullptr;

const char *MassiveAd_fn_szElementName(i32x _iIndex)
{
    // Built once on the first call and kept for the rest of the program, so the returned pointers
    // stay valid.
    static const std::vector<std::string> s_oNames = [] {
        std::vector<std::string> oNames;
        for (i32x i = 1; i <= MASSIVEAD_NUM_ELEMENTS; ++i)
        {
            // The counter starts at 1 while the callers' index starts at 0: index 8 is counter 9
            // and gives "Ruvuroz_Ad_09_Banner". The limits make 8 logos, 8 banners, 7 boards and 4
            // panels.
            const char *szKind = i <= 8 ? "Logo" : i <= 16 ? "Banner" : i <= 23 ? "Board" : "Panel";
            char a_cName[32];
            snprintf(a_cName, sizeof(a_cName), "Ruvuroz_Ad_%02d_%s", i, szKind);
            oNames.push_back(a_cName);
        }
        return oNames;
    }();
    return _iIndex >= 0 && _iIndex < MASSIVEAD_NUM_ELEMENTS ? s_oNames[size_t(_iIndex)].c_str() : nullptr;
}

CMassiveAdClient::CMassiveAdClient(const char *_szName, const char *_szDirectory)
    : m_sName(_szName ? _szName : ""), m_oDirectory(_szDirectory ? _szDirectory : ""), m_uiLastUpdateTime(Plat_fn_uiTimeGetTime())
{
    ZV_ASSERT(s_poCurrentGameZone == NULL,
              fn_szFormat("Error: Another GameZone %s is already active", s_poCurrentGameZone ? s_poCurrentGameZone->m_sName.c_str() : ""));
    s_poCurrentGameZone = this;
}

CMassiveAdClient::~CMassiveAdClient()
{
    ZV_ASSERT(s_poCurrentGameZone == this, fn_szFormat("Error: This GameZone %s is not active", m_sName.c_str()));
    // Compared first so that a zone which is no longer current does not clear the pointer of the
    // one that replaced it.
    if (s_poCurrentGameZone == this)
        s_poCurrentGameZone = nullptr;
    m_oElements.clear();
}

void CMassiveAdClient::GetVisibility(CInventoryElement *)
{
    // A derived zone overrides this; the base version reports the call and leaves the target
    // records as they were.
    ZV_ASSERT(false, "GetVisibility is virtual and must be coded in the game");
}

void CMassiveAdClient::OnElementDownloaded(CInventoryElement *_poElement)
{
    if (!_poElement)
        return;
    MASSIVEAD_LOG("MMT GameZone %s : Inventory Element %s successfully downloaded in file %s\n", m_sName.c_str(),
                  _poElement->m_fn_roGetName().c_str(), _poElement->m_fn_roGetMediaFile().c_str());
}

void CMassiveAdClient::m_fn_vAddInventoryElement(const char *_szName)
{
    ZV_ASSERT(s_poCurrentGameZone == this, fn_szFormat("Error: This GameZone %s is not active", m_sName.c_str()));
    std::string oName = _szName ? _szName : "";
    // Names must be unique within the zone; a duplicate is reported and the first element is kept.
    // The search is linear, which is enough for 27 short-lived registrations.
    for (const auto &poElement : m_oElements)
        if (poElement->m_fn_roGetName() == oName)
        {
            ZV_ASSERT(false, fn_szFormat("Error: Inventory element %s is already in Zone %s", oName.c_str(), m_sName.c_str()));
            return;
        }
    m_oElements.push_back(std::make_unique<CInventoryElement>(oName.c_str(), this));
}

void CMassiveAdClient::m_fn_vRequestZone()
{
    ZV_ASSERT(s_poCurrentGameZone == this, fn_szFormat("Error: This GameZone %s is not active", m_sName.c_str()));
    // Only submits the request. Readiness is found later by m_fn_vUpdate, which polls the handle
    // stored here.
    if (MMT_GetZoneHeaders(m_sName.c_str(), &m_hHandle) == 0)
    {
        MASSIVEAD_LOG("MMT_GetZoneHeaders: Request for Zone information successfully submitted.\n");
        MASSIVEAD_LOG("[Zone Name = %s; m_hHandle = %d]\n", m_sName.c_str(), i32x(m_hHandle));
    }
    else
    {
        MASSIVEAD_LOG("MMT_GetZoneHeaders: ERROR. Request for Zone information failed.\n");
        MASSIVEAD_LOG("[Zone Name = %s]\n", m_sName.c_str());
    }
}

void CMassiveAdClient::m_fn_vUpdate()
{
    ui32x uiNow = Plat_fn_uiTimeGetTime();
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFFB to 5 gives 10.
    ui32x uiElapsed = uiNow - m_uiLastUpdateTime;
    // Stored before the early returns below, so a frame that stops early does not have its time
    // counted again in the next one.
    m_uiLastUpdateTime = uiNow;
    if (MMT_NetUpdate(uiElapsed) != 0)
        return;
    i32x iStatus = 0;
    if (MMT_GetStatus(m_hHandle, &iStatus) != 0)
    {
        MASSIVEAD_LOG("MMT_GetStatus: ERROR. Failed while getting status of a zone handle.\n");
        MASSIVEAD_LOG("m_hHandle = %d]\n", i32x(m_hHandle));
        MASSIVEAD_LOG("m_sName = %s]\n", m_sName.c_str());
        return;
    }
    // The elements do not start their own requests until the zone's information has arrived.
    if (iStatus != MMT_STATUS_READY)
        return;
    for (size_t i = 0; i < m_oElements.size(); ++i)
        m_oElements[i]->m_fn_vUpdate();
}

// The caller receives a plain pointer and owns the zone. A failed library start is reported but
// the zone is still built; only a missing factory or a null result from it returns null.
CMassiveAdClient *MassiveAd_fn_poCreateGameZone(const std::function<CMassiveAdClient *(const char *, const char *)> &_fnMakeZone)
{
    if (MMT_Initialize(MASSIVEAD_SKU, 0) == 0)
    {
        MASSIVEAD_LOG("MMT_Initialize: The AdClient library was successfully initialized.");
        MASSIVEAD_LOG("[SKU ID = %s]\n", MASSIVEAD_SKU);
    }
    else
        ZV_ASSERT(false, fn_szFormat("MMT_Initialize: ERROR.  The AdClient library failed to initialize.\n[SKU ID = %s]\n", MASSIVEAD_SKU));
    CMassiveAdClient *poZone = _fnMakeZone ? _fnMakeZone(MASSIVEAD_ZONE, MASSIVEAD_DIRECTORY) : nullptr;
    if (!poZone)
        return nullptr;
    for (i32x i = 0; i < MASSIVEAD_NUM_ELEMENTS; ++i)
        poZone->m_fn_vAddInventoryElement(MassiveAd_fn_szElementName(i));
    poZone->m_fn_vRequestZone();
    return poZone;
}

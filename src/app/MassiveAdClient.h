// The advertising zone: initialises the advertising library, registers the game's 27
// inventory elements, requests the zone and steps every element once per frame while the
// zone is ready. At most one zone is current at a time.
//
// Seams of the application shell:
// - the game world's initialisation: MassiveAd_fn_poCreateGameZone with the game's zone class
//   (which overrides GetVisibility from the posters and the race camera), kept by the world;
// - the world's "PreRenderTick": the zone's m_fn_vUpdate; the world's destruction deletes it.
#pragma once
#include "app/InventoryElement.h"
#include <functional>
#include <memory>

#define MASSIVEAD_SKU "zelvane_pc_eu"
#define MASSIVEAD_ZONE "Ruvuroz_Race"
#define MASSIVEAD_DIRECTORY "MassiveAd"
#define MASSIVEAD_NUM_ELEMENTS 27

class CMassiveAdClient
{
public:
    CMassiveAdClient(const char *_szName, const char *_szDirectory);
    virtual ~CMassiveAdClient();
    CMassiveAdClient(const CMassiveAdClient &) = delete;
    CMassiveAdClient &operator=(const CMassiveAdClient &) = delete;

    // Rewrites the element's target records (the game's zone measures its posters).
    virtual void GetVisibility(CInventoryElement *_poElement);
    virtual void OnElementDownloaded(CInventoryElement *_poElement);

    void m_fn_vAddInventoryElement(const char *_szName);
    void m_fn_vRequestZone();
    // The per-frame update.
    void m_fn_vUpdate();

    const std::string &m_fn_roGetName() const { return m_sName; }
    const std::string &m_fn_roGetDirectory() const { return m_oDirectory; }
    i32x m_fn_iGetNumElements() const { return i32x(m_oElements.size()); }
    CInventoryElement *m_fn_poGetElement(i32x _iIndex)
    {
        return _iIndex >= 0 && _iIndex < i32x(m_oElements.size()) ? m_oElements[size_t(_iIndex)].get() : nullptr;
    }
    MMT_HANDLE m_fn_hGetHandle() const { return m_hHandle; }

    static CMassiveAdClient *s_poCurrentGameZone;

protected:
    std::string m_sName;
    std::string m_oDirectory;
    std::vector<std::unique_ptr<CInventoryElement>> m_oElements;
    MMT_HANDLE m_hHandle = 0;
    ui32x m_uiLastUpdateTime;
};

// The name of element i (0 to 26): "Ruvuroz_Ad_01_Logo" ... "Ruvuroz_Ad_27_Panel"; null beyond.
const char *MassiveAd_fn_szElementName(i32x _iIndex);

// The world initialisation's advertising step: initialises the library, makes the game's zone
// ("Ruvuroz_Race", folder "MassiveAd") with the factory, adds the 27 elements and requests the zone.
CMassiveAdClient *MassiveAd_fn_poCreateGameZone(const std::function<CMassiveAdClient *(const char *, const char *)> &_fnMakeZone);

// The race world: the 3D content a race adds to the game world (the roots of riders, wheels,
// glasses, selection markers, vehicles, road tags and flags), the riders' nodes with their
// shapes and textures, the picking of riders, the wind sock, the batched wheel and shadow
// buffers, and the placement of anything along the route.
#pragma once
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTexturingProperty.h"
#include "inraceclient/IRC2_AnimationManager.h"
#include "inraceclient/IRC2_Jersey.h"
#include "inraceclient/IRC2_ObjectBuffer.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSpline;
class CSplineInfo;
class IRC2_CCyclist;
class IRC2_CSplineActor;
class IRC2_CTeam;
class IRC2_CVehicule;
class NiPick;
class RainController;

class IRC2_CWorld
{
public:
    // Scenes come through the game world's scene dictionary when the game provides one; the
    // default reads the file. Null when it cannot be loaded.
    typedef NiAVObjectPtr (*LoadSceneFunction)(const char *_szFile);
    // The camera of a viewport of the game world, null when none.
    typedef NiCamera *(*GetCameraFunction)(i32x _iViewport);

    static IRC2_CWorld *s_poWorldInstance;
    static LoadSceneFunction s_pfnLoadScene;
    static GetCameraFunction s_pfnGetCamera;
    // The renderer's screen size in pixels.
    static i32x s_iScreenWidth;
    static i32x s_iScreenHeight;

    explicit IRC2_CWorld(i32x _iWorldMode);
    ~IRC2_CWorld();
    IRC2_CWorld(const IRC2_CWorld &) = delete;
    IRC2_CWorld &operator=(const IRC2_CWorld &) = delete;

    void m_fn_vInit(CSpline *_poSpline, CSplineInfo *_poZones, i32x _bTimeTrial, i32x _iCountry, i32x _iWeather, i32x _iStageKey,
                    NiNode *_poGameRoot = nullptr);
    void m_fn_vRelease();

    NiAVObject *m_fn_spGetCyclistNode(IRC2_CCyclist *_poCyclist);
    NiNode *m_fn_spBuildCyclistShape(IRC2_CCyclist *_poCyclist);
    NiTexturingProperty *m_fn_spGetTexturingProperty(IRC2_CCyclist *_poCyclist);
    // The rider's node under the rider root, made on first use; null for an index outside 0..199.
    NiNode *m_fn_poGetCyclistRootChild(IRC2_CCyclist *_poCyclist);
    // The riders' and wheels' alpha property (alpha test above 128, no blending), made on first use.
    NiAlphaProperty *m_fn_spGetAlphaProperty();

    i32x m_fn_iPickCyclist(i32x _iViewport, i32x _iScreenX, i32x _iScreenY);
    i32x m_fn_iPickCyclist(NiCamera *_poCamera, f32x _fScreenX, f32x _fScreenY);
    i32x m_fn_iPickRay(const NiPoint3 &_roOrigin, const NiPoint3 &_roDirection);

    void m_fn_vPlaceWindSock(IRC2_CSplineActor *_poObject, f32x _fTime, f32x _fWindX, f32x _fWindY);

    // The batched buffers.
    void m_fn_vResetBuffers(std::map<i32x, std::unique_ptr<IRC2_CObjectBuffer>> &_rmapBuffers);
    void m_fn_vCommitBuffers(std::map<i32x, std::unique_ptr<IRC2_CObjectBuffer>> &_rmapBuffers, f32x _fTime);
    void m_fn_vAppendWheels(IRC2_CCyclist *_poCyclist, const NiTransform &_roFront, const NiTransform &_roRear);
    // The line-up's buffers: one wheel buffer per key, sized by its users, and the shadows.
    void m_fn_vCreateWheelBuffer(i32x _iKey, i32x _iCopies, NiTriShape *_poSource, const char *_szTexture);
    void m_fn_vCreateShadowBuffer(i32x _iCopies, NiTriShape *_poSource, const char *_szTexture);

    // Jerseys: composed from the layers into a copy of the blank image, kept in the hard-drive
    // cache under a name that lists the layers' identifiers. Null when neither the cache nor
    // the blank image gives one.
    NiTexturePtr m_fn_spGetTeamJersey(NiPixelData *_poBlank, IRC2_CTeam *_poTeam, i32x _iNumber);
    NiTexturePtr m_fn_spGetCyclistJersey(NiPixelData *_poBlank, IRC2_CCyclist *_poCyclist, i32x _iNumber, i32x _iRace);
    NiTexturePtr m_fn_spComposeJersey(NiPixelData *_poBlank, i32x _iRider, i32x _iTeam, i32x _iNumber, i32x _iType, i32x _bShared,
                                      i32x _iRace);
    // The cache name of a jersey (its naming pass alone).
    std::string m_fn_oGetJerseyName(i32x _iRider, i32x _iTeam, i32x _iNumber, i32x _iType, i32x _bShared, i32x _iRace);
    // The layers' identifiers of a jersey (0 for none), and its picture painted into a copy of
    // the blank image; *_pbAllDrawn tells whether every layer and number was drawn.
    void m_fn_vGetJerseyIds(i32x _iRider, i32x _iTeam, i32x _iType, i32x _bShared, i32x _iRace, i32x *_a22_iIds);
    NiPixelDataPtr m_fn_spPaintJersey(NiPixelData *_poBlank, const i32x *_a22_iIds, i32x _iNumber, bool *_pbAllDrawn = nullptr);
    void m_fn_vDrawNumber(NiPixelData *_poImage, const i32x *_a4_iRect, i32x _iNumber);
    NiPixelData *m_fn_spGetTextureById(i32x _iTextureId);
    void m_fn_vClearTextureCache();
    const IRC2_SJerseyLayer &m_fn_roGetJerseyLayer(i32x _iLayer) const { return m_a22_oJerseyLayers[_iLayer]; }
    CTextureCompositionInfos &m_fn_roGetTextureComposition() { return m_oTextureComposition; }
    // How many jerseys were painted (not loaded from the cache) since the world was made.
    ui32x m_fn_uiGetNumPaintings() const { return m_uiImageSerial; }
    // The digits image, read on first use and kept for the program's life; tests give their own.
    static NiPixelData *s_fn_poGetNumberImage();
    static void s_fn_vSetNumberImage(NiPixelData *_poImage);

    // Road tags (mass-start stages): five riders' names painted along the zones of type 1.
    void m_fn_vBuildRoadTags(CSplineInfo *_poZones, i32x _iStageKey);

    // Vehicles and rain.
    i32x m_fn_iGetNumVehicles() const { return i32x(m_vecVehicles.size()); }
    IRC2_CVehicule *m_fn_poGetVehicle(i32x _iIndex) const;
    RainController *m_fn_poGetRainController() const;

    // Placement along the route (the spline given to m_fn_vInit).
    static void s_fn_vGetSplinePoint(f32x _fDistance, f32x _fFraction, NiPoint3 &_roPoint, NiPoint3 *_poDirection = nullptr);
    static void s_fn_vGetSplineTransform(f32x _fScale, NiPoint3 &_roPosition, NiMatrix3 &_roRotation, f32x _fDistance, f32x _fFraction,
                                         f32x _fHeight, f32x _fRoll, i32x _bReuse = 0);
    static f32x s_fn_fGetHalfSlope(f32x _fDistance);
    // The road's width at a distance (0 without a route).
    static f32x s_fn_fGetRoadWidth(f32x _fDistance);
    static bool s_fn_bIsCyclistVisible(const NiCamera *_poCamera, const NiMatrix3 &_roRotation, const NiPoint3 &_roPosition, f32x _fZ0,
                                       f32x _fZ1, f32x _fX1, f32x _fY1);
    static bool s_fn_bIsInScreenRect(i32x _iCamera, const NiPoint3 &_roPoint, f32x _fLeft, f32x _fTop, f32x _fRight, f32x _fBottom);
    static bool s_fn_bIsInScreenRect(const NiCamera *_poCamera, const NiPoint3 &_roPoint, f32x _fLeft, f32x _fTop, f32x _fRight,
                                     f32x _fBottom);
    // (x, y, z, w) times a row-major 4x4 matrix, divided by the resulting w when it is not 0.
    static void s_fn_vTransformPoint(const f32x *_a16_fMatrix, const NiPoint3 &_roIn, NiPoint3 &_roOut, i32x _bPoint);

    // Accessors.
    NiNode *m_fn_spGetWorldRootNode() const { return m_spWorldRoot; }
    NiNode *m_fn_spGetCyclistRoot() const { return m_spCyclistRoot; }
    NiNode *m_fn_spGetSelectionRoot() const { return m_spSelectionRoot; }
    NiNode *m_fn_spGetWheelRoot() const { return m_spWheelRoot; }
    NiNode *m_fn_spGetGlassesRoot() const { return m_spGlassesRoot; }
    NiNode *m_fn_spGetVehiclesRoot() const { return m_spVehiclesRoot; }
    NiNode *m_fn_spGetRoadTagsRoot() const { return m_spRoadTagsRoot; }
    NiNode *m_fn_spGetRoadFlagsRoot() const { return m_spRoadFlagsRoot; }
    NiNode *m_fn_spGetWindSock() const { return m_spWindSock; }
    NiNode *m_fn_poGetMarker(i32x _iIndex) const { return _iIndex >= 0 && _iIndex < 3 ? m_a3_spMarkers[_iIndex].GetRaw() : nullptr; }
    IRC2_CAnimationManager &m_fn_roGetAnimationManager() { return m_oAnimationManager; }
    i32x m_fn_iGetWorldMode() const { return m_iWorldMode; }
    // The game world's root given to m_fn_vInit (its light "Sun" lights riders and vehicles).
    NiNode *m_fn_poGetGameRoot() const { return m_poGameRoot; }
    bool m_fn_bIsInstance() const { return s_poWorldInstance == this; }

    std::map<i32x, std::unique_ptr<IRC2_CObjectBuffer>> m_mapWheelBuffers;
    std::map<i32x, std::unique_ptr<IRC2_CObjectBuffer>> m_mapGlassesBuffers;
    std::unique_ptr<IRC2_CObjectBuffer> m_poShadowBuffer;
    i32x m_bNamesSwitch = 0;
    i32x m_bMarkersSwitch = 0;
    i32x m_iPickedCyclist = -1;

private:
    void m_fn_vCreateVehicles(i32x _iCountry, i32x _iWeather);
    void m_fn_vCreateRain(i32x _iWeather);

    IRC2_CAnimationManager m_oAnimationManager;
    CTextureCompositionInfos m_oTextureComposition;
    IRC2_SJerseyLayer m_a22_oJerseyLayers[IRC2_NUM_JERSEY_LAYERS];
    ui32x m_uiImageSerial = 0;
    i32x m_iWorldMode;
    NiNodePtr m_spWorldRoot;
    NiNodePtr m_spCyclistRoot;
    NiNodePtr m_spSelectionRoot;
    NiNodePtr m_spRoadTagsRoot;
    NiNodePtr m_spRoadFlagsRoot;
    NiNodePtr m_spWheelRoot;
    NiNodePtr m_spGlassesRoot;
    NiNodePtr m_spVehiclesRoot;
    NiPointer<NiObject> m_spRainController; // a RainController
    NiNode *m_poGameRoot = nullptr;
    std::vector<std::unique_ptr<IRC2_CVehicule>> m_vecVehicles;
    NiNodePtr m_a3_spMarkers[3];
    NiPointer<NiAlphaProperty> m_spAlphaProperty;
    NiNodePtr m_spWindSock;
    NiTexturePtr m_spRefNormal;
    NiTexturePtr m_spRefSpecular;
    std::unique_ptr<NiPick> m_poPickTriangles;
    std::unique_ptr<NiPick> m_poPickBounds;
    std::map<IRC2_CCyclist *, NiTexturingPropertyPtr> m_mapTexturing;
    std::map<i32x, NiPixelDataPtr> m_mapTextureCache;
    bool m_bReleased = false;
};

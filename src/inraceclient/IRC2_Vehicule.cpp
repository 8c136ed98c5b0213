// The race vehicles: the model by kind, country and weather, loaded through the game world's
// scene dictionary and made still (race-view reset, controllers removed), then placed on the
// route every frame with wheels turning 4 radians per metre.
#include "inraceclient/IRC2_Vehicule.h"
#include "basic/Log.h"
#include "engine/main/NiDynamicEffect.h"
#include "inraceclient/IRC2_World.h"
#include "stagebuilder/StageSceneWalks.h"
#include <cstdio>

namespace
{
// The rows are countries 1, 2 and 3, then one row for every other value. The first column serves
// weather 1 and 2, the second the rest.
const char *const s_a4_a2_szPolice[4][2] = {
    {"./ZV_Meshes/Motos/Police/moto_police_ES_GW.nif", "./ZV_Meshes/Motos/Police/moto_police_ES_BW.nif"},
    {"./ZV_Meshes/Motos/Police/moto_police_IT_GW.nif", "./ZV_Meshes/Motos/Police/moto_police_IT_BW.nif"},
    {"./ZV_Meshes/Motos/Police/moto_police_FR_GW.nif", "./ZV_Meshes/Motos/Police/moto_police_FR_BW.nif"},
    {"./ZV_Meshes/Motos/Police/moto_police_CO_GW.nif", "./ZV_Meshes/Motos/Police/moto_police_CO_BW.nif"}};

// The race-view reset of every node (children last to first) while it answers true.
void fn_vResetForRace(NiAVObject *_poObject)
{
    // An answer of false leaves the whole subtree below this node untouched.
    if (!_poObject || !fn_iResetBlocNodeForRace(_poObject))
        return;
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = poNode->GetSlotCount(); ui-- > 0;)
            fn_vResetForRace(poNode->GetAt(ui));
}

// Clears the node, its properties and its descendants, so that the timed Update calls made each
// frame find no controller that could overwrite the wheel rotations set by m_fn_vUpdate.
void fn_vRemoveControllers(NiAVObject *_poObject)
{
    if (!_poObject)
        return;
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = poNode->GetSlotCount(); ui-- > 0;)
            fn_vRemoveControllers(poNode->GetAt(ui));
    // GetNext moves the iterator on, which is why the loop has no step of its own.
    for (NiTListIterator it = _poObject->GetPropertyList().GetHeadPos(); it;)
        if (NiProperty *poProperty = _poObject->GetPropertyList().GetNext(it))
            poProperty->ClearControllers();
    _poObject->ClearControllers();
}

// A missing world, a root not yet created and a culled root all count as off. Init then loads
// nothing and update moves nothing.
bool fn_bIsVehiclesRootOn(IRC2_CWorld *_poWorld)
{
    NiNode *poRoot = _poWorld ? _poWorld->m_fn_spGetVehiclesRoot() : nullptr;
    return poRoot && !poRoot->GetAppCulled();
}
} // namespace

IRC2_CVehicule::IRC2_CVehicule(IRC2_CWorld *_poWorld) : m_poWorld(_poWorld)
{
    m_oInitialRotation.MakeIdentity();
    for (NiMatrix3 &roRotation : m_a4_oWheelRotation)
        roRotation.MakeIdentity();
}

IRC2_CVehicule::~IRC2_CVehicule()
{
    // The parent holds its own reference to the model, so dropping m_spModel alone would leave it
    // in the scene.
    if (m_spModel)
        if (NiNode *poParent = m_spModel->GetParent())
            poParent->DetachChild(m_spModel);
    m_spModel = nullptr;
}

const char *IRC2_CVehicule::s_fn_szGetModelFile(i32x _iKind, i32x _iCountry, i32x _iWeather)
{
    switch (_iKind)
    {
    case 2: return "./ZV_Meshes/Cars/Director/car_director.nif";
    case 3: return "./ZV_Meshes/Cars/Help/car_help01.nif";
    case 4:
    case 5: return "./ZV_Meshes/Cars/Help/car_help02.nif";
    default: break;
    }
    // Country 2 gives row 1, while 0 or 7 falls to the last row. Kinds without a case above, such
    // as 0, end here as well.
    const i32x iCountry = _iCountry >= 1 && _iCountry <= 3 ? _iCountry - 1 : 3;
    return s_a4_a2_szPolice[iCountry][_iWeather == 1 || _iWeather == 2 ? 0 : 1];
}

void IRC2_CVehicule::m_fn_vInit(i32x _iKind, i32x _iCountry, i32x _iWeather)
{
    // 1.
    m_iKind = _iKind;
    // The kind is already stored, so it can be read even when no model is loaded. m_spModel stays
    // null then, and m_fn_vUpdate returns at once.
    if (!fn_bIsVehiclesRootOn(m_poWorld))
        return;
    // 2.
    const char *szFile = s_fn_szGetModelFile(_iKind, _iCountry, _iWeather);
    NiAVObjectPtr spModel = IRC2_CWorld::s_pfnLoadScene ? IRC2_CWorld::s_pfnLoadScene(szFile) : nullptr;
    if (!spModel)
    {
        Log::m_fn_poPrint("[client] vehicle model '%s' not loaded\n", szFile);
        return;
    }
    m_spModel = spModel;
    m_spModel->SetName("vehicle");
    // The file's own placement is read before the first update overwrites it. Later frames combine
    // it with the road's transform.
    m_oInitialRotation = m_spModel->GetRotate();
    m_oInitialTranslation = m_spModel->GetTranslate();
    // 3.
    char a16_cName[16];
    for (i32x i = 0; i < 4; ++i)
    {
        snprintf(a16_cName, sizeof(a16_cName), "wheel0%d", i + 1);
        // The names run from wheel01 to wheel04. A wheel that is not found stays null and is
        // skipped when turning. The pointers hold no reference and last only as long as the model.
        m_a4_poWheels[i] = m_spModel->FindByName(a16_cName);
        if (m_a4_poWheels[i])
        {
            m_a4_oWheelRotation[i] = m_a4_poWheels[i]->GetRotate();
            m_a4_oWheelTranslation[i] = m_a4_poWheels[i]->GetTranslate();
        }
    }
    // 4.
    fn_vResetForRace(m_spModel);
    fn_vRemoveControllers(m_spModel);
    // 5.
    NiNode *poGameRoot = m_poWorld->m_fn_poGetGameRoot();
    NiDynamicEffect *poSun = poGameRoot ? NiDynamicCast<NiDynamicEffect>(poGameRoot->FindByName("Sun")) : nullptr;
    NiNode *poModelNode = NiDynamicCast<NiNode>(m_spModel.GetRaw());
    if (poSun && poSun->GetEffectType() == NiDynamicEffect::DIR_LIGHT && poModelNode)
    {
        Log::m_fn_poPrint("Attach vehicle %s to light\n", m_spModel->GetName() ? m_spModel->GetName() : "");
        // The lookup keeps the model from being listed twice with the same light.
        if (!poSun->GetAffectedNodeList().FindPos(poModelNode))
            poSun->AddAffectedNode(poModelNode);
    }
    // 6.
    m_poWorld->m_fn_spGetVehiclesRoot()->AttachChild(m_spModel);
    // Properties and effects are inherited from parents, so they are refreshed only after the
    // model hangs under its root.
    m_spModel->RefreshProperties();
    m_spModel->RefreshEffects();
    m_spModel->Update(0.0f);
    m_spModel->SetAppCulled(false);
}

void IRC2_CVehicule::m_fn_vUpdate(f32x _fDt, f32x _fPacketTime, f32x _fCurrentTime, f32x _fBlend)
{
    if (!m_spModel || !fn_bIsVehiclesRootOn(m_poWorld))
        return;
    // 1.
    m_fn_vUpdateSplineActor(_fDt, _fPacketTime, _fCurrentTime, _fBlend);
    // 2.
    NiPoint3 oPosition;
    NiMatrix3 oRotation;
    // The smoothed line value is the fraction across the road, and the model stands 0.05 above the
    // surface without roll.
    IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPosition, oRotation, m_fPosition, m_fLine, 0.05f, 0.0f);
    m_spModel->SetTranslate(oPosition + m_oInitialTranslation);
    m_spModel->SetRotate(m_oInitialRotation * oRotation);
    m_spModel->SetAppCulled(false);
    // 3. Four radians per metre travelled.
    NiMatrix3 oSpin;
    // The angle comes from the absolute position instead of being summed per frame, so no error
    // builds up: at 10 m it is 40 radians. The wheels are set before the model's Update, which
    // carries them into the world transforms.
    oSpin.MakeXRotation(4.0f * m_fPosition);
    for (i32x i = 0; i < 4; ++i)
        if (m_a4_poWheels[i])
            m_a4_poWheels[i]->SetRotate(m_a4_oWheelRotation[i] * oSpin);
    // 4.
    m_spModel->Update(_fCurrentTime);
}

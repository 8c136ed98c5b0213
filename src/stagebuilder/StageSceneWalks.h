// The walks the stage build runs over bloc scenes: typed user properties, spectator and tree
// markers, advertising quads, the reset of bloc nodes for the race view, and re-parenting.
// The lists of nodes to optimise and to cache belong to StageData.
#pragma once
#include "stagebuilder/BlocPreProcess.h"

class Landscape;
class RoadBorderData;
class StageData;

// Turns the node's "UserPropBuffer" text into typed extra data. Always descends.
i32x fn_bParseUserProperties(NiAVObject *_pkNode);
// On a geometry, removes the extra data of the 13 user-property names.
i32x fn_bStripUserProperties(NiAVObject *_pkNode);
// On a geometry: no shader, vertex colours ignored, plain white material.
i32x fn_iResetBlocNodeForRace(NiAVObject *_pkNode);

// Adds a spectator at every "spectator" marker that the audience level keeps.
class CSpectatorCollector
{
public:
    CSpectatorCollector(RoadBorderData *_poBorder, i32x _iAudience) : m_poBorder(_poBorder), m_iAudience(_iAudience) {}
    i32x fn_bCollectSpectatorInstance(NiAVObject *_pkNode);
    i32x operator()(NiAVObject *_pkNode) { return fn_bCollectSpectatorInstance(_pkNode); }
    i32x fnGetCount() const { return m_iCount; }

private:
    RoadBorderData *m_poBorder;
    i32x m_iAudience;
    i32x m_iCount = 0;
};

// Plants a tree at every "tree::<kind>" marker.
class CTreeCollector
{
public:
    explicit CTreeCollector(Landscape *_poLandscape) : m_poLandscape(_poLandscape) {}
    i32x fn_bCollectTreeInstance(NiAVObject *_pkNode);
    i32x operator()(NiAVObject *_pkNode) { return fn_bCollectTreeInstance(_pkNode); }

private:
    Landscape *m_poLandscape;
};

// Appends a quad record to the stage for every four vertices of an advertising geometry.
class CMassiveAdCollector
{
public:
    explicit CMassiveAdCollector(StageData *_poStage) : m_poStage(_poStage) {}
    i32x fn_bCollectMassiveAdQuad(NiAVObject *_pkNode);
    i32x operator()(NiAVObject *_pkNode) { return fn_bCollectMassiveAdQuad(_pkNode); }

private:
    StageData *m_poStage;
};

// Moves the source's children under the target with the source's placement folded in; a
// source that is no node is attached itself.
void fn_vReparentChildren(NiNode *_pkTarget, NiAVObject *_pkSource);

// Reads one user-property number: the whole token must be the number.
bool fn_bReadUserPropInt(const char *_szToken, i32x &_riValue);
bool fn_bReadUserPropFloat(const char *_szToken, f32x &_rfValue);

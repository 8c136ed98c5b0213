// What a bank goes through before its first use, and the depth-first walk that every scene
// visitor of the stage builder runs on: blocs flattened to one level of geometry, advert zone
// meshes named after their zone, street corners split into two orientations, buildings measured.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiNode.h"
#include "platform/Types.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

// Non-zero lets the walk descend into the object's children.
typedef std::function<i32x(NiAVObject *)> tdNodeVisitor;

// Visits the object, then (when allowed) its children from the last slot to the first. The
// child count is read once; a slot the visitor emptied or cut off is skipped.
void fn_vWalkNodes(NiAVObject *_pkObject, const tdNodeVisitor &_roVisitor);

// Names the extra data; as a visitor it replaces any extra data of that name by this one
// object, shared by every node it visits.
class CNamedExtraDataStamp
{
public:
    CNamedExtraDataStamp(NiExtraData *_pkExtra, const char *_szName);
    i32x operator()(NiAVObject *_pkObject) const;

private:
    NiExtraDataPtr m_spExtra;
    std::string m_oName;
};

i32x fn_iShowNode(NiAVObject *_pkObject);
// Sets the alpha-test reference of the object's alpha property, when it has one.
tdNodeVisitor fn_oAlphaReference(ui8x _ucReference);
// The six keep flags of a geometry's data.
i32x fn_iKeepEverything(NiAVObject *_pkObject);

struct CVertexBounds
{
    CVertexBounds();
    // World rotation and translation, without the world scale.
    i32x operator()(NiAVObject *_pkObject);
    NiPoint3 m_kMin;
    NiPoint3 m_kMax;
};

// Tags each object marked "building" with its subtree's y extent and keeps the deepest.
struct CBuildingMeasure
{
    i32x operator()(NiAVObject *_pkObject);
    bool m_bFound = false;
    f32x m_fMaxDepth = 0.0f;
};

// The index of the name among the 27 advert zones (exact comparison).
bool fn_bIsAdvertZoneName(const char *_szName, i32x &_riIndex);
// Gives the children of an advert zone node the zone's name.
i32x fn_iNameAdvertChildren(NiAVObject *_pkObject);

void fn_vOptimizeNode(NiNode *_pkNode);
void fn_vFlattenNode(NiAVObject *_pkObject);
void fn_vPreProcessBank(NiAVObject *_pkObject);

// The bloc index the corners are split in: bloc name prefix -> bloc, several per key.
typedef std::multimap<std::string, NiAVObjectPtr> tdBlocIndex;
// Every "cornerK<suffix>" bloc becomes "cornerKN<suffix>" and gains a clone turned by the
// corner's angle about z, attached to the root as "cornerKS<suffix>".
void fn_vMakeCornerVariants(tdBlocIndex &_roIndex, NiNode *_pkRoot, const char *_szSuffix);

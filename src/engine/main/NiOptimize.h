// NiOptimize: passes that shrink a scene graph after loading or generation. They drop unused
// texture-coordinate sets and broken texturing properties, share equal properties, and
// remove, collapse or merge nodes that only add transforms; a keep set collected first
// protects the objects the rest of the scene refers to.
#pragma once
#include "engine/main/NiTMap.h"
#include "engine/main/NiTexturingProperty.h"
#include <utility>

class NiAVObject;
class NiGeometry;
class NiNode;

namespace NiOptimize
{
// Membership is what counts.
typedef NiTPointerMap<const NiAVObject *, bool> KeepSet;
typedef NiTPointerMap<NiTexturingProperty *, bool> PropertySet;

// Seams for the animation and particle libraries: a collector adds the objects its classes
// refer to (look-at targets, emitters, colliders, fields) to the keep set; a remapper gives
// the geometry's texture-coordinate users (UV controllers) their new set indices, the table
// mapping each old index below the old count to its new one.
typedef void (*KeepCollector)(NiAVObject *_pkObject, KeepSet &_rkKeep);
typedef void (*UVSetRemapper)(NiGeometry *_pkGeometry, const ui32x *_puiRemap, ui32x _uiOldCount);
void AddKeepCollector(KeepCollector _pfnCollector);
void RemoveKeepCollector(KeepCollector _pfnCollector);
void SetUVSetRemapper(UVSetRemapper _pfnRemapper);

// A string extra data whose text holds "fiducial", "sgoKeep", "NiOptimizeKeep" or "NiBoneLOD#".
bool HasKeepTag(const NiAVObject *_pkObject);
void CollectObjectsToKeep(NiAVObject *_pkObject, KeepSet &_rkKeep);
void RemoveExtraUVSets(NiAVObject *_pkObject);
void MergeDuplicateProperties(NiAVObject *_pkObject);
// True when the set is not empty.
bool CollectBadTexturingProperties(NiAVObject *_pkObject, PropertySet &_rkBad);
void RemoveBadTexturingProperties(NiAVObject *_pkObject, PropertySet &_rkBad);
// Each answers whether its parent may remove (or dissolve) the node itself.
bool CollapseMultiMaterialNodes(NiNode *_pkNode, KeepSet &_rkKeep);
bool RemoveChildlessNodes(NiNode *_pkNode, KeepSet &_rkKeep);
bool RemoveSingleChildNodes(NiNode *_pkNode, KeepSet &_rkKeep);
void MergeSiblingNodes(NiNode *_pkNode, KeepSet &_rkKeep);
// (lowest, highest) texturing property of the subtree after its children are ordered.
std::pair<NiTexturingProperty *, NiTexturingProperty *> SortChildrenByTexture(NiNode *_pkNode);
} // namespace NiOptimize

// Town variants of the road bank's blocs: bank pieces ("berge") dressed with the town textures
// ("berge_ville") on one side, both sides or chosen quarters, and the town's road markings.
// Each variant is kept as a named child of its bloc, where the next request finds it. Also the
// quarter split of bank meshes, the transition filter and the copy of the plain bank pieces.
#pragma once
#include "engine/main/NiAVObject.h"
#include "platform/Types.h"
#include <string>
#include <vector>

class NiGeometry;
class NiNode;
class NiTriShape;

// The road-type prefix ("N_", "D_", "L_", "S1_", "S2_") a name begins with, or "".
std::string fn_oGetRoadPrefix(const char *_szName);
// The name of the geometry's material property, or null.
const char *fn_szGetMaterialName(NiAVObject *_pkObject);
bool fn_bIsBankGeometry(NiAVObject *_pkObject);
// By the material name's last three characters: "_ga" left, "_dr" right. A name of fewer than
// three characters, a missing material or an unnamed one lies on neither side.
bool fn_bIsLeftMaterial(NiAVObject *_pkObject);
bool fn_bIsRightMaterial(NiAVObject *_pkObject);

// Dresses the selected bank pieces below the object with the town textures and gives every
// asphalt of a dressed bloc the town markings.
void fn_vSetupRoadBlocTextures(NiAVObject *_pkObject, bool _bLeft, bool _bRight, bool _bXy, bool _bBigXy, bool _bXBigY,
                               bool _bBigXBigY);
// Detaches every geometry that is not a transition piece (flag set) or every one that is.
void fn_vFilterTransitionGeometry(NiNode *_pkNode, bool _bKeepTransitionsOnly);
// Copies the bank pieces the dressing would not select into the target node, each with its
// own geometry data and the reference node's local rotation and translation.
void fn_vCopyBankPieces(NiNode *_pkRoot, NiNode *_pkTarget, bool _bLeft, bool _bRight, bool _bXy, bool _bBigXy,
                        bool _bXBigY, bool _bBigXBigY, NiNode *_pkReference = nullptr);
// Splits every bank mesh below the bloc into the quarters "berge_xy", "berge_Xy", "berge_xY"
// and "berge_XY" (X: x > 0; Y: by the split mode 0, 1, 2, 4, 5 or 6).
void fn_vSplitBankQuadrants(NiNode *_pkBloc, i32x _iSplitMode);
// A clone of the shape holding only the listed triangles and the vertices they use,
// renumbered in the order of their old indices. Null when a triangle number is out of range.
NiTriShape *fn_MakeTriangleSubset(NiTriShape *_pkShape, const std::vector<ui16x> &_rvecTriangles);

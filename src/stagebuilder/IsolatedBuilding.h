// Isolated buildings: single models standing in the landscape away from the roads, read
// from and written to the stage file's "isolated" elements, and placed on the ground.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "stagebuilder/Identified.h"
#include "stagebuilder/NiStaticString.h"

namespace tinyxml2
{
class XMLElement;
}

class CIsolatedBuilding : public NiRefObject, public CIdentified
{
public:
    CIsolatedBuilding();
    ~CIsolatedBuilding() override;

    CIDManager &fnGetIDManager() override { return m_oIDManager; }

    // Reads "file", "x", "y", "z", "nx", "ny", "nz" and "angle" (a missing number reads as
    // 0) and registers the building under a free ID.
    void fnRead(const tinyxml2::XMLElement *_poElement);
    void fnWrite(tinyxml2::XMLElement *_poElement) const;

    // Stores the model file; the model stays upright unless its folder is listed as
    // following the ground.
    void fnSetFile(const char *_szFile);
    const char *fnGetFile() const { return m_oFile.c_str(); }
    void fnSetPosition(f32x _fX, f32x _fY, f32x _fZ) { m_kPosition = NiPoint3(_fX, _fY, _fZ); }
    const NiPoint3 &fnGetPosition() const { return m_kPosition; }
    void fnSetNormal(f32x _fX, f32x _fY, f32x _fZ) { m_kNormal = NiPoint3(_fX, _fY, _fZ); }
    const NiPoint3 &fnGetNormal() const { return m_kNormal; }
    void fnSetAngle(f32x _fAngle) { m_fAngle = _fAngle; }
    f32x fnGetAngle() const { return m_fAngle; }
    bool fnIsUpright() const { return m_bUpright; }

    // The placed model's node (counted); null until the stage gives the building its copy.
    void fnSetNode(NiAVObject *_pkNode) { m_spNode = _pkNode; }
    NiAVObject *fnGetNode() const { return m_spNode; }
    // Sets the node's local transform from the placement and updates it (time 0, with its
    // controllers); nothing without a node.
    void fnPlace();

    // The local rotation and translation that placing gives the model's node: the turn by
    // the angle about the vertical and, for a model that is not upright, the tilt onto the
    // ground normal.
    void fnGetPlacement(NiMatrix3 &_rkRotation, NiPoint3 &_rkTranslation) const;

    // pi at or below -1, 0 at or above 1, else the arc cosine.
    static f32x fnSafeAcos(f32x _fValue);

    static CIDManager &m_oIDManager;

private:
    NiStaticString m_oFile;
    NiPoint3 m_kPosition;
    bool m_bUpright;
    NiPoint3 m_kNormal;
    f32x m_fAngle;
    NiAVObjectPtr m_spNode;
};

typedef NiPointer<CIsolatedBuilding> CIsolatedBuildingPtr;

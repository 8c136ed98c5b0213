// Border object templates: one prop kind as a border blocks file describes it (its placement
// policy, constraints, rows, spacing and offsets), and the skins that bind a template to the
// bank nodes carrying its model. The template's fields sit in a plain base so that a skin or
// an inheriting object can copy them whole while the reference count stays its own.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"
#include <string>

class CRandomUnique;
class RoadBorderData;
namespace tinyxml2
{
class XMLElement;
}

enum
{
    RoadBorderObject_EPlacement_Undefined = 0,
    RoadBorderObject_EPlacement_Chaotic = 1,
    RoadBorderObject_EPlacement_Uniform = 2,
    RoadBorderObject_EPlacement_Continuous = 3,
    RoadBorderObject_EPlacement_SignHardTurnLeft = 4,
    RoadBorderObject_EPlacement_SignHardTurnRight = 5,
    RoadBorderObject_EPlacement_SignStop = 6,
    RoadBorderObject_EPlacement_SignPriority = 7,
    RoadBorderObject_EPlacement_SignPlot = 8,
    RoadBorderObject_EPlacement_TrafficLight = 9,
    RoadBorderObject_EPlacement_IntersectionBarrier = 10,
    RoadBorderObject_EPlacement_Audience = 11,
    RoadBorderObject_EPlacement_Count = 12
};

enum
{
    RoadBorderObject_EConstraint_HardTurn = 0x1,
    RoadBorderObject_EConstraint_StraightRoad = 0x2,
    RoadBorderObject_EConstraint_OneSide = 0x4,
    RoadBorderObject_EConstraint_ExternTurn = 0x8,
    RoadBorderObject_EConstraint_OutsideRoad = 0x10,
    RoadBorderObject_EConstraint_FieldOnly = 0x20,
    RoadBorderObject_EConstraint_MountainOnly = 0x40,
    RoadBorderObject_EConstraint_CliffEdge = 0x80,
    RoadBorderObject_EConstraint_OnWay = 0x100,
    RoadBorderObject_EConstraint_WeatherGood = 0x200,
    RoadBorderObject_EConstraint_WeatherBad = 0x400,
    RoadBorderObject_EConstraint_RealSectionLength = 0x800,
    RoadBorderObject_EConstraint_AllowOnIntersection = 0x1000,
    RoadBorderObject_EConstraint_NoInternTurn = 0x2000
};

enum
{
    RoadBorderObject_ESkin_Random = 1,
    RoadBorderObject_ESkin_Altern = 2
};

enum
{
    RoadBorderObject_EOffset_Numeric = 0,
    RoadBorderObject_EOffset_HalfDistance = 1,
    RoadBorderObject_EOffset_Random = 2,
    RoadBorderObject_EOffset_Center = 3,
    RoadBorderObject_EOffset_HalfSpace = 4
};

enum
{
    RoadBorderObject_EGap_DoNothing = 0,
    RoadBorderObject_EGap_Remove = 1,
    RoadBorderObject_EGap_Extend = 2
};

enum
{
    RoadBorderObject_ESpace_None = 0,
    RoadBorderObject_ESpace_Extend = 1
};

enum
{
    RoadBorderObject_EIntersection_None = 0,
    RoadBorderObject_EIntersection_Body = 1,
    RoadBorderObject_EIntersection_Pivot = 2
};

enum
{
    RoadBorderObject_EMethod_Deform = 0,
    RoadBorderObject_EMethod_Transform = 1
};

enum
{
    RoadBorderObject_EPivot_Center = 0,
    RoadBorderObject_EPivot_Extremity = 1
};

enum
{
    RoadBorderObject_C_iNumRang = 5
};

// The words of the file for each value, indexed by the value ("" where no word exists).
extern const char *const RoadBorderObject_g_a12_szPlacement[RoadBorderObject_EPlacement_Count];
extern const char *const RoadBorderObject_g_a14_szConstraint[14];

struct RoadBorderObjectFields
{
    std::string m_szName;
    std::string m_szModelName;
    f32x m_fSize = -1.0f;
    i32x m_iPriority = -1;
    i32x m_iSkinsPerCity = -1;
    i32x m_iSkinsPerStreet = -1;
    i32x m_iSkinAlternance = RoadBorderObject_ESkin_Altern;
    f32x m_fFrequencyCity = 1.0f;
    f32x m_fFrequencyStreet = -1.0f;
    f32x m_fDistance = 0.0f;
    f32x m_fDensity = 0.0f;
    f32x m_fLength = 0.0f;
    i32x m_iPlacement = RoadBorderObject_EPlacement_Undefined;
    f32x m_fSlopeMin = 0.0f;
    f32x m_fSlopeMax = 3.14159265f;
    // Row index 0 at the road edge ("affinity_rang_bord"), then "affinity_rang_0" to "_3".
    f32x m_a5_fAffinity[RoadBorderObject_C_iNumRang] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    ui32x m_uiConstraints = 0;
    bool m_bHasBeginPiece = false;
    std::string m_szBeginPiece;
    bool m_bHasEndPiece = false;
    std::string m_szEndPiece;
    std::string m_szGroup;
    f32x m_fOffset = 0.0f;
    i32x m_iOffsetMode = RoadBorderObject_EOffset_HalfDistance;
    f32x m_fIncrustation = 0.1f;
    i32x m_iSmallGapPolicy = RoadBorderObject_EGap_DoNothing;
    f32x m_fSmallGapThreshold = 0.0f;
    f32x m_fNoiseStrength = 1.0f;
    f32x m_fSpace = 0.0f;
    i32x m_iSpacePolicy = RoadBorderObject_ESpace_None;
    f32x m_fBorderOffset = 0.0f;
    i32x m_iIntersection = RoadBorderObject_EIntersection_Body;
    i32x m_iPlacementMethod = RoadBorderObject_EMethod_Deform;
    i32x m_iPivotPosition = RoadBorderObject_EPivot_Center;
    bool m_bIsBeginPiece = false;
    // 0 both sides; 1 or 2 once a street selection fixed a "one_side" template to a side.
    i32x m_iSide = 0;
};

class RoadBorderObject : public NiRefObject, public RoadBorderObjectFields
{
public:
    RoadBorderObject() = default;
    // A copy of the other template's fields, with a reference count of its own.
    explicit RoadBorderObject(const RoadBorderObject &_roOther);
    ~RoadBorderObject() override = default;
    RoadBorderObject &operator=(const RoadBorderObject &) = delete;

    // Fills the template from an object or generic-object element; false when rejected.
    bool fnRead(const tinyxml2::XMLElement *_poElement, const char *_szKit, bool _bGeneric);
    // True when name, model name, size, priority, frequency street and placement are set;
    // the first one missing is reported.
    bool fnValidate() const;
    bool fnMatchesModel(const char *_szNodeName) const;
    bool fnHasConstraint(ui32x _uiBit) const { return (m_uiConstraints & _uiBit) != 0; }

    f32x fnGetPivotHalfLength() const;
    f32x fnGetFirstOffset(f32x _fStretch) const;
    // The spacing that spreads the objects fitting in the stretch over all of it; the stretch
    // itself when none fits.
    f32x fnGetGap(f32x _fStretch) const;

    // The module's generator (random offsets), made with seed 1 for every stage build.
    static void s_fn_vCreateRandom();
    static void s_fn_vDestroyRandom();
    static CRandomUnique *m_poRandom;
};
typedef NiPointer<RoadBorderObject> RoadBorderObjectPtr;

class RoadBorderObjectSkin : public RoadBorderObject
{
public:
    explicit RoadBorderObjectSkin(const RoadBorderObject &_roTemplate) : RoadBorderObject(_roTemplate) {}
    ~RoadBorderObjectSkin() override = default;

    // Keeps a named scene node, its name and the suffix after the model name; an audience
    // template also takes the audience id of the suffix. False for anything else.
    bool fnBindNode(NiAVObject *_pkNode, RoadBorderData *_poBorderData);
    // Takes the node as begin or end piece when its name is the piece name plus this suffix.
    void fnFindEndPieces(NiAVObject *_pkNode);

    NiAVObjectPtr m_spNode;
    NiAVObjectPtr m_spBeginPiece;
    NiAVObjectPtr m_spEndPiece;
    std::string m_szNodeName;
    std::string m_szSuffix;
    i32x m_iAudienceID = 0;
};
typedef NiPointer<RoadBorderObjectSkin> RoadBorderObjectSkinPtr;

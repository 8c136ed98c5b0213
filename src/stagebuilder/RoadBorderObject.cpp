// A border object template read from its element of a border blocks file, its validation, its
// offset arithmetic, and the skins that bind it to bank nodes.
#include "stagebuilder/RoadBorderObject.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageNumber.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <tinyxml2.h>

using tinyxml2::XMLElement;

// Fills the fields of a roadside prop from one XML element, checks that the required ones were
// set, and computes spacing along a stretch of road from them. fnRead overlays only the tags that
// carry text, so defaults, or fields copied from another template, survive where the element is
// silent. A skin starts as a copy of a filled template; fnBindNode must run on it before
// fnFindEndPieces, which compares names against the suffix stored by the first. Random offsets
// come from one static generator, which has to be created before fnGetFirstOffset is used in
// random mode.
const char *const RoadBorderObject_g_a12_szPlacement[RoadBorderObject_EPlacement_Count] = {
    "",
    "chaotic",
    "uniform",
    "continuous",
    "sign_hard_turn_left",
    "sign_hard_turn_right",
    "sign_stop",
    "sign_priority",
    "sign_plot",
    "traffic_light",
    "intersection_barrier",
    "audience"};

// The position of a word is its bit number in m_uiConstraints: "one_side" at index 2 gives 1 << 2
// = 0x4, which is RoadBorderObject_EConstraint_OneSide. Reordering the words without the enum
// would change what existing files mean.
const char *const RoadBorderObject_g_a14_szConstraint[14] = {
    "hard_turn",  "straight_road", "one_side",     "extern_turn",         "outside_road",          "field_only",
    "mountain_only", "cliff_edge", "on_way",       "weather_good",        "weather_bad",           "real_section_length",
    "allow_on_intersection", "no_intern_turn"};

CRandomUnique *RoadBorderObject::m_poRandom = nullptr;

namespace
{
struct SWord
{
    const char *m_szWord;
    i32x m_iValue;
};

// The text of a tag: its first element of that name, when that element starts with text.
const char *fn_szTag(const XMLElement *_poElement, const char *_szTag)
{
    // An element that is empty, or that opens with a comment or a child element, also yields null.
    // Readers then treat it like an absent tag and the earlier value stays.
    const XMLElement *poTag = _poElement->FirstChildElement(_szTag);
    if (!poTag || !poTag->FirstChild() || !poTag->FirstChild()->ToText())
        return nullptr;
    return poTag->FirstChild()->Value();
}

// Compares whole words, case included, and writes _riValue only on a match, so the caller's value
// survives an unknown word.
bool fn_bWord(const char *_szText, const SWord *_poWords, size_t _uiCount, i32x &_riValue)
{
    for (size_t i = 0; i < _uiCount; i++)
        if (std::strcmp(_szText, _poWords[i].m_szWord) == 0)
        {
            _riValue = _poWords[i].m_iValue;
            return true;
        }
    return false;
}

// The C run-time's atof in the C locale; "nan" and "inf" parse but are no usable size.
bool fn_bFloat(const char *_szText, f32x &_rfValue)
{
    const f64x dValue = fn_dStageAtof(_szText);
    if (!std::isfinite(dValue))
        return false;
    _rfValue = fn_fStageToFloat(dValue);
    return true;
}

// Ties one object to one element so that fnRead can chain the tags with &&: a reader returns true
// to go on and false to stop. The object serves only to name itself in reports; the members to
// fill come in by reference.
class CReader
{
public:
    CReader(RoadBorderObject &_roObject, const XMLElement *_poElement) : m_roObject(_roObject), m_poElement(_poElement) {}

    // Each reader leaves the member alone when the tag is absent, and gives false (after the
    // report) for a value it cannot take.
    bool Float(const char *_szTag, f32x &_rfMember)
    {
        const char *szText = fn_szTag(m_poElement, _szTag);
        if (!szText)
            return true;
        return fn_bFloat(szText, _rfMember) || Unknown(szText, _szTag);
    }
    bool Degrees(const char *_szTag, f32x &_rfMember)
    {
        f32x fDegrees = 0.0f;
        const char *szText = fn_szTag(m_poElement, _szTag);
        if (!szText)
            return true;
        if (!fn_bFloat(szText, fDegrees))
            return Unknown(szText, _szTag);
        // Files hold degrees and the member holds radians: 90 becomes about 1.5708. The default
        // slope limits are radians already and do not pass through here.
        _rfMember = f32x(f64x(fDegrees) * 3.14159265358979323846 / 180.0);
        return true;
    }
    bool Int(const char *_szTag, i32x &_riMember)
    {
        if (const char *szText = fn_szTag(m_poElement, _szTag))
            _riMember = fn_iStageAtoi(szText);
        return true;
    }
    bool MaxOrInt(const char *_szTag, i32x &_riMember)
    {
        // "max" is stored as -1, also the default of both skin counts, so on a fresh object "max"
        // means the same as leaving the tag out.
        if (const char *szText = fn_szTag(m_poElement, _szTag))
            _riMember = std::strcmp(szText, "max") == 0 ? -1 : fn_iStageAtoi(szText);
        return true;
    }
    template <size_t N>
    bool Word(const char *_szTag, const SWord (&_a_oWords)[N], i32x &_riMember)
    {
        const char *szText = fn_szTag(m_poElement, _szTag);
        if (!szText)
            return true;
        return fn_bWord(szText, _a_oWords, N, _riMember) || Unknown(szText, _szTag);
    }
    // _pbFlag is raised when the tag has text and is otherwise left as it was, so a begin or end
    // piece copied from another template stays active.
    bool Text(const char *_szTag, std::string &_roMember, bool *_pbFlag = nullptr)
    {
        if (const char *szText = fn_szTag(m_poElement, _szTag))
        {
            _roMember = szText;
            if (_pbFlag)
                *_pbFlag = true;
        }
        return true;
    }
    bool Unknown(const char *_szValue, const char *_szTag)
    {
        ZV_ASSERT(false, fn_szFormat("Border blocks Xml error : Unknown value \"%s\" for tag \"%s\" in object %s", _szValue,
                                     _szTag, m_roObject.m_szName.c_str()));
        return false;
    }

private:
    RoadBorderObject &m_roObject;
    const XMLElement *m_poElement;
};

const SWord s_a2_oAlternance[] = {{"random", RoadBorderObject_ESkin_Random}, {"altern", RoadBorderObject_ESkin_Altern}};
const SWord s_a4_oOffset[] = {{"random", RoadBorderObject_EOffset_Random},
                              {"half_distance", RoadBorderObject_EOffset_HalfDistance},
                              {"center", RoadBorderObject_EOffset_Center},
                              {"half_space", RoadBorderObject_EOffset_HalfSpace}};
const SWord s_a3_oGap[] = {{"do_nothing", RoadBorderObject_EGap_DoNothing},
                           {"remove", RoadBorderObject_EGap_Remove},
                           {"extend", RoadBorderObject_EGap_Extend}};
const SWord s_a2_oMethod[] = {{"deform", RoadBorderObject_EMethod_Deform}, {"transform", RoadBorderObject_EMethod_Transform}};
const SWord s_a2_oSpace[] = {{"none", RoadBorderObject_ESpace_None}, {"extend", RoadBorderObject_ESpace_Extend}};
const SWord s_a3_oIntersection[] = {{"none", RoadBorderObject_EIntersection_None},
                                    {"body", RoadBorderObject_EIntersection_Body},
                                    {"pivot", RoadBorderObject_EIntersection_Pivot}};
const SWord s_a2_oPivot[] = {{"center", RoadBorderObject_EPivot_Center}, {"extremity", RoadBorderObject_EPivot_Extremity}};
// Undefined has no word here, so a placement stays undefined only while no tag has set it, and
// fnValidate catches that. The same words stand in RoadBorderObject_g_a12_szPlacement; a new
// placement has to be added to both.
const SWord s_a11_oPlacement[] = {
    {"chaotic", RoadBorderObject_EPlacement_Chaotic},
    {"uniform", RoadBorderObject_EPlacement_Uniform},
    {"continuous", RoadBorderObject_EPlacement_Continuous},
    {"sign_hard_turn_left", RoadBorderObject_EPlacement_SignHardTurnLeft},
    {"sign_hard_turn_right", RoadBorderObject_EPlacement_SignHardTurnRight},
    {"sign_stop", RoadBorderObject_EPlacement_SignStop},
    {"sign_priority", RoadBorderObject_EPlacement_SignPriority},
    {"sign_plot", RoadBorderObject_EPlacement_SignPlot},
    {"traffic_light", RoadBorderObject_EPlacement_TrafficLight},
    {"intersection_barrier", RoadBorderObject_EPlacement_IntersectionBarrier},
    {"audience", RoadBorderObject_EPlacement_Audience}};

f32x fn_fDraw01(CRandomUnique *_poRandom)
{
    ZV_ASSERT(_poRandom != nullptr, "Border object error: random generator not created");
    return _poRandom ? _poRandom->m_fn_fRand01() : 0.0f;
}

// The whole part of a quotient as an unsigned count: 0 for a negative, empty or undefined one.
ui32x fn_uiWholeCount(f32x _fNumerator, f32x _fDenominator)
{
    if (!(_fDenominator > 0.0f))
        return 0;
    const f64x dQuotient = f64x(_fNumerator) / f64x(_fDenominator);
    if (!(dQuotient >= 1.0))
        return 0;
    // Converting a double beyond the range of ui32x is undefined behaviour, so huge quotients
    // saturate. The cast below then only drops the fraction: 3.2 becomes 3.
    if (dQuotient >= 4294967295.0)
        return 0xFFFFFFFFu;
    return ui32x(dQuotient);
}
} // namespace

RoadBorderObject::RoadBorderObject(const RoadBorderObject &_roOther) : NiRefObject(), RoadBorderObjectFields(_roOther) {}

// Writes straight into the members as it goes, so after a false result the object may be partly
// filled and should be dropped. Generic elements skip the final validation because it demands a
// name, which they are refused. An object that inherits from a generic one can be copied from it
// first and then read, since absent tags change nothing.
bool RoadBorderObject::fnRead(const XMLElement *_poElement, const char *_szKit, bool _bGeneric)
{
    if (!_poElement)
        return false;
    // Read ahead of the other tags because the reports made through CReader quote m_szName.
    if (const char *szName = fn_szTag(_poElement, "name"))
    {
        if (_bGeneric)
        {
            ZV_ASSERT(false, fn_szFormat("Border blocks Xml error : Generic objects can not have a \"%s\" tag", "name"));
            return false;
        }
        m_szName = szName;
    }

    CReader o(*this, _poElement);
    i32x iSpace = m_iSpacePolicy;
    const bool bRead =
        o.Text("model_name", m_szModelName) && o.Float("size", m_fSize) && o.Int("priority", m_iPriority) &&
        o.MaxOrInt("skins_per_city", m_iSkinsPerCity) && o.MaxOrInt("skins_per_street", m_iSkinsPerStreet) &&
        o.Word("skin_alternance", s_a2_oAlternance, m_iSkinAlternance) && o.Float("frequency_city", m_fFrequencyCity) &&
        o.Float("frequency_street", m_fFrequencyStreet) && o.Word("placement", s_a11_oPlacement, m_iPlacement) &&
        o.Float("distance", m_fDistance) && o.Float("density", m_fDensity) && o.Float("length", m_fLength) &&
        o.Float("affinity_rang_bord", m_a5_fAffinity[0]) && o.Float("affinity_rang_0", m_a5_fAffinity[1]) &&
        o.Float("affinity_rang_1", m_a5_fAffinity[2]) && o.Float("affinity_rang_2", m_a5_fAffinity[3]) &&
        o.Float("affinity_rang_3", m_a5_fAffinity[4]) && o.Degrees("slope_min", m_fSlopeMin) &&
        o.Degrees("slope_max", m_fSlopeMax) && o.Text("begin_object", m_szBeginPiece, &m_bHasBeginPiece) &&
        o.Text("end_object", m_szEndPiece, &m_bHasEndPiece) && o.Text("group", m_szGroup);
    if (!bRead)
        return false;

    // The tag takes a word or a number: "center" only switches the mode, while "2.5" stores 2.5 in
    // m_fOffset and selects the numeric mode. Without the tag, both mode and offset stay as they
    // were.
    if (const char *szOffset = fn_szTag(_poElement, "offset"))
    {
        i32x iMode = 0;
        if (fn_bWord(szOffset, s_a4_oOffset, 4, iMode))
            m_iOffsetMode = iMode;
        else if (fn_bFloat(szOffset, m_fOffset))
            m_iOffsetMode = RoadBorderObject_EOffset_Numeric;
        else
            return o.Unknown(szOffset, "offset");
    }

    if (!o.Float("incrustation", m_fIncrustation) || !o.Word("small_gap_policy", s_a3_oGap, m_iSmallGapPolicy) ||
        !o.Float("small_gap_threshold", m_fSmallGapThreshold) ||
        !o.Word("placement_method", s_a2_oMethod, m_iPlacementMethod) || !o.Float("noise_strength", m_fNoiseStrength) ||
        !o.Float("space", m_fSpace))
        return false;
    // The policy attribute is looked at only when the tag also has text, which guarantees that
    // FirstChildElement below finds the element.
    if (fn_szTag(_poElement, "space"))
    {
        if (const char *szPolicy = _poElement->FirstChildElement("space")->Attribute("policy"))
        {
            if (!fn_bWord(szPolicy, s_a2_oSpace, 2, iSpace))
            {
                ZV_ASSERT(false, fn_szFormat("Border blocks Xml error : Unknown value \"%s\" for attribute \"%s\" of tag \"%s\" in object %s",
                                             szPolicy, "policy", "space", m_szName.c_str()));
                return false;
            }
            m_iSpacePolicy = iSpace;
        }
    }
    if (!o.Float("border_offset", m_fBorderOffset) || !o.Word("intersection", s_a3_oIntersection, m_iIntersection) ||
        !o.Word("pivot_position", s_a2_oPivot, m_iPivotPosition))
        return false;

    // Each constraint element with text adds one bit to those already set: "hard_turn" and
    // "one_side" give 0x1 | 0x4 = 0x5. Bits copied from another template can thus be added to but
    // not cleared here.
    for (const XMLElement *poConstraint = _poElement->FirstChildElement("constraint"); poConstraint;
         poConstraint = poConstraint->NextSiblingElement("constraint"))
    {
        if (!poConstraint->FirstChild() || !poConstraint->FirstChild()->ToText())
            continue;
        const char *szWord = poConstraint->FirstChild()->Value();
        bool bKnown = false;
        for (i32x i = 0; i < 14 && !bKnown; i++)
            if (std::strcmp(szWord, RoadBorderObject_g_a14_szConstraint[i]) == 0)
            {
                m_uiConstraints |= 1u << i;
                bKnown = true;
            }
        if (!bKnown)
            return o.Unknown(szWord, "constraint");
    }

    // With a kit name given, an object without exclusive_kit tags suits every kit, and one with
    // such tags needs at least one equal to _szKit. A null or empty name turns the filter off. A
    // mismatch returns false without a report, but bad values in the tags above have been reported
    // by then.
    if (_szKit && _szKit[0])
    {
        const XMLElement *poKit = _poElement->FirstChildElement("exclusive_kit");
        bool bMatch = poKit == nullptr;
        for (; poKit && !bMatch; poKit = poKit->NextSiblingElement("exclusive_kit"))
            bMatch = poKit->FirstChild() && poKit->FirstChild()->ToText() && std::strcmp(poKit->FirstChild()->Value(), _szKit) == 0;
        if (!bMatch)
            return false;
    }
    return _bGeneric || fnValidate();
}

// Compares with the defaults of RoadBorderObjectFields, which act as "not set" marks: a negative
// size or frequency_street, or a priority of exactly -1. A size or frequency of 0 passes.
bool RoadBorderObject::fnValidate() const
{
    const char *szName = m_szName.c_str();
    const char *szError = nullptr;
    if (m_szName.empty())
        szError = "Border blocks Xml error : name undefined.";
    else if (m_szModelName.empty())
        szError = fn_szFormat("Border blocks Xml error : model undefined for object %s.", szName);
    else if (m_fSize < 0.0f)
        szError = fn_szFormat("Border blocks Xml error : size undefined for object %s.", szName);
    else if (m_iPriority == -1)
        szError = fn_szFormat("Border blocks Xml error : priority undefined for object %s.", szName);
    else if (m_fFrequencyStreet < 0.0f)
        szError = fn_szFormat("Border blocks Xml error : frequency_street undefined for object %s.", szName);
    else if (m_iPlacement == RoadBorderObject_EPlacement_Undefined)
        szError = fn_szFormat("Border blocks Xml error : placement undefined for object %s.", szName);
    if (!szError)
        return true;
    ZV_ASSERT(false, szError);
    return false;
}

// This is a prefix test: model "lamp" accepts "lamp_02" but also "lamppost". An empty model name
// would match any node name; fnValidate rejects such an object.
bool RoadBorderObject::fnMatchesModel(const char *_szNodeName) const
{
    return _szNodeName && std::strncmp(_szNodeName, m_szModelName.c_str(), m_szModelName.size()) == 0;
}

f32x RoadBorderObject::fnGetPivotHalfLength() const
{
    return m_iPivotPosition == RoadBorderObject_EPivot_Extremity ? 0.0f : m_fLength / 2.0f;
}

// Measures from the start of the stretch to the pivot of the first object, which is why every mode
// adds the pivot half length h. In random mode the shared generator is drawn from, so asking twice
// can give two answers.
f32x RoadBorderObject::fnGetFirstOffset(f32x _fStretch) const
{
    const f32x h = fnGetPivotHalfLength();
    switch (m_iOffsetMode)
    {
    case RoadBorderObject_EOffset_HalfDistance:
        return m_fDistance / 2.0f + h;
    case RoadBorderObject_EOffset_Random:
        return fn_fDraw01(m_poRandom) * m_fDistance + h;
    case RoadBorderObject_EOffset_Center:
    {
        // A stretch shorter than one object holds none: n is 0, not a wrapped negative.
        const f32x fFree = _fStretch - m_fLength;
        // n counts the steps that fit after the first object. Stretch 20, length 4, space 1 and a
        // centred pivot give fFree 16, n = 16 / 5 cut to 3, and a result of (16 - 15) / 2 + 2 +
        // 0.5 = 3. Stretch 2 without space gives -1 + 2 = 1, the middle of the stretch.
        const ui32x n = fn_uiWholeCount(fFree, m_fLength + m_fSpace);
        return (fFree - f32x(n) * (m_fLength + m_fSpace)) / 2.0f + h + m_fSpace / 2.0f;
    }
    case RoadBorderObject_EOffset_HalfSpace:
        return h + m_fSpace / 2.0f;
    default:
        return h + m_fOffset;
    }
}

f32x RoadBorderObject::fnGetGap(f32x _fStretch) const
{
    // Stretch 23, space 1 and length 4 give n = 23 / 5 cut to 4 and a gap of (23 - 16) / 4 = 1.75.
    // As n is rounded down, the gap is normally no smaller than m_fSpace. The test for 0 also
    // keeps the division below valid.
    const ui32x n = fn_uiWholeCount(_fStretch, m_fSpace + m_fLength);
    if (n == 0)
        return _fStretch;
    return (_fStretch - f32x(n) * m_fLength) / f32x(n);
}

void RoadBorderObject::s_fn_vCreateRandom()
{
    ZV_ASSERT(m_poRandom==NULL, "unique random error");
    delete m_poRandom;
    // The fixed seed makes random offsets repeat from build to build, as long as the draws are
    // made in the same order.
    m_poRandom = new CRandomUnique(1);
}

void RoadBorderObject::s_fn_vDestroyRandom()
{
    delete m_poRandom;
    m_poRandom = nullptr;
}

// ---- skins ----

bool RoadBorderObjectSkin::fnBindNode(NiAVObject *_pkNode, RoadBorderData *_poBorderData)
{
    if (!_pkNode || !_pkNode->GetName() || !NiIsKindOf<NiNode>(_pkNode))
        return false;
    m_spNode = _pkNode;
    m_szNodeName = _pkNode->GetName();
    // The cut goes by length alone, so the name should already have passed fnMatchesModel: model
    // "lamp" and node "lamp_02" give "_02", and equal names give an empty suffix.
    m_szSuffix = m_szNodeName.size() > m_szModelName.size() ? m_szNodeName.substr(m_szModelName.size()) : std::string();
    // Done last because the call receives this skin, whose node name and suffix must be in place
    // by then.
    if (m_iPlacement == RoadBorderObject_EPlacement_Audience && _poBorderData)
        m_iAudienceID = _poBorderData->fnGetAudienceID(this);
    return true;
}

// Needs the suffix from fnBindNode. When several nodes match, the last one offered replaces the
// earlier ones.
void RoadBorderObjectSkin::fnFindEndPieces(NiAVObject *_pkNode)
{
    if ((!m_bHasBeginPiece && !m_bHasEndPiece) || !_pkNode || !_pkNode->GetName() || !NiIsKindOf<NiNode>(_pkNode))
        return;
    const std::string oName = _pkNode->GetName();
    // The name must be the piece name followed by exactly the suffix: "rail_begin" with "_02"
    // takes "rail_begin_02" but not "rail_begin_021". The length test comes first because
    // std::string::compare throws when its start lies past the end.
    auto fn_bIsPiece = [&](const std::string &_roPiece) {
        return oName.size() >= _roPiece.size() && oName.compare(0, _roPiece.size(), _roPiece) == 0 &&
               oName.compare(_roPiece.size(), std::string::npos, m_szSuffix) == 0;
    };
    if (m_bHasBeginPiece && fn_bIsPiece(m_szBeginPiece))
        m_spBeginPiece = _pkNode;
    if (m_bHasEndPiece && fn_bIsPiece(m_szEndPiece))
        m_spEndPiece = _pkNode;
}

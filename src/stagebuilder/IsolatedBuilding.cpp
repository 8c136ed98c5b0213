// Isolated buildings: their element in the stage file, their ID map and their placement.
#include "stagebuilder/IsolatedBuilding.h"
#include "engine/main/NiMath.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageNumber.h"
#include <cmath>
#include <cstring>
#include <tinyxml2.h>

// Reads a building from its stage element, writes it back, and turns its position, normal and
// angle into a node transform. Reading registers the building under a new ID and sets its file,
// whose folder decides whether it stays upright; fnPlace then applies the result of fnGetPlacement
// to the node. The ID map is created on the heap and never deleted, so buildings destroyed while
// the program exits can still unregister.
CIDManager &CIsolatedBuilding::m_oIDManager = *new CIDManager();

CIsolatedBuilding::CIsolatedBuilding() : m_bUpright(true), m_fAngle(0.0f)
{
}

CIsolatedBuilding::~CIsolatedBuilding()
{
    fnUnregister();
    m_spNode = nullptr;
}

namespace
{
f32x fn_fReadNumber(const tinyxml2::XMLElement *_poElement, const char *_szName)
{
    return fn_fStageToFloat(fn_dStageAtof(_poElement->Attribute(_szName)));
}

// The folder part of a path as the Windows splitter gives it: after an "X:" drive, up to
// and including the last separator.
std::string fn_oDirectoryPart(const char *_szPath)
{
    const char *szStart = _szPath;
    if (szStart[0] && szStart[1] == ':')
        szStart += 2;
    // Stays at the start when there is no separator, which gives an empty folder. "C:\a\b.nif"
    // gives "\a\".
    const char *szEnd = szStart;
    for (const char *pc = szStart; *pc; ++pc)
        if (*pc == '\\' || *pc == '/')
            szEnd = pc + 1;
    return std::string(szStart, szEnd);
}
} // namespace

void CIsolatedBuilding::fnRead(const tinyxml2::XMLElement *_poElement)
{
    const char *szFile = _poElement->Attribute("file");
    m_kPosition = NiPoint3(fn_fReadNumber(_poElement, "x"), fn_fReadNumber(_poElement, "y"),
                           fn_fReadNumber(_poElement, "z"));
    m_kNormal = NiPoint3(fn_fReadNumber(_poElement, "nx"), fn_fReadNumber(_poElement, "ny"),
                         fn_fReadNumber(_poElement, "nz"));
    m_fAngle = fn_fReadNumber(_poElement, "angle");
    // The element carries no ID, so one is assigned: 1 for an empty map, otherwise one above the
    // highest known. Reading into the same object again moves it to a new ID.
    fnRegister(s_fn_iGetFreeID());
    fnSetFile(szFile);
}

void CIsolatedBuilding::fnWrite(tinyxml2::XMLElement *_poElement) const
{
    _poElement->SetAttribute("file", m_oFile.c_str());
    // These names must match the ones fnRead looks up.
    const struct
    {
        const char *m_szName;
        f32x m_fValue;
    } a_oNumbers[] = {{"x", m_kPosition.x}, {"y", m_kPosition.y}, {"z", m_kPosition.z}, {"nx", m_kNormal.x},
                      {"ny", m_kNormal.y},  {"nz", m_kNormal.z},  {"angle", m_fAngle}};
    for (const auto &roNumber : a_oNumbers)
        _poElement->SetAttribute(roNumber.m_szName, NiStaticString::FromFloat(roNumber.m_fValue).c_str());
}

// The folder is lower-cased before the lookup, so "Iso\Barn\Barn.nif" asks about "iso\barn".
void CIsolatedBuilding::fnSetFile(const char *_szFile)
{
    m_oFile = _szFile;
    NiStaticString oFolder(fn_oDirectoryPart(m_oFile.c_str()).c_str());
    oFolder.ToLower();
    // The folder without its final separator names the model.
    oFolder = oFolder.Left((i32x)oFolder.Length() - 1);
    m_bUpright = BlocManager::s_fn_bIsVertical(oFolder.c_str());
}

// Rounding can push a unit normal's component slightly past 1, where acosf would return NaN.
f32x CIsolatedBuilding::fnSafeAcos(f32x _fValue)
{
    if (_fValue <= -1.0f)
        return NI_PI;
    if (_fValue >= 1.0f)
        return 0.0f;
    return acosf(_fValue);
}

void CIsolatedBuilding::fnGetPlacement(NiMatrix3 &_rkRotation, NiPoint3 &_rkTranslation) const
{
    _rkTranslation = m_kPosition;
    _rkRotation.MakeRotation(m_fAngle, NiPoint3::UNIT_Z);
    if (m_bUpright)
        return;
    NiPoint3 kAxis = m_kNormal.Cross(NiPoint3::UNIT_Z);
    // A nearly vertical normal gives an axis too short to normalise reliably, so the tilt is left
    // out. For a unit normal that means within about 0.6 degrees.
    if (kAxis.Length() > 0.01f)
    {
        kAxis.Unitize();
        NiMatrix3 kTilt;
        // Expects a normal of unit length, since z is used directly as the cosine. A normal of
        // (0.6, 0, 0.8) gives the axis (0, -1, 0) and about 36.9 degrees.
        kTilt.MakeRotation(fnSafeAcos(m_kNormal.z), kAxis);
        // The turn is applied first and the tilt second; swapping the factors would turn the model
        // about the vertical after tilting it.
        _rkRotation = kTilt * _rkRotation;
    }
}

// The setters and fnRead only store values, so this has to be called after them for the node to
// move.
void CIsolatedBuilding::fnPlace()
{
    if (!m_spNode)
        return;
    NiMatrix3 kRotation;
    NiPoint3 kTranslation;
    fnGetPlacement(kRotation, kTranslation);
    m_spNode->SetTranslate(kTranslation);
    m_spNode->SetRotate(kRotation);
    m_spNode->Update(0.0f, true);
}

// Typed arguments: setters, getters with their type fallbacks, and the shared string pool.
#include "net/Net_Argument.h"
#include "basic2/StringTools.h"
#include "basic/Assert.h"
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace
{
// Created on first use and never destroyed, so arguments that outlive static destruction
// (globals of other files) can still release their strings.
std::deque<std::string> &fn_roPool()
{
    static std::deque<std::string> *s_poPool = new std::deque<std::string>();
    return *s_poPool;
}
// Indices of pool entries whose owner let them go. Set_szValue takes from here before it lets the
// pool grow.
std::vector<i32x> &fn_roFree()
{
    static std::vector<i32x> *s_poFree = new std::vector<i32x>();
    return *s_poFree;
}

// atoi and atof in the C locale whatever the environment. Numbers beyond the 32-bit range
// saturate, as the C run-time's atoi does, instead of wrapping to an unrelated value.
i32x fn_iParseInt(const char *_szText)
{
    return fn_iAtoiSaturated(_szText);
}
// std::from_chars ignores the locale but accepts neither leading spaces nor a plus sign, so both
// are skipped by hand. "  +2.5x" gives 2.5, and text that is no number leaves the 0.
f32x fn_fParseFloat(const char *_szText)
{
    while (*_szText && isspace((unsigned char)*_szText))
        ++_szText;
    if (*_szText == '+')
        ++_szText;
    double dValue = 0.0;
    const char *szEnd = _szText + strlen(_szText);
    std::from_chars(_szText, szEnd, dValue);
    return f32x(dValue);
}
// Truncation toward zero, kept inside the integer range (NaN gives 0) instead of undefined.
i32x fn_iTruncate(f32x _fValue)
{
    // Only NaN differs from itself. It has to be caught first, because both range tests below are
    // false for it.
    if (_fValue != _fValue)
        return 0;
    if (_fValue <= -2147483648.0f)
        return INT32_MIN;
    // INT32_MAX has no exact float; 2147483648 is the first float above the range, hence the test
    // with "or equal". Inside the range the fraction is dropped: -3.7 gives -3.
    if (_fValue >= 2147483648.0f)
        return INT32_MAX;
    return i32x(_fValue);
}
} // namespace

// The code below calls fn_roPool and fn_roFree directly instead of using these references, which
// may not be bound yet when a global of another file builds an argument.
std::deque<std::string> &Net_CArgument::s_dszStringPool = fn_roPool();
std::vector<i32x> &Net_CArgument::s_diFreeStrings = fn_roFree();

Net_CArgument::Net_CArgument() : m_i32Value(0), m_eType(eNoType), m_ui8Segment(0xFF), m_ui16Extra(0)
{
}

// Starts as an empty argument because the assignment calls Reset, which reads m_eType to decide
// whether a string has to be released.
Net_CArgument::Net_CArgument(const Net_CArgument &_roOther) : Net_CArgument()
{
    *this = _roOther;
}

Net_CArgument::~Net_CArgument()
{
    m_fn_vReleaseString();
}

// Puts the index on the free list but leaves m_eType as it is. Each caller must change the type
// afterwards, or the same entry would be released twice and later given to two arguments.
void Net_CArgument::m_fn_vReleaseString()
{
    if (m_eType == szt)
        fn_roFree().push_back(m_i32Value);
}

void Net_CArgument::Reset()
{
    m_fn_vReleaseString();
    m_i32Value = 0;
    m_eType = eNoType;
    m_ui8Segment = 0xFF;
    m_ui16Extra = 0;
}

Net_CArgument &Net_CArgument::operator=(const Net_CArgument &_roOther)
{
    // Without this test, Reset would wipe the value before it could be copied.
    if (this == &_roOther)
        return *this;
    Reset();
    switch (_roOther.m_eType)
    {
    case szt:
        // The text is copied into an entry of its own. Copying the index would make two arguments
        // share, and later release, the same entry.
        Set_szValue(_roOther.m_fn_szPeekText());
        break;
    case eNoType:
    case i32t:
    case f32t:
    case pointert:
    case dynamict:
    case 8:
        m_i32Value = _roOther.m_i32Value;
        m_eType = _roOther.m_eType;
        m_ui8Segment = _roOther.m_ui8Segment;
        m_ui16Extra = _roOther.m_ui16Extra;
        break;
    // Any other type leaves the argument empty, as Reset made it.
    default:
        break;
    }
    return *this;
}

void Net_CArgument::Set_i32Value(i32x _iValue)
{
    ZV_ASSERT(m_eType == eNoType || m_eType == i32t, "type change ?");
    // A string changing type gives its pool entry back rather than keeping it taken.
    m_fn_vReleaseString();
    m_i32Value = _iValue;
    m_eType = i32t;
}

void Net_CArgument::Set_f32Value(f32x _fValue)
{
    ZV_ASSERT(m_eType == eNoType || m_eType == f32t, "type change ?");
    m_fn_vReleaseString();
    // The float's bits are kept in the integer field: 1.0f is stored as 1065353216. Get_f32Value
    // copies them back the same way.
    memcpy(&m_i32Value, &_fValue, 4);
    m_eType = f32t;
}

void Net_CArgument::Set_dynamicValue(ui32x _uiHandle)
{
    ZV_ASSERT(m_eType == eNoType || m_eType == dynamict, "type change ?");
    m_fn_vReleaseString();
    m_i32Value = i32x(_uiHandle);
    m_eType = dynamict;
}

void Net_CArgument::Set_i32FromFloat(f32x _fValue)
{
    Set_i32Value(fn_iTruncate(_fValue));
}

// Any type other than these two leaves the argument unchanged.
void Net_CArgument::Set_ValueFromFloat(Net_eArgType _eType, f32x _fValue)
{
    if (_eType == i32t)
        Set_i32FromFloat(_fValue);
    else if (_eType == f32t)
        Set_f32Value(_fValue);
}

void Net_CArgument::Set_pointerValue(i32x _iOffset, ui8x _uiSegment, ui16x _uiExtra)
{
    ZV_ASSERT(m_eType == eNoType || m_eType == pointert, "type change ?");
    m_fn_vReleaseString();
    m_i32Value = _iOffset;
    m_ui8Segment = _uiSegment;
    m_ui16Extra = _uiExtra;
    m_eType = pointert;
}

// Corrects a bad index and stores the correction, so the next access finds it valid. In a pool of
// 5 entries, index 7 becomes 4 and index -2 becomes 0.
i32x Net_CArgument::m_fn_iCheckedIndex()
{
    std::deque<std::string> &roPool = fn_roPool();
    if (m_i32Value < 0)
    {
        ZV_ASSERT(false, "ERROR: OUT OF ARRAY BOUND (i < 0) !");
        m_i32Value = 0;
    }
    if (m_i32Value >= i32x(roPool.size()))
    {
        ZV_ASSERT(false, "ERROR: OUT OF ARRAY BOUND (i >= SIZE) !");
        m_i32Value = i32x(roPool.size()) - 1;
    }
    // Must come after the upper bound test, which turns the index into -1 when the pool is empty.
    if (roPool.empty())
    {
        // No entry to correct to: take a fresh one.
        roPool.emplace_back();
        m_i32Value = 0;
    }
    return m_i32Value;
}

void Net_CArgument::Set_szValue(const char *_szText)
{
    ZV_ASSERT(m_eType == eNoType || m_eType == szt, "wrong type ?");
    if (!_szText)
        _szText = "";
    std::deque<std::string> &roPool = fn_roPool();
    std::vector<i32x> &roFree = fn_roFree();
    // An argument that already holds a string keeps its entry and only its text is replaced.
    // Otherwise the most recently freed entry is reused, and the pool grows only when none is
    // free.
    if (m_eType != szt)
    {
        if (!roFree.empty())
        {
            m_i32Value = roFree.back();
            roFree.pop_back();
        }
        else
        {
            m_i32Value = i32x(roPool.size());
            roPool.emplace_back();
        }
        m_eType = szt;
        m_ui8Segment = 0xFF;
        m_ui16Extra = 0;
    }
    // A deque that grows at its end does not move its elements, so this reference and the text
    // pointers handed out for other entries stay valid.
    std::string &roEntry = roPool[size_t(m_fn_iCheckedIndex())];
    // The source may be this very entry (or part of it): copy before overwriting.
    std::string oText(_szText);
    roEntry.swap(oText);
}

// Matching types return the stored bits, and an untyped argument gives 0. Floats and strings raise
// the assertion but are still converted, so 2.9f gives 2.
i32x Net_CArgument::Get_i32Value() const
{
    if (m_eType == i32t || m_eType == eNoType || m_eType == dynamict)
        return m_i32Value;
    ZV_ASSERT(m_eType == i32t || m_eType == eNoType || m_eType == dynamict, "wrong type ?");
    if (m_eType == f32t)
    {
        f32x fValue;
        memcpy(&fValue, &m_i32Value, 4);
        return fn_iTruncate(fValue);
    }
    if (m_eType == szt)
        return fn_iParseInt(m_fn_szPeekText());
    ZV_ASSERT(m_eType == f32t || m_eType == szt, "Very bad type ?");
    return 0;
}

f32x Net_CArgument::Get_f32Value() const
{
    // An untyped argument holds zero bits, which read as 0.0f.
    if (m_eType == f32t || m_eType == eNoType)
    {
        f32x fValue;
        memcpy(&fValue, &m_i32Value, 4);
        return fValue;
    }
    ZV_ASSERT(m_eType == eNoType || m_eType == f32t, "wrong type ?");
    if (m_eType == i32t)
        return f32x(m_i32Value);
    if (m_eType == szt)
        return fn_fParseFloat(m_fn_szPeekText());
    ZV_ASSERT(m_eType == i32t || m_eType == szt, "Very bad type ?");
    return 0.0f;
}

// An untyped argument becomes an empty string here and takes a pool entry, which is why this
// getter is not const. The pointer holds only until the text is set again or the entry is reused.
const char *Net_CArgument::Get_szValue()
{
    ZV_ASSERT(m_eType == eNoType || m_eType == szt, "wrong type ?");
    if (m_eType == eNoType)
        Set_szValue("");
    if (m_eType != szt)
        return "";
    return fn_roPool()[size_t(m_fn_iCheckedIndex())].c_str();
}

// The const counterpart of Get_szValue: it neither asserts, takes an entry nor corrects an index,
// and gives "" instead. Copying and the numeric getters rely on it to leave their source
// unchanged.
const char *Net_CArgument::m_fn_szPeekText() const
{
    if (m_eType != szt)
        return "";
    const std::deque<std::string> &roPool = fn_roPool();
    if (m_i32Value < 0 || m_i32Value >= i32x(roPool.size()))
        return "";
    return roPool[size_t(m_i32Value)].c_str();
}

ui32x Net_CArgument::Get_dynamicValue() const
{
    // A zero value passes whatever the type, so an argument that was never set reads as handle 0.
    ZV_ASSERT((m_eType == dynamict) || (m_i32Value == 0), "not a dynamic value");
    return ui32x(m_i32Value);
}

// Gives the offset only; the segment and extra parts stay in their own fields.
i32x Net_CArgument::Get_pointerValue() const
{
    ZV_ASSERT(m_eType == eNoType || m_eType == pointert, "wrong type ?");
    return m_i32Value;
}

// Counts taken and free entries alike, and never falls, since released entries stay in the pool.
// Subtracting s_fn_iGetFreeCount gives those in use.
i32x Net_CArgument::s_fn_iGetPoolSize()
{
    return i32x(fn_roPool().size());
}

i32x Net_CArgument::s_fn_iGetFreeCount()
{
    return i32x(fn_roFree().size());
}

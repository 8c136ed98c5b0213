// Reference-counted, copy-on-write stage string and its tokenizer.
#include "stagebuilder/NiStaticString.h"
#include "basic2/StringTools.h"
#include "stagebuilder/StageNumber.h"
#include <atomic>
#include <charconv>
#include <cstring>
#include <string>

namespace
{
// Gives each thread a small number at its first call, counting from 1. The atomic counter keeps
// two threads that start together from drawing the same one.
ui32x fn_uiCurrentThreadID()
{
    static std::atomic<ui32x> s_uiNext{1};
    thread_local ui32x t_uiID = s_uiNext.fetch_add(1);
    return t_uiID;
}

// Null counts as empty, which lets the string constructors accept it.
ui32x fn_uiLength(const char *_szText)
{
    return _szText ? (ui32x)strlen(_szText) : 0;
}
} // namespace

// ---- buffer ----

ui32x NiStaticStringBuffer::RoundCapacity(ui32x _uiSize)
{
    // The result is larger than the size asked for, which leaves room for the terminator: 31 gives
    // 32, 32 gives 64, and 1024 gives 1025.
    if (_uiSize < 32)
        return 32;
    if (_uiSize < 64)
        return 64;
    if (_uiSize < 128)
        return 128;
    if (_uiSize < 255)
        return 255;
    if (_uiSize < 512)
        return 512;
    if (_uiSize < 1024)
        return 1024;
    return _uiSize + 1;
}

// Needs a capacity greater than the length, as the terminator is written at index _uiLength. The
// text may be null when the length is 0.
void NiStaticStringBuffer::fnInit(const char *_szText, ui32x _uiLength, ui32x _uiCapacity)
{
    m_uiCapacity = _uiCapacity;
    m_uiLength = _uiLength;
    m_pcText = new char[_uiCapacity];
    if (_uiLength)
        memcpy(m_pcText, _szText, _uiLength);
    m_pcText[_uiLength] = 0;
    m_uiThreadID = fn_uiCurrentThreadID();
}

NiStaticStringBuffer::NiStaticStringBuffer(const char *_szText)
{
    ui32x uiLength = fn_uiLength(_szText);
    fnInit(_szText, uiLength, RoundCapacity(uiLength));
}

NiStaticStringBuffer::NiStaticStringBuffer(const char *_szText, ui32x _uiRequested)
{
    ui32x uiLength = fn_uiLength(_szText);
    // The request can only enlarge the buffer; a value below the text's length is ignored, so the
    // text is not cut.
    fnInit(_szText, uiLength, RoundCapacity(_uiRequested > uiLength ? _uiRequested : uiLength));
}

// Reserves room for a caller that fills in the characters itself, as fn_oSubstring does.
NiStaticStringBuffer *NiStaticStringBuffer::s_fn_poCreateEmpty(ui32x _uiRequested)
{
    NiStaticStringBuffer *poBuffer = new NiStaticStringBuffer();
    poBuffer->fnInit(nullptr, 0, RoundCapacity(_uiRequested));
    return poBuffer;
}

NiStaticStringBuffer::~NiStaticStringBuffer()
{
    delete[] m_pcText;
}

// ---- handle ----

void NiStaticString::fnSetBuffer(NiStaticStringBuffer *_poBuffer)
{
    // The new buffer gains its reference before the old one loses its own. Setting the same buffer
    // again changes no count, so self-assignment does no harm. The argument must not be null.
    if (_poBuffer != m_poBuffer)
    {
        _poBuffer->AddReference();
        if (m_poBuffer)
            m_poBuffer->DropReference();
        m_poBuffer = _poBuffer;
    }
    // m_pcText is a copy of the buffer's pointer and has to follow each change of buffer.
    m_pcText = m_poBuffer->m_pcText;
}

// Zero and negative requests still create a buffer, of the smallest capacity, so methods can use
// m_poBuffer without a null test.
NiStaticString::NiStaticString(i32x _iRequested) : m_pcText(nullptr), m_poBuffer(nullptr)
{
    fnSetBuffer(NiStaticStringBuffer::s_fn_poCreateEmpty(_iRequested < 1 ? 0 : (ui32x)_iRequested));
}

NiStaticString::NiStaticString(const char *_szText) : m_pcText(nullptr), m_poBuffer(nullptr)
{
    fnSetBuffer(new NiStaticStringBuffer(_szText));
}

// Shares the buffer instead of copying the text; a method that changes the text separates the
// handles first.
NiStaticString::NiStaticString(const NiStaticString &_roOther) : m_pcText(nullptr), m_poBuffer(nullptr)
{
    fnSetBuffer(_roOther.m_poBuffer);
}

NiStaticString::~NiStaticString()
{
    m_poBuffer->DropReference();
    m_poBuffer = nullptr;
    m_pcText = nullptr;
}

NiStaticString &NiStaticString::operator=(const char *_szText)
{
    // The new buffer is made before the old one is released: the text may lie in it.
    fnSetBuffer(new NiStaticStringBuffer(_szText));
    return *this;
}

NiStaticString &NiStaticString::operator=(const NiStaticString &_roOther)
{
    fnSetBuffer(_roOther.m_poBuffer);
    return *this;
}

// Unlike the assignment operators between handles, this gives the string a buffer of its own at
// once.
void NiStaticString::Copy(const NiStaticString &_roOther)
{
    fnSetBuffer(new NiStaticStringBuffer(_roOther.c_str()));
}

void NiStaticString::Attach(NiStaticStringBuffer *_poBuffer)
{
    // Null is ignored and the old buffer kept, because a handle must have one.
    if (_poBuffer)
        fnSetBuffer(_poBuffer);
}

void NiStaticString::MakeUnique(bool _bForce)
{
    // The copy is sized for the current text, so extra reserved capacity is lost and pointers
    // taken from this handle earlier no longer refer to its text.
    if (_bForce || m_poBuffer->GetRefCount() > 1)
        fnSetBuffer(new NiStaticStringBuffer(m_pcText));
}

void NiStaticString::ToLower()
{
    // Without this the change would show in every handle that shares the buffer.
    MakeUnique();
    fn_vToLowerInPlace(m_pcText);
}

// ---- comparison ----

i32x NiStaticString::Compare(const char *_szText) const
{
    // Bytes are compared as unsigned, so characters above 127 sort after ASCII. Null compares like
    // an empty text. The result is exactly -1, 0 or 1, and operator< relies on the -1.
    const unsigned char *pA = (const unsigned char *)m_pcText;
    const unsigned char *pB = (const unsigned char *)(_szText ? _szText : "");
    for (;; ++pA, ++pB)
    {
        if (*pA != *pB)
            return *pA < *pB ? -1 : 1;
        if (*pA == 0)
            return 0;
    }
}

bool NiStaticString::EqualsNoCase(const char *_szText) const
{
    // Null equals nothing here, not even an empty string, while operator== treats the two as
    // equal. Comparing lengths first avoids most of the character work.
    return _szText && strlen(_szText) == Length() && fn_iCompareNoCase(m_pcText, _szText) == 0;
}

bool operator==(const NiStaticString &_roA, const NiStaticString &_roB)
{
    return _roA.Compare(_roB.c_str()) == 0;
}
bool operator==(const NiStaticString &_roA, const char *_szB)
{
    return _roA.Compare(_szB) == 0;
}
bool operator==(const char *_szA, const NiStaticString &_roB)
{
    return _roB.Compare(_szA) == 0;
}
bool operator!=(const NiStaticString &_roA, const char *_szB)
{
    return _roA.Compare(_szB) != 0;
}
bool operator<(const NiStaticString &_roA, const NiStaticString &_roB)
{
    return _roA.Compare(_roB.c_str()) == -1;
}

// ---- substrings ----

namespace
{
// The caller guarantees _uiLength readable characters at _szStart. The result's buffer is new and
// unshared, so it can be written directly, and its length must then be set by hand.
NiStaticString fn_oSubstring(const char *_szStart, ui32x _uiLength)
{
    NiStaticString oResult((i32x)(_uiLength + 2));
    NiStaticStringBuffer *poBuffer = oResult.GetBuffer();
    memcpy(poBuffer->m_pcText, _szStart, _uiLength);
    poBuffer->m_pcText[_uiLength] = 0;
    poBuffer->m_uiLength = _uiLength;
    return oResult;
}
} // namespace

// The end is exclusive: Mid(2, 5) of "abcdef" is "cde". A range that is empty or passes the end
// gives an empty string and is not shortened to fit.
NiStaticString NiStaticString::Mid(ui32x _uiStart, ui32x _uiEnd) const
{
    if (_uiStart < _uiEnd && _uiStart < Length() && _uiEnd <= Length())
        return fn_oSubstring(m_pcText + _uiStart, _uiEnd - _uiStart);
    return NiStaticString(2);
}

NiStaticString NiStaticString::Left(i32x _iCount) const
{
    if (_iCount <= 0 || Length() == 0)
        return NiStaticString(2);
    // Too large a count is cut to the length, so Left(10) of "abc" is the whole text.
    ui32x uiCount = (ui32x)_iCount < Length() ? (ui32x)_iCount : Length();
    return fn_oSubstring(m_pcText, uiCount);
}

NiStaticString NiStaticString::Right(i32x _iCount) const
{
    if (_iCount <= 0 || Length() == 0)
        return NiStaticString(2);
    ui32x uiCount = (ui32x)_iCount < Length() ? (ui32x)_iCount : Length();
    // For "abcdef" and a count of 2 the copy starts at 6 - 2 = 4 and gives "ef".
    return fn_oSubstring(m_pcText + Length() - uiCount, uiCount);
}

i32x NiStaticString::FindOneOf(const char *_szSet, ui32x _uiFrom) const
{
    if (!_szSet)
        return -1;
    // The loop stops before the terminator, which strchr would otherwise find in any set.
    for (ui32x uiIndex = _uiFrom; uiIndex < Length(); ++uiIndex)
        if (strchr(_szSet, m_pcText[uiIndex]))
            return (i32x)uiIndex;
    return -1;
}

// ---- conversions ----

namespace
{
// Helps to tell a number that is zero from a text that holds none, since both convert to 0.
bool fn_bHasMinusOrZero(const char *_szText)
{
    return strchr(_szText, '-') || strchr(_szText, '0');
}
} // namespace

bool NiStaticString::ToFloat(f32x &_rfValue) const
{
    _rfValue = fn_fStageToFloat(fn_dStageAtof(m_pcText));
    // Any nonzero value is a success. For zero the text decides: "0.0" succeeds, while "abc" has
    // neither character and fails.
    return _rfValue != 0.0f || fn_bHasMinusOrZero(m_pcText);
}

bool NiStaticString::ToInt(i32x &_riValue) const
{
    _riValue = fn_iStageAtoi(m_pcText);
    return _riValue != 0 || fn_bHasMinusOrZero(m_pcText);
}

NiStaticString NiStaticString::FromInt(i32x _iValue)
{
    char a_cText[16];
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so one
    // place is held back for it.
    auto oResult = std::to_chars(a_cText, a_cText + sizeof(a_cText) - 1, _iValue);
    *oResult.ptr = 0;
    return NiStaticString(a_cText);
}

NiStaticString NiStaticString::FromFloat(f32x _fValue)
{
    // Formatting without the locale gives "%f"'s digits with a point in every environment.
    char a_cText[64];
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters, which fit.
    auto oResult = std::to_chars(a_cText, a_cText + sizeof(a_cText) - 1, (f64x)_fValue, std::chars_format::fixed, 6);
    *oResult.ptr = 0;
    return NiStaticString(a_cText);
}

// ---- concatenation and replacement ----

void NiStaticString::Concatenate(const char *_szText)
{
    if (!_szText || !*_szText)
        return;
    size_t uiAddLength = strlen(_szText);
    // Lengths are 32-bit: a text that cannot fit is not appended.
    if (uiAddLength >= 0xFFFFFFF0u - Length())
        return;
    ui32x uiAdd = (ui32x)uiAddLength;
    // The appended characters may lie in the current buffer: it stays alive until they
    // are copied, whichever buffer the handle holds by then.
    NiStaticStringBuffer *poOld = m_poBuffer;
    // This raises the count by one, which is why sharing is tested against 2 further down.
    poOld->AddReference();
    // When a string is appended to itself the handle moves to a copy, and _szText goes on pointing
    // at the old buffer, which is no longer written to.
    if (_szText == m_pcText)
        MakeUnique(true);
    else if (m_poBuffer->GetRefCount() > 2) // shared beyond the reference held here
        MakeUnique(true);
    ui32x uiLength = Length();
    // Two extra places cover the terminator with one to spare. In a buffer of 32, a length of 20
    // takes 9 more characters in place (31 < 32), while 10 more call for a new buffer.
    ui32x uiNeeded = uiLength + uiAdd + 2;
    if (uiNeeded < m_poBuffer->m_uiCapacity)
        memmove(m_pcText + uiLength, _szText, uiAdd);
    else
    {
        NiStaticStringBuffer *poBuffer = new NiStaticStringBuffer(m_pcText, uiNeeded);
        memcpy(poBuffer->m_pcText + uiLength, _szText, uiAdd);
        fnSetBuffer(poBuffer);
    }
    // Written after the copy, because the appended text may lie in this same buffer and end where
    // the new characters begin.
    m_pcText[uiLength + uiAdd] = 0;
    m_poBuffer->m_uiLength = uiLength + uiAdd;
    poOld->DropReference();
}

NiStaticString &NiStaticString::operator+=(const char *_szText)
{
    // Separates this string from other handles before the append.
    MakeUnique();
    Concatenate(_szText);
    return *this;
}

NiStaticString operator+(const NiStaticString &_roA, const NiStaticString &_roB)
{
    // Shares the buffer of _roA at first. Concatenate then counts three references and copies
    // before writing, so the operand stays unchanged.
    NiStaticString oResult(_roA);
    oResult.Concatenate(_roB.c_str());
    return oResult;
}
NiStaticString operator+(const NiStaticString &_roA, const char *_szB)
{
    NiStaticString oResult(_roA);
    oResult.Concatenate(_szB);
    return oResult;
}
NiStaticString operator+(const char *_szA, const NiStaticString &_roB)
{
    NiStaticString oResult(_szA);
    oResult.Concatenate(_roB.c_str());
    return oResult;
}

void NiStaticString::Replace(const char *_szPattern, const char *_szReplacement)
{
    // An empty pattern would match at each position without moving the search forward.
    if (!_szPattern || !_szReplacement || !*_szPattern || Length() == 0)
        return;
    // Private copies: either text may lie in this string's own buffer.
    const std::string oPattern(_szPattern), oReplacement(_szReplacement);
    const size_t uiPattern = oPattern.size(), uiReplacement = oReplacement.size();

    // Counts matches without overlap, in the same way as the replacing pass: "aa" occurs twice in
    // "aaaa". The count gives the final size before anything is changed.
    size_t uiCount = 0;
    for (size_t uiPos = 0; uiPos < Length();)
    {
        const char *pcFound = strstr(m_pcText + uiPos, oPattern.c_str());
        if (!pcFound)
            break;
        ++uiCount;
        uiPos = (size_t)(pcFound - m_pcText) + uiPattern;
    }
    if (uiCount == 0)
        return;

    // Adding before subtracting keeps the unsigned value from passing below zero. Replacing "b" by
    // "xyz" in "abcabc" gives 6 + 2 * 3 - 2 * 1 = 10.
    size_t uiNewLength = Length() + uiCount * uiReplacement - uiCount * uiPattern;
    if (uiNewLength >= 0xFFFFFFF0u)
        return;
    if (uiNewLength + 2 >= m_poBuffer->m_uiCapacity)
        fnSetBuffer(new NiStaticStringBuffer(m_pcText, (ui32x)(uiNewLength + 2)));
    else if (m_poBuffer->GetRefCount() > 1)
    {
        MakeUnique();
        // The private copy is sized for the current text only.
        if (uiNewLength + 2 >= m_poBuffer->m_uiCapacity)
            fnSetBuffer(new NiStaticStringBuffer(m_pcText, (ui32x)(uiNewLength + 2)));
    }

    char *pcCursor = m_pcText;
    for (size_t uiDone = 0; uiDone < uiCount; ++uiDone)
    {
        char *pcFound = strstr(pcCursor, oPattern.c_str());
        if (!pcFound)
            break;
        char *pcRest = pcFound + uiPattern;
        // The rest moves together with its terminator, and before the replacement is written,
        // since a longer replacement would overwrite its start.
        memmove(pcFound + uiReplacement, pcRest, strlen(pcRest) + 1);
        memcpy(pcFound, oReplacement.data(), uiReplacement);
        // The search goes on behind the inserted text, so replacing "a" by "aa" does not match its
        // own output.
        pcCursor = pcFound + uiReplacement;
    }
    m_poBuffer->m_uiLength = (ui32x)strlen(m_pcText);
}

// ---- tokenizer ----

CStringTokenizer::CStringTokenizer(const char *_szText) : m_oText(_szText), m_uiPosition(0)
{
}

// Moves the position past any run of characters from the set and returns how many there were. A
// null set skips nothing.
ui32x CStringTokenizer::fnSkipDelimiters(const char *_szSet)
{
    ui32x uiSkipped = 0;
    // The position is checked before strchr, which would also match the terminator and carry the
    // position past the end.
    while (_szSet && m_uiPosition < m_oText.Length() && strchr(_szSet, m_oText.c_str()[m_uiPosition]))
    {
        ++m_uiPosition;
        ++uiSkipped;
    }
    return uiSkipped;
}

// Leading delimiters are skipped first, so "a,,b" split at commas gives "a", then "b", then empty
// strings. An empty token therefore means that the text is used up.
NiStaticString CStringTokenizer::fnGetNextToken(const char *_szSet)
{
    fnSkipDelimiters(_szSet);
    i32x iDelimiter = m_oText.FindOneOf(_szSet, m_uiPosition);
    NiStaticString oToken;
    if (iDelimiter < 0)
    {
        oToken = m_oText.Mid(m_uiPosition, m_oText.Length());
        m_uiPosition = m_oText.Length();
    }
    else
    {
        oToken = m_oText.Mid(m_uiPosition, (ui32x)iDelimiter);
        // The position stays on the delimiter; the next call skips it.
        m_uiPosition = (ui32x)iDelimiter;
    }
    return oToken;
}

// Data-document scanners (XML subset, "name value" lines), the element tree, the scrambler
// and the loader that ties them to the file system.
#include "data/DataDocument.h"
#include "data/FileSystem.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic2/StringTools.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// ---------------------------------------------------------------------------------------
// Elements

CDataElement::~CDataElement()
{
    // Iterative, so that a deeply nested document cannot exhaust the stack.
    std::vector<CDataElement *> oWork;
    // Moves an element's children into the work list and empties its map. Without the clear,
    // deleting the element would run a destructor that still sees those children and frees them a
    // second time.
    auto fn_vTake = [&oWork](CDataElement *_poElement) {
        for (auto &roEntry : _poElement->m_oChildren)
            oWork.insert(oWork.end(), roEntry.second.begin(), roEntry.second.end());
        _poElement->m_oChildren.clear();
    };
    fn_vTake(this);
    while (!oWork.empty())
    {
        CDataElement *poElement = oWork.back();
        oWork.pop_back();
        // The children are taken before the delete, so the nested destructor call finds an empty
        // map and does not recurse further.
        fn_vTake(poElement);
        delete poElement;
    }
    m_oValue.clear();
    m_oAttributes.clear();
}

bool fn_bLessNoCase(const std::string &_roLeft, const std::string &_roRight)
{
    return fn_iCompareNoCase(_roLeft.c_str(), _roRight.c_str()) < 0;
}

// One object serves every failed lookup and IsNull compares against its address, so it must stay
// unique. Callers must not delete it.
const CDataElement *CDataElement::GetNullElement()
{
    static const CDataElement s_oNull;
    return &s_oNull;
}

const CDataElement *CDataElement::GetChild(const std::string &_roName, i32x _iIndex) const
{
    // An exact spelling wins; otherwise the map is walked and the first name in byte order that
    // differs only in case is used. With children "Item" and "item", a lookup of "ITEM" picks
    // "Item". The index counts within that one spelling's list.
    auto oIt = m_oChildren.find(_roName);
    if (oIt == m_oChildren.end())
        for (oIt = m_oChildren.begin(); oIt != m_oChildren.end(); ++oIt)
            if (!fn_bLessNoCase(oIt->first, _roName) && !fn_bLessNoCase(_roName, oIt->first))
                break;
    if (oIt == m_oChildren.end() || _iIndex < 0 || (size_t)_iIndex >= oIt->second.size() || !oIt->second[(size_t)_iIndex])
        return GetNullElement();
    return oIt->second[(size_t)_iIndex];
}

const CDataElement *CDataElement::GetElement(const std::string &_roPath, i32x _iIndex) const
{
    size_t uiSlash = _roPath.find('/');
    if (uiSlash == std::string::npos)
        return GetChild(_roPath, _iIndex);
    // The index applies to the last name only: "a/b/c" with index 2 is the third c in the first b
    // of the first a. A missing step yields the null element, which has no children, so the
    // recursion ends in the null element without a check here.
    return GetChild(_roPath.substr(0, uiSlash), 0)->GetElement(_roPath.substr(uiSlash + 1), _iIndex);
}

// ---------------------------------------------------------------------------------------
// References

bool fn_bDecodeReferences(std::string &_roText)
{
    static std::vector<std::string> s_oReferences;
    if (s_oReferences.empty())
        for (i32x i = 0; i < 256; ++i)
        {
            // A reference such as "&#065;" takes six characters and a terminator, which fits in
            // eight bytes. Codes are padded to three digits, so "&#65;" is not matched.
            char a_cReference[8];
            snprintf(a_cReference, sizeof(a_cReference), "&#%03d;", i);
            s_oReferences.push_back(a_cReference);
        }
    if (_roText.find("&#") == std::string::npos)
        return true;
    // Codes run upward, so a character decoded early can complete a reference with a higher code:
    // "&#038;#065;" becomes "&#065;" at 38 and then "A" at 65. Another order would give other
    // results.
    for (i32x i = 0; i < 256; ++i)
    {
        const std::string &roReference = s_oReferences[(size_t)i];
        size_t uiAt = _roText.find(roReference);
        if (uiAt == std::string::npos)
            continue;
        // One left-to-right pass into a new text: replacing in place would move the whole
        // tail once per reference, which a long text full of references turns quadratic.
        std::string oOut;
        oOut.reserve(_roText.size());
        size_t uiFrom = 0;
        for (; uiAt != std::string::npos; uiAt = _roText.find(roReference, uiFrom))
        {
            oOut.append(_roText, uiFrom, uiAt - uiFrom);
            oOut += (char)i;
            uiFrom = uiAt + roReference.size();
        }
        oOut.append(_roText, uiFrom, std::string::npos);
        _roText.swap(oOut);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Parsers

CDataParser::CDataParser()
    : m_uiPosition(0), m_pData(nullptr), m_uiSize(0), m_bDecode(0), m_poDefaultHandler(nullptr), m_pExtra(nullptr),
      m_uiErrors(0)
{
}

void CDataParser::OnError()
{
    ++m_uiErrors;
    ZV_ASSERT(false, "Malformed Data document");
}

bool CDataParser::RegisterHandler(CDataHandler *_poHandler)
{
    if (!_poHandler)
        return false;
    m_poDefaultHandler = _poHandler;
    return true;
}

// Handlers are stored but not owned, so each must outlive its use by the parser. A null handler
// removes the name, which then falls back to the default handler.
void CDataParser::RegisterHandler(const std::string &_roName, CDataHandler *_poHandler)
{
    if (_poHandler)
        m_oHandlers[_roName] = _poHandler;
    else
        m_oHandlers.erase(_roName);
}

// The name must match exactly, case included; the default handler takes the rest, and only when
// there is none is it an error. CDataDocument registers itself as the default, so its own parses
// always get a handler.
CDataHandler *CDataParser::GetHandler(const std::string &_roName)
{
    auto oFound = m_oHandlers.find(_roName);
    if (oFound != m_oHandlers.end())
        return oFound->second;
    if (m_poDefaultHandler)
        return m_poDefaultHandler;
    OnError();
    return nullptr;
}

bool CDataParser::IsOn(const char *_szText) const
{
    size_t uiLength = strlen(_szText);
    // The position is checked before the subtraction, because an unsigned difference would wrap
    // and let memcmp read past the buffer.
    if (!m_pData || m_uiPosition > m_uiSize || uiLength > m_uiSize - m_uiPosition)
        return false;
    return memcmp(m_pData + m_uiPosition, _szText, uiLength) == 0;
}

// On success the position rests on the character found, not after it, so callers step over it
// themselves. When the character is absent the position does not move.
bool CDataParser::ParseTo(char _c)
{
    if (!m_pData || m_uiPosition >= m_uiSize)
        return false;
    const void *pFound = memchr(m_pData + m_uiPosition, _c, m_uiSize - m_uiPosition);
    if (!pFound)
        return false;
    m_uiPosition = (ui32x)((const char *)pFound - m_pData);
    return true;
}

// Copies the half-open range from _uiFrom to _uiTo, decoding references on request. Only values
// come through here; the scanners copy element and attribute names raw.
std::string CDataParser::m_fn_oText(ui32x _uiFrom, ui32x _uiTo) const
{
    if (_uiTo > m_uiSize)
        _uiTo = m_uiSize;
    if (_uiFrom >= _uiTo)
        return std::string();
    std::string oText(m_pData + _uiFrom, _uiTo - _uiFrom);
    if (m_bDecode)
        fn_bDecodeReferences(oText);
    return oText;
}

bool CXMLParser::Parse(const char *_pData, ui32x _uiSize, void *_pExtra)
{
    // Resetting the position, the text flag and the handler stack lets one parser read several
    // documents in turn. The error count is not reset and adds up across them.
    m_uiPosition = 0;
    m_pData = _pData;
    m_uiSize = _uiSize;
    m_pExtra = _pExtra;
    m_iTextPending = 0;
    m_oHandlerStack.clear();
    if (!_pData || !_uiSize)
        return false;
    return ParseElement();
}

// The element scan is a recursion in which each level only loops until its closing tag;
// a level keeps no state of its own, so a count of open levels stands for the call stack
// (siblings after a self-closing element are scanned one level deeper, which would
// otherwise nest as deep as a document is long).
bool CXMLParser::ParseElement()
{
    // For "<a><b/></a>" the count goes to 2 at a, 3 at b and back to 2 at the closing tag; the
    // scan then ends because the data runs out.
    ui64x ullLevels = 1;
    while (ullLevels > 0)
    {
        // The text start is renewed after each piece of markup, so a value is only what stands
        // directly before the closing tag: "<a>one<!-- x -->two</a>" gives "two".
        ui32x uiStart = m_uiPosition;
        // Finding no further '<' counts as success even while elements are open; those get no
        // OnEndElement call, and the trailing text is dropped.
        if (m_uiPosition >= m_uiSize || !ParseTo('<'))
            return true;
        if (m_uiPosition + 1 < m_uiSize && m_pData[m_uiPosition + 1] == '/')
        {
            bool bClosed = false;
            if (!m_oHandlerStack.empty())
            {
                CDataHandler *poHandler = m_oHandlerStack.front();
                // An opening tag sets the flag and the end of any element clears it, so text after
                // a child is not reported: in "<a><b>x</b>y</a>" b gets "x" and a gets no OnValue.
                if (m_iTextPending)
                    poHandler->OnValue(m_fn_oText(uiStart, m_uiPosition));
                m_iTextPending = 0;
                poHandler->OnEndElement();
                m_oHandlerStack.pop_front();
                if (ParseTo('>'))
                {
                    ++m_uiPosition;
                    bClosed = true;
                }
            }
            if (!bClosed)
            {
                OnError();
                return false;
            }
            --ullLevels;
            continue;
        }
        // Comments and declarations are skipped up to the first '>' with no handler call. They
        // leave the text flag alone, so text after them can still become the value.
        if (IsOn("<!--") || IsOn("<?"))
        {
            if (!ParseTo('>'))
            {
                OnError();
                return false;
            }
            ++m_uiPosition;
            continue;
        }
        if (!ParseTag())
        {
            OnError();
            return false;
        }
        ++ullLevels;
    }
    return true;
}

// Scans one tag character by character, in or out of quotes. For <a k="x y"> the first space ends
// the name and starts the attribute name, the =" ends "k" and opens the value, and the next quote
// reports "x y".
bool CXMLParser::ParseTag()
{
    ++m_uiPosition; // the '<'
    ui32x uiNameStart = m_uiPosition, uiAttributeStart = m_uiPosition, uiValueStart = m_uiPosition;
    bool bNamePending = true, bInQuotes = false;
    std::string oAttribute;
    while (m_uiPosition < m_uiSize)
    {
        char c = m_pData[m_uiPosition];
        // Inside quotes a space, '>' or "/>" is part of the value. Outside, the first of them also
        // ends the element name.
        if (!bInQuotes && (c == '>' || c == ' ' || IsOn("/>")))
        {
            if (bNamePending)
            {
                std::string oName(m_pData + uiNameStart, m_uiPosition - uiNameStart);
                CDataHandler *poHandler = GetHandler(oName);
                if (!poHandler)
                    return false;
                poHandler->OnBeginElement(oName, m_pExtra);
                // The handler is pushed as soon as the name is complete, so attributes and the
                // self-closing branch below find it at the front.
                m_oHandlerStack.push_front(poHandler);
                m_iTextPending = 1;
                bNamePending = false;
            }
            if (c == ' ')
            {
                ++m_uiPosition;
                uiAttributeStart = m_uiPosition;
                continue;
            }
            if (c == '>')
            {
                ++m_uiPosition;
                return true;
            }
            m_uiPosition += 2;
            // A self-closed element gets no OnValue. The flag is shared with the parent, so the
            // parent's later text is not reported either.
            m_iTextPending = 0;
            m_oHandlerStack.front()->OnEndElement();
            m_oHandlerStack.pop_front();
            return true;
        }
        if (!bInQuotes && IsOn("=\""))
        {
            oAttribute.assign(m_pData + uiAttributeStart, m_uiPosition - uiAttributeStart);
            m_uiPosition += 2;
            uiValueStart = m_uiPosition;
            bInQuotes = true;
            continue;
        }
        if (bInQuotes && c == '"')
        {
            if (!m_oHandlerStack.empty())
                m_oHandlerStack.front()->OnAttribute(oAttribute, m_fn_oText(uiValueStart, m_uiPosition));
            bInQuotes = false;
            ++m_uiPosition;
            continue;
        }
        ++m_uiPosition;
    }
    // The data ended inside the tag. This is no error: the caller's next position check ends the
    // scan.
    return true;
}

bool CCFGParser::Parse(const char *_pData, ui32x _uiSize, void *_pExtra)
{
    m_uiPosition = 0;
    m_pData = _pData;
    m_uiSize = _uiSize;
    m_pExtra = _pExtra;
    if (!_pData || !_uiSize)
        return false;
    // The root's handler is fetched before any line is read, so without one the parse fails before
    // a single handler call.
    CDataHandler *poRoot = GetHandler("CFG");
    if (!poRoot)
        return false;
    poRoot->OnBeginElement("CFG", _pExtra);
    while (m_uiPosition < m_uiSize)
    {
        ui32x uiLineStart = m_uiPosition;
        // The last line may lack its '\n'; ParseTo then fails and the line runs to the end of the
        // data.
        ui32x uiLineEnd = ParseTo('\n') ? m_uiPosition : m_uiSize;
        m_uiPosition = uiLineEnd < m_uiSize ? uiLineEnd + 1 : m_uiSize;
        // The loader keeps "\r\n" in binary mode, so the '\r' is cut here to keep it out of the
        // value.
        if (uiLineEnd > uiLineStart && m_pData[uiLineEnd - 1] == '\r')
            --uiLineEnd;
        if (uiLineEnd == uiLineStart)
            continue;
        // Only the first blank separates: "speed 10 20" gives the name "speed" and the value "10
        // 20". A line without a blank is all name, with an empty value.
        const void *pBlank = memchr(m_pData + uiLineStart, ' ', uiLineEnd - uiLineStart);
        ui32x uiNameEnd = pBlank ? (ui32x)((const char *)pBlank - m_pData) : uiLineEnd;
        std::string oName(m_pData + uiLineStart, uiNameEnd - uiLineStart);
        CDataHandler *poHandler = GetHandler(oName);
        if (!poHandler)
            return false;
        poHandler->OnBeginElement(oName, _pExtra);
        poHandler->OnValue(m_fn_oText(pBlank ? uiNameEnd + 1 : uiLineEnd, uiLineEnd));
        poHandler->OnEndElement();
    }
    poRoot->OnEndElement();
    return true;
}

// ---------------------------------------------------------------------------------------
// Document builder

CDataDocument::~CDataDocument()
{
    // Only the stray elements are freed here; the root has been handed to the caller by
    // poParseBuffer.
    for (CDataElement *poElement : m_oStray)
        delete poElement;
}

void CDataDocument::OnBeginElement(const std::string &_roTag, void *_pExtra)
{
    CDataElement *poElement = new CDataElement();
    // The new element is linked to its parent before it is filled, so a document cut short still
    // leaves every element reachable from an owner. A second top-level element goes to the stray
    // list and never reaches the caller.
    if (!m_oStack.empty())
        m_oStack.front()->m_oChildren[_roTag].push_back(poElement);
    else if (!m_poRoot)
        m_poRoot = poElement;
    else
        m_oStray.push_back(poElement);
    m_oStack.push_front(poElement);
    ++m_iStackSize;
}

void CDataDocument::OnEndElement()
{
    if (m_oStack.empty())
        return;
    m_oStack.pop_front();
    --m_iStackSize;
}

void CDataDocument::OnValue(const std::string &_roText)
{
    if (!m_oStack.empty())
        m_oStack.front()->m_oValue = _roText;
}

void CDataDocument::OnAttribute(const std::string &_roName, const std::string &_roValue)
{
    if (!m_oStack.empty())
        m_oStack.front()->m_oAttributes[_roName] = _roValue;
}

CDataElement *CDataDocument::poParseBuffer(const char *_pData, ui32x _uiSize, i32x _iKind, bool _bDecode)
{
    // CSV has no scanner, so nothing is parsed; in a fresh document the result is null.
    if (_iKind == CDataDocument_eKind_CSV)
        return m_poRoot;
    ui8x *p_ui8Plain = nullptr;
    if (g_oCryptoHelper.IsEncrypted(_pData, _uiSize))
    {
        ui32x uiPlain = 0;
        g_oCryptoHelper.DecryptBuffer(_pData, _uiSize, &p_ui8Plain, &uiPlain);
        _pData = (const char *)p_ui8Plain;
        _uiSize = uiPlain;
    }
    CDataParser *poParser;
    if (_iKind == CDataDocument_eKind_CFG)
        poParser = new CCFGParser();
    else
        poParser = new CXMLParser();
    poParser->SetDecode(_bDecode);
    poParser->RegisterHandler(this);
    // The result is not checked: after a malformed spot the caller receives the part of the tree
    // built so far, or null if no element was begun.
    poParser->Parse(_pData, _uiSize, nullptr);
    delete poParser;
    // The elements hold their own string copies, so the unscrambled buffer can go once the parse
    // is over.
    delete[] p_ui8Plain;
    // The tree now belongs to the caller.
    CDataElement *poRoot = m_poRoot;
    m_poRoot = nullptr;
    // Elements left open at the end of the data are still stacked. Without the clear, a later
    // parse would attach its elements to a tree already handed over.
    m_oStack.clear();
    m_iStackSize = 0;
    return poRoot;
}

CDataElement *CDataDocument::poParse(CFileBase *_poFile, i32x _iKind, bool _bDecode)
{
    if (!_poFile)
        return nullptr;
    return poParseBuffer((const char *)_poFile->GetConstBuffer(), _poFile->GetSize(), _iKind, _bDecode);
}

// ---------------------------------------------------------------------------------------
// Scrambler

// The system's own scrambling parameters; changing any of them makes existing scrambled
// files unreadable.
static const ui16x s_a11_uiStoredKey[11] = {0x93C4, 0x1F7A, 0xE205, 0x5B98, 0x0C6D, 0xA731,
                                            0x48EF, 0xD612, 0x7E4B, 0x31A0, 0xC85D};
static const ui16x s_uiKeyConstant = 0xB7E1;
static const ui16x s_uiStartValue = 0x6A09;
// Being below 256, the modulus keeps each reduced sum within one byte, so two of them fit in the
// 16-bit running value.
static const ui32x s_uiModulus = 251;
// 22 bytes are eleven 16-bit words, one for each key word; a larger block would index past the key
// array.
static const ui32x s_uiBlock = 22;
const ui32x CCryptoHelper::ms_uiMagic = 0x9E37C2A5u; // stored little-endian: A5 C2 37 9E

// Built during static initialization, so static initializers in other source files cannot count on
// its key being ready.
const CCryptoHelper g_oCryptoHelper;

CCryptoHelper::CCryptoHelper()
{
    for (i32x i = 0; i < 11; ++i)
        m_a11_uiKey[i] = (ui16x)(s_a11_uiStoredKey[i] ^ (s_uiKeyConstant >> 2));
}

bool CCryptoHelper::IsEncrypted(const void *_pBuffer, ui32x _uiLength) const
{
    if (!_pBuffer || _uiLength < 4)
        return false;
    const ui8x *p = (const ui8x *)_pBuffer;
    // Assembled byte by byte, so the test does not depend on the machine's byte order or on the
    // buffer's alignment.
    ui32x uiWord = (ui32x)p[0] | ((ui32x)p[1] << 8) | ((ui32x)p[2] << 16) | ((ui32x)p[3] << 24);
    return uiWord == ms_uiMagic;
}

// XOR undoes itself, so one loop serves both directions as long as the running value follows the
// same sequence. The input and output must not overlap: unscrambling reads the scrambled input
// again after the output is written.
void CCryptoHelper::m_fn_vProcess(const ui8x *_pIn, ui8x *_pOut, ui32x _uiLength, bool _bScramble) const
{
    ui16x uiRunning = s_uiStartValue;
    for (ui32x uiOffset = 0; uiOffset < _uiLength; uiOffset += s_uiBlock)
    {
        ui32x uiCount = _uiLength - uiOffset < s_uiBlock ? _uiLength - uiOffset : s_uiBlock;
        const ui8x *pIn = _pIn + uiOffset;
        ui8x *pOut = _pOut + uiOffset;
        // The copy comes first because the loop below changes whole words only; the last byte of
        // an odd length stays as it was.
        memcpy(pOut, pIn, uiCount);
        for (ui32x i = 0; i < uiCount / 2; ++i)
        {
            ui16x uiWord = (ui16x)(pOut[2 * i] | (pOut[2 * i + 1] << 8));
            uiWord ^= (ui16x)(uiRunning ^ m_a11_uiKey[i]);
            pOut[2 * i] = (ui8x)uiWord;
            pOut[2 * i + 1] = (ui8x)(uiWord >> 8);
        }
        // The next running value comes from the scrambled bytes, in both directions.
        const ui8x *pScrambled = _bScramble ? pOut : pIn;
        // The sums start from the previous running value, so each block depends on all scrambled
        // bytes before it. If the first 22 scrambled bytes are all zero, 27145 leads to sums of 37
        // and 98, and the next value is 37 * 256 + 98 = 9570.
        ui32x uiSum1 = uiRunning, uiSum2 = uiRunning;
        for (ui32x i = 0; i < uiCount; ++i)
        {
            uiSum1 = (uiSum1 + pScrambled[i]) % s_uiModulus;
            uiSum2 = (uiSum2 + uiSum1) % s_uiModulus;
        }
        uiRunning = (ui16x)((uiSum2 % s_uiModulus) + uiSum1 * 256);
    }
}

bool CCryptoHelper::EncryptBuffer(const void *_pData, ui32x _uiLength, ui8x **_ppOut, ui32x *_puiOutLength) const
{
    // The limit keeps the 4-byte header from overflowing the 32-bit output length. Null data is
    // accepted with length 0 and gives just the magic word.
    if (!_ppOut || !_puiOutLength || (!_pData && _uiLength) || _uiLength > 0xFFFFFFFFu - 32)
        return false;
    ui8x *pOut = new ui8x[(size_t)_uiLength + 32]();
    pOut[0] = (ui8x)ms_uiMagic;
    pOut[1] = (ui8x)(ms_uiMagic >> 8);
    pOut[2] = (ui8x)(ms_uiMagic >> 16);
    pOut[3] = (ui8x)(ms_uiMagic >> 24);
    m_fn_vProcess((const ui8x *)_pData, pOut + 4, _uiLength, true);
    *_ppOut = pOut;
    *_puiOutLength = _uiLength + 4;
    return true;
}

bool CCryptoHelper::DecryptBuffer(const void *_pBuffer, ui32x _uiLength, ui8x **_ppOut, ui32x *_puiOutLength) const
{
    if (!_ppOut || !_puiOutLength || (!_pBuffer && _uiLength))
        return false;
    // One spare zero byte, so that a text result is always terminated.
    ui8x *pOut = new ui8x[(size_t)_uiLength + 1]();
    // Input without the magic word is still a success, so a caller cannot tell from the result
    // whether anything was unscrambled.
    if (!IsEncrypted(_pBuffer, _uiLength))
    {
        if (_uiLength)
            memcpy(pOut, _pBuffer, _uiLength);
        *_puiOutLength = _uiLength;
    }
    else
    {
        m_fn_vProcess((const ui8x *)_pBuffer + 4, pOut, _uiLength - 4, false);
        *_puiOutLength = _uiLength - 4;
    }
    *_ppOut = pOut;
    return true;
}

// ---------------------------------------------------------------------------------------
// Loader

CDataElement *fn_poLoadDataDocument(const char *_szPath, i32x _iBinary, i32x _iKeepReferences)
{
    if (!_szPath)
        return nullptr;
    std::string oName = fn_oGetDataPath(_szPath);
    // Always read as bytes: a scrambled file read in text mode would lose every scrambled
    // "\r\n" pair. Text mode is applied to the plain text instead.
    CFileBase *poFile = OpenDataFile(oName.c_str(), FILE_READ, 0x7FFFFFFFu);
    if (!poFile)
        return nullptr;
    char *pData = (char *)poFile->GetBuffer();
    ui32x uiSize = poFile->GetSize();
    ui8x *p_ui8Plain = nullptr;
    if (g_oCryptoHelper.IsEncrypted(pData, uiSize))
    {
        g_oCryptoHelper.DecryptBuffer(pData, uiSize, &p_ui8Plain, &uiSize);
        pData = (char *)p_ui8Plain;
    }
    // Compacts the text in place: the write index never passes the read index. "a\r\nb" shrinks
    // from 4 bytes to 3, while a '\r' without a following '\n' stays.
    if (!_iBinary && pData)
    {
        ui32x uiOut = 0;
        for (ui32x i = 0; i < uiSize; ++i)
            if (!(pData[i] == '\r' && i + 1 < uiSize && pData[i + 1] == '\n'))
                pData[uiOut++] = pData[i];
        uiSize = uiOut;
    }

    i32x iKind = CDataDocument_eKind_XML;
    const char *szDot = strrchr(_szPath, '.');
    // A dot followed by a slash belongs to a folder name, so "set.cfg/list" is read as XML, as is
    // a name with no or another extension.
    if (szDot && !strpbrk(szDot, "/\\"))
    {
        if (strcasecmp(szDot + 1, "cfg") == 0)
            iKind = CDataDocument_eKind_CFG;
        else if (strcasecmp(szDot + 1, "csv") == 0)
            iKind = CDataDocument_eKind_CSV;
    }
    CDataDocument oDocument;
    CDataElement *poRoot = oDocument.poParseBuffer(pData, uiSize, iKind, _iKeepReferences == 0);
    // pData points into one of these two buffers, so both must last until the parse has returned.
    delete[] p_ui8Plain;
    delete poFile;
    return poRoot;
}

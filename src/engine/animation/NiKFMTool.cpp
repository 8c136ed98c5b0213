// KFM files: the header line, the text and binary bodies, path resolution against the
// file's folder, and the checks on transitions and chains.
#include "engine/animation/NiKFMTool.h"
#include "engine/system/NiFile.h"
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{
// ReadLine keeps at most 255 characters per call, so a line of 300 characters comes back as one
// line of 255 and a second one of 45.
constexpr ui32x LINE_SIZE = 256;
// ResolvePath refuses a result of this size or more, so the longest path it gives has 259
// characters, leaving room for a terminator in a buffer of 260.
constexpr size_t PATH_SIZE = 260;
constexpr ui32x FILE_BUFFER_SIZE = 32768;
const char TOLVANEK_HEADER[] = ";Tolvanek KFM File Version ";
const char LEGACY_HEADER[] = ";AnImmerse Version ";
// Only the hash ends a field inside a line, so names and paths may hold spaces. Keywords end at a
// space instead, which is why the two sets are kept apart.
const char FIELD_SEPARATORS[] = "#\n";
const char KEYWORD_SEPARATORS[] = " \n";

// One line as the C library's line reader gives it to a 256-byte buffer: at most 255
// characters, carriage returns dropped, the line feed ending it and not kept. False at the
// end of the text.
bool ReadLine(const std::string &_rkText, size_t &_ruiPos, std::string &_rkLine)
{
    _rkLine.clear();
    // An empty line also leaves _rkLine empty but returns true, so callers must tell the end of
    // the text by the return value and not by the content.
    if (_ruiPos >= _rkText.size())
        return false;
    ui32x uiKept = 0;
    while (_ruiPos < _rkText.size() && uiKept < LINE_SIZE - 1)
    {
        char c = _rkText[_ruiPos++];
        if (c == '\r')
            continue;
        if (c == '\n')
            return true;
        _rkLine.push_back(c);
        uiKept++;
    }
    return true;
}

// The C library's tokenizer over one line, with the separator set chosen per call.
class Tokenizer
{
public:
    // The tokenizer works on its own copy, so ReadText can read further lines into the same string
    // while a tokenizer is still in use.
    explicit Tokenizer(const std::string &_rkLine) : m_kLine(_rkLine) {}
    // The result points into m_kToken and is overwritten by the next call, so a caller must copy
    // or convert it before asking for another token. None means that only separators, or nothing,
    // were left on the line.
    const char *Next(const char *_pcSeparators)
    {
        // Runs of separators are skipped as one, so "a##b" gives "a" and "b" with no empty field
        // between them; that is why an absent name has to be written as NULL. A zero byte counts
        // as a separator too, because strchr also finds the terminator of the set.
        while (m_uiPos < m_kLine.size() && std::strchr(_pcSeparators, m_kLine[m_uiPos]))
            m_uiPos++;
        if (m_uiPos >= m_kLine.size())
            return nullptr;
        size_t uiStart = m_uiPos;
        while (m_uiPos < m_kLine.size() && !std::strchr(_pcSeparators, m_kLine[m_uiPos]))
            m_uiPos++;
        m_kToken.assign(m_kLine, uiStart, m_uiPos - uiStart);
        // Steps over the separator that ended the token. The next call may use the other set: in
        // "EVENTCODE 5#" the keyword stops at the space, and without this step the following field
        // would be " 5" instead of "5".
        if (m_uiPos < m_kLine.size())
            m_uiPos++;
        return m_kToken.c_str();
    }
    const char *Field() { return Next(FIELD_SEPARATORS); }
    const char *Keyword() { return Next(KEYWORD_SEPARATORS); }
    // The token is used up whether it matches or not, so a failed match cannot be retried with
    // another keyword; ReadText gives up on the file instead.
    bool Keyword(const char *_pcExpected)
    {
        const char *pc = Keyword();
        return pc && std::strcmp(pc, _pcExpected) == 0;
    }

private:
    std::string m_kLine;
    std::string m_kToken;
    size_t m_uiPos = 0;
};

// Made on the first call and kept for the life of the process. Numbers in the files use a decimal
// point, and a host program that has set a locale with a decimal comma would otherwise make "0.5"
// read as 0.
locale_t CLocale()
{
    static locale_t s_kLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_kLocale;
}

// Text that does not start with a number gives 0, which ReadText takes as an unset flag or an
// empty list.
i32x ToInt(const char *_pc)
{
    return i32x(std::strtol(_pc, nullptr, 10));
}

ui32x ToCode(const char *_pc)
{
    return ui32x(std::strtoul(_pc, nullptr, 10));
}

// Falls back to the process locale only when the "C" locale could not be made.
f32x ToFloat(const char *_pc)
{
    locale_t kLocale = CLocale();
    return f32x(kLocale ? strtod_l(_pc, nullptr, kLocale) : std::strtod(_pc, nullptr));
}

// "NULL" is none.
const char *NameOrNone(const char *_pc)
{
    return std::strcmp(_pc, "NULL") == 0 ? nullptr : _pc;
}

// Joins by plain concatenation and adds no separator, so a default path must bring its own
// trailing slash: "Anims\" and "walk.kf" give "Anims\walk.kf". A missing name stays missing,
// whatever the prefix.
NiKFMTool::Text WithPrefix(const NiKFMTool::Text &_rkPrefix, const char *_pcName)
{
    if (!_pcName)
        return std::nullopt;
    if (_rkPrefix)
        return *_rkPrefix + _pcName;
    return std::string(_pcName);
}

// A drive colon or a leading double backslash marks a path that FullPath must hand out as it is,
// without the base folder.
bool IsAbsolute(const char *_pcPath)
{
    return std::strchr(_pcPath, ':') || (_pcPath[0] == '\\' && _pcPath[1] == '\\');
}

bool IsSeparator(char _c)
{
    return _c == '\\' || _c == '/';
}

// Little-endian fields of the binary body; anything past the end marks it failed.
class BinaryReader
{
public:
    // Keeps a reference to the body, not a copy, so the string must outlive the reader. The
    // position is that of the first byte after the header line.
    BinaryReader(const std::string &_rkBody, size_t _uiPos) : m_rkBody(_rkBody), m_uiPos(_uiPos) {}
    size_t Left() const { return m_uiPos < m_rkBody.size() ? m_rkBody.size() - m_uiPos : 0; }
    // The failure mark is never taken back, so a caller can read several fields in a row and check
    // once before it stores them.
    bool Failed() const { return m_bFailed; }
    ui8x U8()
    {
        if (Left() < 1)
        {
            m_bFailed = true;
            return 0;
        }
        return ui8x(m_rkBody[m_uiPos++]);
    }
    ui32x U32()
    {
        if (Left() < 4)
        {
            m_bFailed = true;
            // Moves to the end so that leftover bytes are not taken for later fields: with 3 bytes
            // left this returns 0, and a U8 after it fails as well.
            m_uiPos = m_rkBody.size();
            return 0;
        }
        ui32x ui = 0;
        // The lowest byte comes first, so 04 03 02 01 gives 0x01020304 on a machine of either byte
        // order. The cast to ui8x is needed where char is signed: a byte of 0x80 would otherwise
        // extend to 0xFFFFFF80 and spoil the higher bytes.
        for (ui32x uiByte = 0; uiByte < 4; uiByte++)
            ui |= ui32x(ui8x(m_rkBody[m_uiPos++])) << (8 * uiByte);
        return ui;
    }
    f32x F32()
    {
        ui32x ui = U32();
        f32x f;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&f, &ui, 4);
        return f;
    }
    // A length of 32 bits followed by that many characters, with no terminator in the file. A
    // length of zero or less is a valid way to say none and does not mark a failure; a length
    // beyond the bytes left does.
    NiKFMTool::Text String()
    {
        i32x iLength = i32x(U32());
        if (m_bFailed || iLength < 1)
            return std::nullopt;
        if (size_t(iLength) > Left())
        {
            m_bFailed = true;
            return std::nullopt;
        }
        std::string k(m_rkBody, m_uiPos, size_t(iLength));
        m_uiPos += size_t(iLength);
        return k;
    }
    // A count of records of at least the given size each; more than the bytes left fails.
    ui32x Count(ui32x _uiMinSize)
    {
        ui32x uiCount = U32();
        // The product is taken in 64 bits: a count of 0x20000000 with records of 8 bytes would
        // wrap to 0 in 32 bits and pass the check. A failed count comes back as 0, so the loop
        // that depends on it does not run.
        if (!m_bFailed && (unsigned long long)uiCount * _uiMinSize > Left())
            m_bFailed = true;
        return m_bFailed ? 0 : uiCount;
    }

private:
    const std::string &m_rkBody;
    size_t m_uiPos;
    bool m_bFailed = false;
};
} // namespace

NiKFMTool::NiKFMTool(const char *_pcBasePath)
{
    Set(m_kBasePath, _pcBasePath);
}

void NiKFMTool::SetBasePath(const char *_pcBasePath)
{
    Set(m_kBasePath, _pcBasePath);
}

// Packs up to four parts into one number, the first in the highest byte, so that versions compare
// as integers: "1.2.4" gives 0x01020400 and "1.2" gives 0x01020000. Characters other than digits
// and dots are skipped, and a part keeps only its low eight bits.
ui32x NiKFMTool::VersionFromText(const char *_pcText, ui32x _uiLength)
{
    ui32x uiVersion = 0;
    ui32x uiPart = 0;
    ui32x uiValue = 0;
    // Runs one step past the text, where a dot is assumed, so that the last part is stored too.
    for (ui32x ui = 0; ui <= _uiLength && uiPart < 4; ui++)
    {
        char c = ui < _uiLength ? _pcText[ui] : '.';
        if (c == '.' || c == 0)
        {
            uiVersion |= (uiValue & 0xFF) << (24 - 8 * uiPart);
            uiPart++;
            uiValue = 0;
            if (c == 0)
                break;
        }
        else if (c >= '0' && c <= '9')
            uiValue = uiValue * 10 + ui32x(c - '0');
    }
    return uiVersion;
}

// Reads the whole file into memory, picks the body's reader from the header line and sets the base
// path from the file's own folder. A body that fails part way leaves the entries read before that
// point in the tool, so callers must go by the return code.
NiKFMTool::KFM_RC NiKFMTool::LoadFile(const char *_pcFilename)
{
    if (!_pcFilename)
        return KFM_ERR_FILE_IO;
    std::string kText;
    {
        NiFile *pkFile = NiFile::GetFile(_pcFilename, NiFile::READ_ONLY, FILE_BUFFER_SIZE);
        if (!pkFile || !pkFile->IsGood())
        {
            // Covers both cases, since deleting a null pointer does nothing.
            delete pkFile;
            return KFM_ERR_FILE_IO;
        }
        char acBuffer[4096];
        ui32x uiRead;
        while ((uiRead = pkFile->Read(acBuffer, sizeof(acBuffer))) > 0)
            kText.append(acBuffer, uiRead);
        delete pkFile;
    }
    size_t uiPos = 0;
    std::string kLine;
    // The result needs no check: an empty file leaves an empty line, which matches neither header
    // and ends as a version error.
    ReadLine(kText, uiPos, kLine);

    bool bLegacy = false;
    bool bBinary = false;
    ui32x uiVersion = 0;
    const size_t uiTolvanek = sizeof(TOLVANEK_HEADER) - 1;
    const size_t uiLegacy = sizeof(LEGACY_HEADER) - 1;
    if (kLine.compare(0, uiTolvanek, TOLVANEK_HEADER) == 0)
    {
        ui32x uiVersionLength = 3;
        // The header text is 27 characters long, so the version starts at index 27. In "1.2.4b"
        // the b stands at 32 and five characters make up the version; in "1.2b" it stands at 30
        // and three do.
        if (kLine.size() > 32)
        {
            bBinary = kLine[32] == 'b';
            if (bBinary)
                uiVersionLength = 5;
        }
        else if (kLine.size() > 30 && kLine[30] == 'b')
            bBinary = true;
        std::string kVersion = kLine.substr(uiTolvanek, uiVersionLength);
        uiVersion = VersionFromText(kVersion.c_str(), ui32x(kVersion.size()));
        // Below 1.2 the body is text whatever the mark says. From 1.2 to 1.2.4 it must be binary,
        // and a missing mark is a format error; a newer version is refused before its body is
        // looked at.
        if (uiVersion < 0x01020000)
            bBinary = false;
        else if (uiVersion > 0x01020400)
            return KFM_ERR_FILE_VERSION;
        else if (!bBinary)
            return KFM_ERR_FILE_FORMAT;
    }
    else if (kLine.compare(0, uiLegacy, LEGACY_HEADER) == 0)
    {
        std::string kVersion = kLine.substr(uiLegacy, 3);
        uiVersion = VersionFromText(kVersion.c_str(), ui32x(kVersion.size()));
        // This header has its own numbering, from 1.1 to 5.0, and its body is text. ReadText needs
        // the flag as well as the version, because the same number means a different layout under
        // each header.
        if (uiVersion < 0x01010000 || uiVersion > 0x05000000)
            return KFM_ERR_FILE_VERSION;
        bLegacy = true;
    }
    else
        return KFM_ERR_FILE_VERSION;

    // Relative names in the file are relative to its folder.
    std::string kPath = _pcFilename;
    // Either kind of slash counts, and the last one is kept: "Data\Actors\hero.kfm" gives
    // "Data\Actors\", ready for a name to be appended. A bare file name leaves no base path, and
    // ResolvePath then gives none for relative names.
    size_t uiSlash = kPath.find_last_of("\\/");
    if (uiSlash == std::string::npos)
        m_kBasePath.reset();
    else
        m_kBasePath = kPath.substr(0, uiSlash + 1);

    return bBinary ? ReadBinary(kText, uiPos, uiVersion) : ReadText(kText, uiPos, bLegacy, uiVersion);
}

// Works line by line, with the first field choosing the kind of record. Default paths are applied
// as each name is read, so they reach only the MODEL and ANIMATION lines that follow them. Results
// of the Add calls are not checked: an entry they refuse is left out and reading goes on.
NiKFMTool::KFM_RC NiKFMTool::ReadText(const std::string &_rkBody, size_t _uiStart, bool _bLegacy, ui32x _uiVersion)
{
    Text kDefaultNif;
    Text kDefaultKf;
    // The code of the latest ANIMATION line; the TRANSITION lines below it carry only their
    // destination and take their source from here.
    ui32x uiSource = NONE;
    size_t uiPos = _uiStart;
    std::string kLine;
    while (ReadLine(_rkBody, uiPos, kLine))
    {
        Tokenizer kTokens(kLine);
        const char *pcFirst = kTokens.Field();
        // Blank lines and lines starting with a semicolon carry no record.
        if (!pcFirst || pcFirst[0] == ';')
            continue;
        std::string kFirst = pcFirst;
        // The marker stops the reading early, but running out of lines is a normal end too.
        if (kFirst == "END_KFM_FILE")
            break;
        if (kFirst == "DEFAULTPATHS")
        {
            const char *pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            // A flag of 1 announces two more lines, the NIF path and then the KF path. With any
            // other flag, or under the legacy header before 2.1, the next line is already an
            // ordinary record.
            if (ToInt(pc) != 1 || (_bLegacy && _uiVersion < 0x02010000))
                continue;
            const char *const apcKeys[2] = {"DEFAULTNIFPATH", "DEFAULTKFPATH"};
            Text *apkPaths[2] = {&kDefaultNif, &kDefaultKf};
            for (ui32x ui = 0; ui < 2; ui++)
            {
                if (!ReadLine(_rkBody, uiPos, kLine))
                    return KFM_ERR_FILE_FORMAT;
                Tokenizer kPathTokens(kLine);
                const char *pcKey = kPathTokens.Next(ui == 0 ? FIELD_SEPARATORS : "#");
                if (!pcKey || std::strcmp(pcKey, apcKeys[ui]) != 0)
                    return KFM_ERR_FILE_FORMAT;
                const char *pcPath = kPathTokens.Field();
                if (!pcPath)
                    return KFM_ERR_FILE_FORMAT;
                Set(*apkPaths[ui], NameOrNone(pcPath));
            }
        }
        else if (kFirst == "MODEL")
        {
            const char *pcFile = kTokens.Field();
            if (!pcFile)
                return KFM_ERR_FILE_FORMAT;
            // Stored before the root name is read, because the next Field call overwrites the
            // token that pcFile points to.
            m_kModelPath = WithPrefix(kDefaultNif, NameOrNone(pcFile));
            const char *pcRoot = kTokens.Field();
            if (!pcRoot)
                return KFM_ERR_FILE_FORMAT;
            Set(m_kModelRoot, NameOrNone(pcRoot));
        }
        else if (kFirst == "ANIMATION")
        {
            if (!kTokens.Keyword("EVENTCODE"))
                return KFM_ERR_FILE_FORMAT;
            const char *pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            ui32x uiCode = ToCode(pc);
            const char *pcName = kTokens.Field();
            if (!pcName)
                return KFM_ERR_FILE_FORMAT;
            // Copied for the same reason: the file name is read before AddSequence takes both.
            Text kName = NameOrNone(pcName) ? Text(pcName) : std::nullopt;
            const char *pcFile = kTokens.Field();
            if (!pcFile)
                return KFM_ERR_FILE_FORMAT;
            Text kFile = WithPrefix(kDefaultKf, NameOrNone(pcFile));
            if (!kTokens.Keyword("INDEX"))
                return KFM_ERR_FILE_FORMAT;
            pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            AddSequence(uiCode, Get(kName), Get(kFile), ToCode(pc));
            uiSource = uiCode;
        }
        else if (kFirst == "\tTRANSITION")
        {
            if (!kTokens.Keyword("EVENTCODE"))
                return KFM_ERR_FILE_FORMAT;
            const char *pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            ui32x uiDest = ToCode(pc);
            if (!kTokens.Keyword("TYPE"))
                return KFM_ERR_FILE_FORMAT;
            pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            i32x eType;
            if (std::strcmp(pc, "BLEND") == 0)
                eType = TYPE_BLEND;
            else if (std::strcmp(pc, "MORPH") == 0)
                eType = TYPE_MORPH;
            else
                return KFM_ERR_FILE_FORMAT;
            if (!kTokens.Keyword("DURATION"))
                return KFM_ERR_FILE_FORMAT;
            pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            AddTransition(uiSource, uiDest, eType, ToFloat(pc));
            // Legacy files before 2.0 write no counts; exactly one pair follows the duration, with
            // NULL for a key that is not there.
            i32x iPairs = 1;
            if (!_bLegacy || _uiVersion >= 0x02000000)
            {
                if (!kTokens.Keyword("INTERMEDIATEANIMS"))
                    return KFM_ERR_FILE_FORMAT;
                pc = kTokens.Field();
                if (!pc)
                    return KFM_ERR_FILE_FORMAT;
                i32x iItems = ToInt(pc);
                if (iItems > 0)
                {
                    // The file has no type word for chains; a list of intermediate animations
                    // makes the transition one. The change must come before the items, since
                    // AddChainItem refuses any other type.
                    if (Transition *pkTransition = GetTransition(uiSource, uiDest))
                        SetTransitionType(pkTransition, TYPE_CHAIN);
                    for (i32x i = 0; i < iItems; i++)
                    {
                        pc = kTokens.Field();
                        if (!pc)
                            return KFM_ERR_FILE_FORMAT;
                        // The text gives no durations for items, so each starts as CHAIN_UNTIL_END
                        // and may be set to 0 by ResolveChainDurations once the whole file is
                        // read.
                        AddChainItem(uiSource, uiDest, ToCode(pc), CHAIN_UNTIL_END);
                    }
                }
                if (!kTokens.Keyword("TEXTKEYPAIRS"))
                    return KFM_ERR_FILE_FORMAT;
                pc = kTokens.Field();
                if (!pc)
                    return KFM_ERR_FILE_FORMAT;
                iPairs = ToInt(pc);
            }
            for (i32x i = 0; i < iPairs; i++)
            {
                const char *pcStart = kTokens.Field();
                // Copied at once, because reading the target key reuses the token's buffer.
                Text kStart = pcStart && NameOrNone(pcStart) ? Text(pcStart) : std::nullopt;
                const char *pcTarget = pcStart ? kTokens.Field() : nullptr;
                if (!pcStart || !pcTarget)
                    return KFM_ERR_FILE_FORMAT;
                const char *pcTargetKey = NameOrNone(pcTarget);
                // A pair of two NULLs adds nothing. For a morph or a chain AddTextKeyPair refuses
                // the pair, but the fields have been read all the same.
                if (kStart || pcTargetKey)
                    AddTextKeyPair(uiSource, uiDest, Get(kStart), pcTargetKey);
            }
        }
        else if (kFirst == "LAYERGROUP")
        {
            if (!kTokens.Keyword("GROUPID"))
                return KFM_ERR_FILE_FORMAT;
            const char *pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            ui32x uiGroup = ToCode(pc);
            const char *pcName = kTokens.Field();
            if (!pcName)
                return KFM_ERR_FILE_FORMAT;
            AddLayerGroup(uiGroup, NameOrNone(pcName));
            if (!kTokens.Keyword("LAYERS"))
                return KFM_ERR_FILE_FORMAT;
            pc = kTokens.Field();
            if (!pc)
                return KFM_ERR_FILE_FORMAT;
            i32x iLayers = ToInt(pc);
            for (i32x i = 0; i < iLayers; i++)
            {
                const char *pcCode = kTokens.Field();
                if (!pcCode)
                    return KFM_ERR_FILE_FORMAT;
                ui32x uiCode = ToCode(pcCode);
                pc = kTokens.Field();
                if (!pc)
                    return KFM_ERR_FILE_FORMAT;
                // The text has only a code and a priority for each layer, so the layer gets full
                // weight, no easing and no sequence to synchronize with.
                AddLayer(uiGroup, uiCode, ToInt(pc), 1.0f, 0.0f, 0.0f, NONE);
            }
        }
        else
            return KFM_ERR_FILE_FORMAT;
    }
    // Must wait for the end of the file: a hop may start at a sequence whose ANIMATION line comes
    // after the chain that uses it.
    ResolveChainDurations();
    return KFM_SUCCESS;
}

// Goes through the chain items that still have no duration and looks at the hop by which each is
// left. In a chain from A to B over X and Y, item X is judged by the transition from X to Y, and
// item Y by the one from Y to B. Where that hop is a blend whose only pair starts at the key
// "end", the item's duration becomes 0.
void NiKFMTool::ResolveChainDurations()
{
    for (auto &rkSequence : m_kSequences)
    {
        for (auto &rkEntry : rkSequence.second.m_kTransitions)
        {
            Transition &rkTransition = rkEntry.second;
            if (GetEffectiveType(&rkTransition) != TYPE_CHAIN)
                continue;
            for (size_t ui = 0; ui < rkTransition.m_kChain.size(); ui++)
            {
                ChainInfo &rkItem = rkTransition.m_kChain[ui];
                if (rkItem.m_fDuration != CHAIN_UNTIL_END)
                    continue;
                ui32x uiNext =
                    ui + 1 < rkTransition.m_kChain.size() ? rkTransition.m_kChain[ui + 1].m_uiSequenceID : rkTransition.m_uiDesID;
                Transition *pkHop = GetTransition(rkItem.m_uiSequenceID, uiNext);
                // The order of the tests matters: the pair is looked at only when there is exactly
                // one, and its key is compared only when it has one.
                if (pkHop && GetEffectiveType(pkHop) == TYPE_BLEND && pkHop->m_kTextKeyPairs.size() == 1 &&
                    pkHop->m_kTextKeyPairs[0].GetStartKey() &&
                    std::strcmp(pkHop->m_kTextKeyPairs[0].GetStartKey(), "end") == 0)
                    rkItem.m_fDuration = 0.0f;
            }
        }
    }
}

// Reads the fields in file order; each version test stands for fields that other versions do not
// have, so a wrong test would shift everything after it. Counts are checked against the bytes left
// before their loops run, and records cut off by the end of the body are not stored.
NiKFMTool::KFM_RC NiKFMTool::ReadBinary(const std::string &_rkBody, size_t _uiStart, ui32x _uiVersion)
{
    BinaryReader kIn(_rkBody, _uiStart);
    Text kDefaultNif;
    Text kDefaultKf;
    // The order of the test keeps newer files in step: from 1.2.3 there is no flag byte, and U8
    // must not be called, as it would eat the first byte of the model's name length.
    if (_uiVersion < 0x01020300 && kIn.U8())
    {
        kDefaultNif = kIn.String();
        kDefaultKf = kIn.String();
    }
    Text kModel = kIn.String();
    m_kModelPath = WithPrefix(kDefaultNif, Get(kModel));
    m_kModelRoot = kIn.String();
    if (_uiVersion >= 0x01020200)
    {
        m_iDefaultType1 = i32x(kIn.U32());
        m_iDefaultType2 = i32x(kIn.U32());
        m_fDefaultDuration1 = kIn.F32();
        m_fDefaultDuration2 = kIn.F32();
    }
    // A sequence block holds at least its code, two string lengths, index and count.
    ui32x uiSequences = kIn.Count(20);
    for (ui32x ui = 0; ui < uiSequences && !kIn.Failed(); ui++)
    {
        ui32x uiCode = kIn.U32();
        Text kName = kIn.String();
        Text kFile = WithPrefix(kDefaultKf, Get(kIn.String()));
        ui32x uiIndex = kIn.U32();
        // Stops before a sequence with half-read fields can be added.
        if (kIn.Failed())
            break;
        AddSequence(uiCode, Get(kName), Get(kFile), uiIndex);
        Sequence *pkSequence = GetSequence(uiCode);
        // Eight bytes, destination and type, are the least a transition takes; the default types
        // store nothing more.
        ui32x uiTransitions = kIn.Count(8);
        for (ui32x uiT = 0; uiT < uiTransitions && !kIn.Failed(); uiT++)
        {
            ui32x uiDest = kIn.U32();
            i32x eType = i32x(kIn.U32());
            Transition kTransition;
            kTransition.m_uiSrcID = uiCode;
            kTransition.m_uiDesID = uiDest;
            kTransition.m_eType = eType;
            // Transitions of a default type take their type and duration from the tool-wide
            // values, so no duration, pairs or chain follow in the file.
            if (eType != TYPE_DEFAULT_1 && eType != TYPE_DEFAULT_2)
            {
                kTransition.m_fDuration = kIn.F32();
                // A pair takes at least its two string lengths, 8 bytes.
                ui32x uiPairs = kIn.Count(8);
                for (ui32x uiP = 0; uiP < uiPairs && !kIn.Failed(); uiP++)
                {
                    TextKeyPair kPair;
                    kPair.m_kStartKey = kIn.String();
                    kPair.m_kTargetKey = kIn.String();
                    kTransition.m_kTextKeyPairs.push_back(std::move(kPair));
                }
                ui32x uiItems = kIn.Count(8);
                for (ui32x uiI = 0; uiI < uiItems && !kIn.Failed(); uiI++)
                {
                    ChainInfo kItem;
                    kItem.m_uiSequenceID = kIn.U32();
                    kItem.m_fDuration = kIn.F32();
                    // Files before 1.2.4 listed the transition's source first.
                    if (uiI == 0 && _uiVersion < 0x01020400)
                        continue;
                    kTransition.m_kChain.push_back(kItem);
                }
            }
            // Stored only when complete. A second transition to the same destination replaces the
            // earlier one.
            if (!kIn.Failed())
                pkSequence->m_kTransitions[uiDest] = std::move(kTransition);
        }
    }
    // A group holds at least its code, the length of its name and its layer count, 12 bytes.
    ui32x uiGroups = kIn.Count(12);
    // A layer has six fields of 4 bytes since 1.2.1. Older files lack the last one, the code to
    // synchronize with, which makes 20 bytes and leaves that code at NONE.
    const ui32x uiLayerSize = _uiVersion >= 0x01020100 ? 24 : 20;
    for (ui32x ui = 0; ui < uiGroups && !kIn.Failed(); ui++)
    {
        ui32x uiGroup = kIn.U32();
        Text kName = kIn.String();
        ui32x uiLayers = kIn.Count(uiLayerSize);
        if (kIn.Failed())
            break;
        AddLayerGroup(uiGroup, Get(kName));
        for (ui32x uiL = 0; uiL < uiLayers && !kIn.Failed(); uiL++)
        {
            LayerEntry kEntry;
            kEntry.m_uiEventCode = kIn.U32();
            kEntry.m_iPriority = i32x(kIn.U32());
            kEntry.m_fWeight = kIn.F32();
            kEntry.m_fEaseInTime = kIn.F32();
            kEntry.m_fEaseOutTime = kIn.F32();
            kEntry.m_uiSynchronizeEventCode = _uiVersion >= 0x01020100 ? kIn.U32() : NONE;
            if (!kIn.Failed())
                m_kLayerGroups[uiGroup].m_kLayers.push_back(kEntry);
        }
    }
    // The format has no length to check against: a body that ends early is damaged.
    return kIn.Failed() ? KFM_ERR_FILE_FORMAT : KFM_SUCCESS;
}

// Joins a relative name to the base path, taking each leading "..\" as one folder up. The result
// lives in m_kFullPath and lasts only until the next call, which clears it first, so a failed call
// leaves no earlier path behind.
const char *NiKFMTool::ResolvePath(const char *_pcRelative)
{
    m_kFullPath.reset();
    if (!m_kBasePath || !_pcRelative || m_kBasePath->size() >= PATH_SIZE)
        return nullptr;
    std::string kWork = *m_kBasePath;
    const char *pcRest = _pcRelative;
    // With the base "C:\Game\Data\" and the name "..\Anims\walk.kf", the trailing slash is
    // dropped, the text is cut after the slash before "Data", and the result is
    // "C:\Game\Anims\walk.kf". Only steps at the start of the name are resolved.
    while (pcRest[0] == '.' && pcRest[1] == '.' && IsSeparator(pcRest[2]))
    {
        pcRest += 3;
        // A base of three characters such as "C:\" keeps its slash, so further steps up stay at
        // the root of the drive.
        if (kWork.size() > 3 && IsSeparator(kWork.back()))
            kWork.pop_back();
        size_t uiLast = kWork.find_last_of("\\/");
        if (uiLast != std::string::npos)
            kWork.resize(uiLast + 1);
    }
    kWork += pcRest;
    if (kWork.size() >= PATH_SIZE)
        return nullptr;
    m_kFullPath = std::move(kWork);
    return m_kFullPath->c_str();
}

// An absolute path comes back as a pointer to the stored text, a relative one as a pointer to the
// buffer ResolvePath reuses. Callers that need two paths at once must copy the first.
const char *NiKFMTool::FullPath(const Text &_rkPath)
{
    if (!_rkPath)
        return nullptr;
    if (IsAbsolute(_rkPath->c_str()))
        return _rkPath->c_str();
    return ResolvePath(_rkPath->c_str());
}

const char *NiKFMTool::GetFullModelPath()
{
    return FullPath(m_kModelPath);
}

// The array is made with new[] and passes to the caller, who frees it with delete[]. With no
// sequences the pointer is null and the count 0.
void NiKFMTool::GetSequenceCodes(ui32x *&_rpuiCodes, ui32x &_ruiNumCodes) const
{
    _ruiNumCodes = ui32x(m_kSequences.size());
    _rpuiCodes = nullptr;
    if (_ruiNumCodes == 0)
        return;
    _rpuiCodes = new ui32x[_ruiNumCodes];
    ui32x ui = 0;
    for (const auto &rkEntry : m_kSequences)
        _rpuiCodes[ui++] = rkEntry.first;
}

NiKFMTool::Sequence *NiKFMTool::GetSequence(ui32x _uiCode)
{
    auto kIt = m_kSequences.find(_uiCode);
    return kIt == m_kSequences.end() ? nullptr : &kIt->second;
}

const char *NiKFMTool::GetFullKFFilename(ui32x _uiCode)
{
    Sequence *pkSequence = GetSequence(_uiCode);
    return pkSequence ? FullPath(pkSequence->m_kFilename) : nullptr;
}

// None stands both for an unknown source and for a known one without such a transition;
// HasTransition tells the two apart.
NiKFMTool::Transition *NiKFMTool::GetTransition(ui32x _uiSrcID, ui32x _uiDesID)
{
    Sequence *pkSequence = GetSequence(_uiSrcID);
    if (!pkSequence)
        return nullptr;
    auto kIt = pkSequence->m_kTransitions.find(_uiDesID);
    return kIt == pkSequence->m_kTransitions.end() ? nullptr : &kIt->second;
}

// An unknown source is an error, while a missing transition is a success with _rbExists false.
NiKFMTool::KFM_RC NiKFMTool::HasTransition(ui32x _uiSrcID, ui32x _uiDesID, bool &_rbExists)
{
    _rbExists = false;
    if (!GetSequence(_uiSrcID))
        return KFM_ERR_SEQUENCE;
    _rbExists = GetTransition(_uiSrcID, _uiDesID) != nullptr;
    return KFM_SUCCESS;
}

// Replaces any sequence of the same code as a whole, its transitions included, so transitions have
// to be added after their source sequence.
NiKFMTool::KFM_RC NiKFMTool::AddSequence(ui32x _uiCode, const char *_pcName, const char *_pcFilename,
                                         ui32x _uiAnimIndex)
{
    Sequence kSequence;
    kSequence.m_uiEventCode = _uiCode;
    Set(kSequence.m_kName, _pcName);
    Set(kSequence.m_kFilename, _pcFilename);
    kSequence.m_uiAnimIndex = _uiAnimIndex;
    m_kSequences[_uiCode] = std::move(kSequence);
    return KFM_SUCCESS;
}

// Only the source has to exist. The destination is not checked, which lets a file name a sequence
// that it defines further down. An earlier transition between the same two is replaced.
NiKFMTool::KFM_RC NiKFMTool::AddTransition(ui32x _uiSrcID, ui32x _uiDesID, i32x _eType, f32x _fDuration)
{
    Sequence *pkSequence = GetSequence(_uiSrcID);
    if (!pkSequence)
        return KFM_ERR_SEQUENCE;
    Transition kTransition;
    kTransition.m_uiSrcID = _uiSrcID;
    kTransition.m_uiDesID = _uiDesID;
    kTransition.m_eType = _eType;
    kTransition.m_fDuration = _fDuration;
    pkSequence->m_kTransitions[_uiDesID] = std::move(kTransition);
    return KFM_SUCCESS;
}

// A real change of type drops the text keys and the chain, since they belong to the old type;
// setting the same type again keeps them.
void NiKFMTool::SetTransitionType(Transition *_pkTransition, i32x _eType)
{
    if (!_pkTransition || _pkTransition->m_eType == _eType)
        return;
    _pkTransition->m_kTextKeyPairs.clear();
    _pkTransition->m_kChain.clear();
    // A transition that leaves a default type takes over the duration it had been using, so its
    // timing stays the same. This has to read the old type, hence the assignment comes last.
    if (_pkTransition->m_eType == TYPE_DEFAULT_1)
        _pkTransition->m_fDuration = m_fDefaultDuration1;
    else if (_pkTransition->m_eType == TYPE_DEFAULT_2)
        _pkTransition->m_fDuration = m_fDefaultDuration2;
    _pkTransition->m_eType = _eType;
}

NiKFMTool::KFM_RC NiKFMTool::AddChainItem(ui32x _uiSrcID, ui32x _uiDesID, ui32x _uiSequenceID, f32x _fDuration)
{
    if (!GetSequence(_uiSrcID))
        return KFM_ERR_SEQUENCE;
    Transition *pkTransition = GetTransition(_uiSrcID, _uiDesID);
    if (!pkTransition)
        return KFM_ERR_TRANSITION;
    if (GetEffectiveType(pkTransition) != TYPE_CHAIN)
        return KFM_ERR_TRANSITION_TYPE;
    // The item is added first and taken back if the chain has become too long, because the length
    // can only be judged on the expanded list.
    pkTransition->m_kChain.push_back({_uiSequenceID, _fDuration});
    if (!ChainIsValid(pkTransition))
    {
        pkTransition->m_kChain.pop_back();
        return KFM_ERR_CHAIN_TOO_LONG;
    }
    return KFM_SUCCESS;
}

// Lists the sequences a chain passes through, opening hops that are chains themselves. For A to C
// over B, with a plain hop from A to B, ChainIsValid gets A, B, C. If A to B is itself a chain
// over X, it gets A, A, X, B, C, with the nested chain's own source counted again.
void NiKFMTool::ExpandChain(const Transition *_pkTransition, std::vector<ui32x> &_rkList, ui32x _uiDepth)
{
    ui32x uiPrevious = _pkTransition->m_uiSrcID;
    for (const ChainInfo &rkItem : _pkTransition->m_kChain)
    {
        // This also ends chains that contain themselves: each nested call is preceded by a new
        // entry, so the list passes the limit and the recursion stops.
        if (_rkList.size() > MAX_CHAIN_ENTRIES)
            return;
        Transition *pkHop = GetTransition(uiPrevious, rkItem.m_uiSequenceID);
        if (pkHop && GetEffectiveType(pkHop) == TYPE_CHAIN)
        {
            _rkList.push_back(pkHop->m_uiSrcID);
            ExpandChain(pkHop, _rkList, _uiDepth + 1);
            _rkList.push_back(pkHop->m_uiDesID);
        }
        else
            _rkList.push_back(rkItem.m_uiSequenceID);
        uiPrevious = rkItem.m_uiSequenceID;
    }
}

// The limit counts the source and the destination along with the expanded items. A list cut short
// by ExpandChain is already over it and so fails here.
bool NiKFMTool::ChainIsValid(const Transition *_pkTransition)
{
    std::vector<ui32x> kList;
    kList.push_back(_pkTransition->m_uiSrcID);
    ExpandChain(_pkTransition, kList, 0);
    kList.push_back(_pkTransition->m_uiDesID);
    return kList.size() <= MAX_CHAIN_ENTRIES;
}

// Text keys belong to blends only, judged by the effective type, so a default transition qualifies
// when its default is a blend. Either key may be missing, but not both.
NiKFMTool::KFM_RC NiKFMTool::AddTextKeyPair(ui32x _uiSrcID, ui32x _uiDesID, const char *_pcStartKey,
                                            const char *_pcTargetKey)
{
    if (!GetSequence(_uiSrcID))
        return KFM_ERR_SEQUENCE;
    Transition *pkTransition = GetTransition(_uiSrcID, _uiDesID);
    if (!pkTransition)
        return KFM_ERR_TRANSITION;
    if (GetEffectiveType(pkTransition) != TYPE_BLEND)
        return KFM_ERR_TRANSITION_TYPE;
    if (!_pcStartKey && !_pcTargetKey)
        return KFM_ERR_NULL_TEXT_KEYS;
    TextKeyPair kPair;
    Set(kPair.m_kStartKey, _pcStartKey);
    Set(kPair.m_kTargetKey, _pcTargetKey);
    pkTransition->m_kTextKeyPairs.push_back(std::move(kPair));
    return KFM_SUCCESS;
}

// Replaces a group of the same code together with its layers, so the layers have to be added
// afterwards.
NiKFMTool::KFM_RC NiKFMTool::AddLayerGroup(ui32x _uiGroupID, const char *_pcName)
{
    LayerGroup kGroup;
    kGroup.m_uiGroupID = _uiGroupID;
    Set(kGroup.m_kName, _pcName);
    m_kLayerGroups[_uiGroupID] = std::move(kGroup);
    return KFM_SUCCESS;
}

NiKFMTool::KFM_RC NiKFMTool::AddLayer(ui32x _uiGroupID, ui32x _uiCode, i32x _iPriority, f32x _fWeight, f32x _fEaseIn,
                                      f32x _fEaseOut, ui32x _uiSynchronizeCode)
{
    LayerGroup *pkGroup = GetLayerGroup(_uiGroupID);
    if (!pkGroup)
        return KFM_ERR_LAYER_GROUP;
    pkGroup->m_kLayers.push_back({_uiCode, _iPriority, _fWeight, _fEaseIn, _fEaseOut, _uiSynchronizeCode});
    return KFM_SUCCESS;
}

NiKFMTool::LayerGroup *NiKFMTool::GetLayerGroup(ui32x _uiGroupID)
{
    auto kIt = m_kLayerGroups.find(_uiGroupID);
    return kIt == m_kLayerGroups.end() ? nullptr : &kIt->second;
}

// The stored type may be only a reference to one of the two defaults, so code that decides by type
// must ask here instead of reading m_eType.
i32x NiKFMTool::GetEffectiveType(const Transition *_pkTransition) const
{
    if (_pkTransition->m_eType == TYPE_DEFAULT_1)
        return m_iDefaultType1;
    if (_pkTransition->m_eType == TYPE_DEFAULT_2)
        return m_iDefaultType2;
    return _pkTransition->m_eType;
}

// Goes with GetEffectiveType: for a default type the transition's own m_fDuration is not used, and
// ReadBinary does not fill it in.
f32x NiKFMTool::GetEffectiveDuration(const Transition *_pkTransition) const
{
    if (_pkTransition->m_eType == TYPE_DEFAULT_1)
        return m_fDefaultDuration1;
    if (_pkTransition->m_eType == TYPE_DEFAULT_2)
        return m_fDefaultDuration2;
    return _pkTransition->m_fDuration;
}

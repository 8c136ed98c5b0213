// Windows-style path splitting and joining inside fixed rooms, and the candidate list.
#include "engine/system/NiFilename.h"
#include <cstring>
#include <mutex>

namespace
{
// Splits path text into drive, directory, name and extension, joins such parts again, and hands
// out candidate paths one at a time. The copy and append helpers check the length plus terminator
// before they write a byte, and the joining code chains their results, so the first failure stops
// the later steps. NiFilename holds the parts of one path; FileSearchPath holds a sought name, a
// reference folder and a cursor that NextCandidatePath moves forward. The default folder is one
// buffer shared by every FileSearchPath. Set the names first, then call NextCandidatePath until it
// answers false; Reset starts the list again.
bool fn_bIsSeparator(char _c)
{
    return _c == '\\' || _c == '/';
}

// Copies n characters and a terminator into a room of the given size; false when it does
// not fit.
bool fn_bCopyPart(char *_pcDest, ui32x _uiRoom, const char *_pcSource, size_t _uiLength)
{
    // The extra 1 is the terminator: a room of 256 takes at most 255 characters. Testing before
    // writing leaves the old text whole on refusal, which the setters rely on.
    if (_uiLength + 1 > _uiRoom)
        return false;
    std::memcpy(_pcDest, _pcSource, _uiLength);
    _pcDest[_uiLength] = 0;
    return true;
}

bool fn_bCopyText(char *_pcDest, ui32x _uiRoom, const char *_pcSource)
{
    // Null counts as empty text, so passing null to a setter clears that part and succeeds.
    if (!_pcSource)
        _pcSource = "";
    return fn_bCopyPart(_pcDest, _uiRoom, _pcSource, std::strlen(_pcSource));
}

// Appends to a zero-terminated text in a buffer; false when it would not fit.
bool fn_bAppend(char *_pcBuffer, ui32x _uiSize, ui32x &_ruiLength, const char *_pcText, size_t _uiLength)
{
    // Summed in the wider type so that the total cannot wrap. Length 5 plus 3 new characters needs
    // 9 bytes, so a buffer of 8 refuses them, and neither text nor length changes.
    if (ui64x(_ruiLength) + _uiLength + 1 > _uiSize)
        return false;
    std::memcpy(_pcBuffer + _ruiLength, _pcText, _uiLength);
    _ruiLength += ui32x(_uiLength);
    _pcBuffer[_ruiLength] = 0;
    return true;
}

// Static storage starts zero-filled, so there is no default folder until SetDefaultFolder stores
// one.
char s_acDefaultFolder[FileSearchPath::PATH_SIZE];
std::mutex s_kDefaultFolderLock;
} // namespace

bool NiFilename::SplitPath(const char *_pcPath, char *_pcDrive, char *_pcDir, char *_pcName, char *_pcExt)
{
    // All four rooms must be real buffers, DRIVE_SIZE bytes for the drive and PART_SIZE for the
    // others. Clearing them first makes a null path, or a part the path lacks, come out empty.
    _pcDrive[0] = _pcDir[0] = _pcName[0] = _pcExt[0] = 0;
    if (!_pcPath)
        return true;
    const char *pc = _pcPath;
    bool bOk = true;
    // Testing pc[0] first keeps an empty path from being read past its terminator. Any character
    // before the colon counts as a drive, and the two characters with their terminator fill
    // DRIVE_SIZE exactly.
    if (pc[0] && pc[1] == ':')
    {
        bOk = fn_bCopyPart(_pcDrive, DRIVE_SIZE, pc, 2);
        pc += 2;
    }
    const char *pcLastSeparator = nullptr;
    const char *pcLastDot = nullptr;
    for (const char *pcScan = pc; *pcScan; pcScan++)
    {
        if (fn_bIsSeparator(*pcScan))
            pcLastSeparator = pcScan;
        else if (*pcScan == '.')
            pcLastDot = pcScan;
    }
    const char *pcName = pc;
    if (pcLastSeparator)
    {
        // The + 1 keeps the final separator in the directory, so joining needs to add nothing. For
        // "dir\" the name then starts at the terminator and is empty.
        bOk = bOk && fn_bCopyPart(_pcDir, PART_SIZE, pc, size_t(pcLastSeparator + 1 - pc));
        pcName = pcLastSeparator + 1;
    }
    // A dot before the last separator belongs to a folder: in "Blocs/a.b/noext" the dot is at 7
    // and the separator at 9, so there is no extension.
    if (pcLastDot && (!pcLastSeparator || pcLastDot > pcLastSeparator))
    {
        bOk = bOk && fn_bCopyPart(_pcName, PART_SIZE, pcName, size_t(pcLastDot - pcName));
        bOk = bOk && fn_bCopyText(_pcExt, PART_SIZE, pcLastDot);
    }
    else
    {
        bOk = bOk && fn_bCopyText(_pcName, PART_SIZE, pcName);
    }
    // Earlier parts may already be filled when a later one fails; clearing all of them leaves no
    // half-split path.
    if (!bOk)
        _pcDrive[0] = _pcDir[0] = _pcName[0] = _pcExt[0] = 0;
    return bOk;
}

bool NiFilename::MakePath(char *_pcBuffer, ui32x _uiSize, const char *_pcDrive, const char *_pcDir, const char *_pcName,
                          const char *_pcExt)
{
    if (!_pcBuffer || _uiSize == 0)
        return false;
    _pcBuffer[0] = 0;
    ui32x uiLength = 0;
    bool bOk = true;
    if (_pcDrive && _pcDrive[0])
    {
        // Only the first character is taken and the colon is added here, so "D" and "D:" both give
        // "D:".
        bOk = fn_bAppend(_pcBuffer, _uiSize, uiLength, _pcDrive, 1);
        bOk = bOk && fn_bAppend(_pcBuffer, _uiSize, uiLength, ":", 1);
    }
    if (bOk && _pcDir && _pcDir[0])
    {
        size_t uiDir = std::strlen(_pcDir);
        bOk = fn_bAppend(_pcBuffer, _uiSize, uiLength, _pcDir, uiDir);
        // The directory is known to be non-empty here, so the index uiDir - 1 is valid.
        if (bOk && !fn_bIsSeparator(_pcDir[uiDir - 1]))
            bOk = fn_bAppend(_pcBuffer, _uiSize, uiLength, "\\", 1);
    }
    if (bOk && _pcName)
        bOk = fn_bAppend(_pcBuffer, _uiSize, uiLength, _pcName, std::strlen(_pcName));
    if (bOk && _pcExt && _pcExt[0])
    {
        if (_pcExt[0] != '.')
            bOk = fn_bAppend(_pcBuffer, _uiSize, uiLength, ".", 1);
        bOk = bOk && fn_bAppend(_pcBuffer, _uiSize, uiLength, _pcExt, std::strlen(_pcExt));
    }
    if (!bOk)
        _pcBuffer[0] = 0;
    return bOk;
}

NiFilename::NiFilename() : m_acDrive{}, m_acDir{}, m_acFname{}, m_acExt{}, m_acSubDir{}, m_bValid(true)
{
}

NiFilename::NiFilename(const char *_pcPath) : NiFilename()
{
    Set(_pcPath);
}

bool NiFilename::Set(const char *_pcPath)
{
    // The sub-directory is not part of the path text, so a new path drops it, even when the split
    // fails.
    m_acSubDir[0] = 0;
    m_bValid = SplitPath(_pcPath, m_acDrive, m_acDir, m_acFname, m_acExt);
    return m_bValid;
}

bool NiFilename::GetFullPath(char *_pcBuffer, ui32x _uiSize) const
{
    if (!_pcBuffer || _uiSize == 0)
        return false;
    _pcBuffer[0] = 0;
    if (!m_acSubDir[0])
        return MakePath(_pcBuffer, _uiSize, m_acDrive, m_acDir, m_acFname, m_acExt);
    // The directory, a backslash unless it is empty or already ends in a separator, then the
    // platform sub-directory.
    char acDir[2 * PART_SIZE + 1];
    // The appends below cannot fail: 255 for the directory, 1 separator, 255 for the sub-directory
    // and a terminator make 512 of the 513 bytes.
    ui32x uiLength = 0;
    acDir[0] = 0;
    size_t uiDir = std::strlen(m_acDir);
    fn_bAppend(acDir, sizeof(acDir), uiLength, m_acDir, uiDir);
    if (uiDir && !fn_bIsSeparator(m_acDir[uiDir - 1]))
        fn_bAppend(acDir, sizeof(acDir), uiLength, "\\", 1);
    fn_bAppend(acDir, sizeof(acDir), uiLength, m_acSubDir, std::strlen(m_acSubDir));
    return MakePath(_pcBuffer, _uiSize, m_acDrive, acDir, m_acFname, m_acExt);
}

// None of the part setters touches m_bValid: IsValid keeps the answer of the last Set.
bool NiFilename::SetDrive(const char *_pcDrive)
{
    return fn_bCopyText(m_acDrive, DRIVE_SIZE, _pcDrive);
}

bool NiFilename::SetDir(const char *_pcDir)
{
    return fn_bCopyText(m_acDir, PART_SIZE, _pcDir);
}

bool NiFilename::SetFilename(const char *_pcName)
{
    return fn_bCopyText(m_acFname, PART_SIZE, _pcName);
}

bool NiFilename::SetExt(const char *_pcExt)
{
    return fn_bCopyText(m_acExt, PART_SIZE, _pcExt);
}

bool NiFilename::SetPlatformSubDir(const char *_pcSubDir)
{
    return fn_bCopyText(m_acSubDir, PART_SIZE, _pcSubDir);
}

FileSearchPath::FileSearchPath() : m_uiNextPath(0), m_acFilePath{}, m_acReferencePath{}
{
}

bool FileSearchPath::SetSoughtName(const char *_pcPath)
{
    if (fn_bCopyText(m_acFilePath, PATH_SIZE, _pcPath))
        return true;
    // A refused copy leaves the former name in place; clearing it stops the search from going on
    // with that name.
    m_acFilePath[0] = 0;
    return false;
}

bool FileSearchPath::SetReferenceFolder(const char *_pcFile)
{
    m_acReferencePath[0] = 0;
    if (!_pcFile || !_pcFile[0])
        return true;
    NiFilename kName(_pcFile);
    // Whatever follows the last separator is dropped as a file name: "Blocs/bank.nif" gives
    // "Blocs/", but "C:\Data" gives only "C:\". A folder must therefore end in a separator.
    if (kName.IsValid() &&
        NiFilename::MakePath(m_acReferencePath, PATH_SIZE, kName.GetDrive(), kName.GetDir(), nullptr, nullptr))
        return true;
    m_acReferencePath[0] = 0;
    return false;
}

bool FileSearchPath::NextCandidatePath(char *_pcBuffer, ui32x _uiSize)
{
    if (!_pcBuffer || _uiSize == 0 || !m_acFilePath[0])
        return false;
    NiFilename kName(m_acFilePath);
    while (m_uiNextPath < 5)
    {
        // The cursor moves before the candidate is tried, so one that does not fit is skipped and
        // not met again.
        ui32x uiCandidate = m_uiNextPath++;
        bool bOk = false;
        _pcBuffer[0] = 0;
        switch (uiCandidate)
        {
        case 0:
            // Needs no split, so a name of 259 characters without a separator is still offered
            // here although kName is then invalid.
            bOk = fn_bCopyText(_pcBuffer, _uiSize, m_acFilePath);
            break;
        case 1:
            bOk = kName.IsValid() && NiFilename::MakePath(_pcBuffer, _uiSize, nullptr, nullptr, kName.GetFilename(), kName.GetExt());
            break;
        case 2:
        case 3:
        {
            if (!kName.IsValid())
                break;
            // The reference folder, then (for candidate 2) the file's own folder.
            ui32x uiLength = 0;
            // Joined without a separator because the reference path is empty, a bare drive or
            // already ends in one. With "Blocs/" and "Textures\wood.dds", candidate 2 is
            // "Blocs/Textures\wood.dds" and candidate 3 is "Blocs/wood.dds".
            bOk = fn_bAppend(_pcBuffer, _uiSize, uiLength, m_acReferencePath, std::strlen(m_acReferencePath));
            if (bOk && uiCandidate == 2)
                bOk = fn_bAppend(_pcBuffer, _uiSize, uiLength, kName.GetDir(), std::strlen(kName.GetDir()));
            bOk = bOk && fn_bAppend(_pcBuffer, _uiSize, uiLength, kName.GetFilename(), std::strlen(kName.GetFilename()));
            bOk = bOk && fn_bAppend(_pcBuffer, _uiSize, uiLength, kName.GetExt(), std::strlen(kName.GetExt()));
            break;
        }
        case 4:
        {
            char acDefault[PATH_SIZE];
            {
                // The copy lets the join below work on a stable text without holding the lock.
                std::lock_guard<std::mutex> kLock(s_kDefaultFolderLock);
                std::memcpy(acDefault, s_acDefaultFolder, PATH_SIZE);
            }
            if (!acDefault[0] || !kName.IsValid())
                return false;
            bOk = NiFilename::MakePath(_pcBuffer, _uiSize, nullptr, acDefault, kName.GetFilename(), kName.GetExt());
            break;
        }
        }
        if (bOk)
            return true;
        _pcBuffer[0] = 0;
    }
    return false;
}

bool FileSearchPath::SetDefaultFolder(const char *_pcPath)
{
    std::lock_guard<std::mutex> kLock(s_kDefaultFolderLock);
    if (fn_bCopyText(s_acDefaultFolder, PATH_SIZE, _pcPath))
        return true;
    s_acDefaultFolder[0] = 0;
    return false;
}

const char *FileSearchPath::GetDefaultFolder()
{
    // This is the shared buffer itself, so a later SetDefaultFolder changes the text behind the
    // pointer.
    return s_acDefaultFolder;
}

// Attributes, materials and textures of an MSH scene, and their records in a file.
#include "msh/Msh_Material.h"
#include "msh/Msh_Scene.h"
#include "msh/Msh_Reader.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cstring>

namespace
{
// A byte array holding a text below MSH_MAX_STRING_BYTES; a longer one is read past, and
// the answer is false. The text is always terminated, whether the file ended it or not.
bool s_fn_bReadText(Msh_CReader &_roReader, char (&_ra_cBuffer)[MSH_MAX_STRING_BYTES + 1])
{
    // Makes the buffer an empty text for the paths that store nothing.
    _ra_cBuffer[0] = 0;
    i32x iLength = 0;
    if (!_roReader.m_fn_bOpenArray(iLength, 1))
        return false;
    const i32x iStringLength = iLength;
    ZV_ASSERT(iStringLength < 1024, "buffer too small");
    // Strictly below the limit, so the terminator written at iLength stays inside the buffer.
    bool bStored = iLength < MSH_MAX_STRING_BYTES;
    if (bStored)
    {
        _roReader.m_fn_bRead(_ra_cBuffer, (ui32x)iLength);
        _ra_cBuffer[iLength] = 0;
    }
    else
        _roReader.m_fn_vSkip((ui32x)iLength);
    // Reached after both reading and skipping, so the array is closed for a text that was too long
    // as well.
    _roReader.m_fn_vCloseArray();
    // A reader that has failed also gives false, so callers do not store a text that was cut
    // short.
    return bStored && !_roReader.m_fn_bFailed();
}

Mem_CBlock *s_fn_poBlock(Msh_Scene *_poScene)
{
    return _poScene ? _poScene->GetMemoryBlock() : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Attributes

Msh_CAttribute::Msh_CAttribute(Msh_Scene *_poScene)
    : m_szName(nullptr), m_eAttributeType(Msh_EAttributeType_NULL), m_poScene(_poScene), m_szComment(nullptr), m_iValue(0)
{
}

// m_szValue is an owned text just while the type is STRING, so the type decides whether it is
// freed. The name and comment are owned whatever the type.
Msh_CAttribute::~Msh_CAttribute()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    Msh_fn_vFree(poBlock, m_szComment);
    if (m_eAttributeType == Msh_EAttributeType_STRING)
        Msh_fn_vFree(poBlock, m_szValue);
    Msh_fn_vFree(poBlock, m_szName);
}

// A name is meant to be given once. The assertion reports a second one, but the code after it
// would replace the old text. A null name changes nothing.
void Msh_CAttribute::SetName(const char *_szName)
{
    ZV_ASSERT(m_szName == NULL, fn_szFormat("attribute %s has already a name", m_szName ? m_szName : ""));
    ZV_ASSERT(_szName != NULL, "attribute name is null");
    if (_szName)
        Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

// Prepares the attribute for a new value: frees an old string and zeroes the stored value. The
// type itself is not reset, so the setter must write value and type straight afterwards, or STRING
// would stand beside a freed text. The answer is the same in every case.
bool Msh_CAttribute::m_fn_bCheckUntyped()
{
    ZV_ASSERT(m_eAttributeType == Msh_EAttributeType_NULL,
              fn_szFormat("attribute %s has already a type", m_szName ? m_szName : ""));
    if (m_eAttributeType == Msh_EAttributeType_STRING)
        Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szValue);
    m_iValue = 0;
    return true;
}

void Msh_CAttribute::SetString(const char *_szValue)
{
    // Copied before the old value is released, so the attribute's own current text may be passed
    // in. Null is stored as an empty text.
    char *szCopy = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szValue ? _szValue : "");
    m_fn_bCheckUntyped();
    m_szValue = szCopy;
    m_eAttributeType = Msh_EAttributeType_STRING;
}

void Msh_CAttribute::SetInt(i32x _iValue)
{
    // Must come before the new value is stored, because it frees an old string and clears the
    // value.
    m_fn_bCheckUntyped();
    m_iValue = _iValue;
    m_eAttributeType = Msh_EAttributeType_INT;
}

void Msh_CAttribute::SetFloat(f32x _fValue)
{
    m_fn_bCheckUntyped();
    m_fValue = _fValue;
    m_eAttributeType = Msh_EAttributeType_FLOAT;
}

const char *Msh_CAttribute::GetString() const
{
    ZV_ASSERT(m_eAttributeType == Msh_EAttributeType_STRING, fn_szFormat("attribute %s is not a string", m_szName ? m_szName : ""));
    // The stored bits are not a text of this scene unless the type says so.
    return m_eAttributeType == Msh_EAttributeType_STRING ? m_szValue : nullptr;
}

i32x Msh_CAttribute::GetInt() const
{
    ZV_ASSERT(m_eAttributeType == Msh_EAttributeType_INT, "attribute is not an integer");
    // A string gives 0, so the bits of its pointer are not handed out as a number. For the other
    // types m_iValue is returned as it stands. GetFloat follows the same pattern.
    return m_eAttributeType == Msh_EAttributeType_STRING ? 0 : m_iValue;
}

f32x Msh_CAttribute::GetFloat() const
{
    ZV_ASSERT(m_eAttributeType == Msh_EAttributeType_FLOAT, "attribute is not a real");
    return m_eAttributeType == Msh_EAttributeType_STRING ? 0.0f : m_fValue;
}

void Msh_CAttribute::SetComment(const char *_szComment)
{
    // Null keeps the present comment and does not clear it.
    if (_szComment)
        Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szComment, _szComment);
}

// Copies value and type through the setters, so a string gets its own copy in this attribute's
// scene. Name and comment are not taken over, and a source without a type leaves this attribute as
// it was.
void Msh_CAttribute::CopyValue(const Msh_CAttribute *_poOther)
{
    switch (_poOther->m_eAttributeType)
    {
    case Msh_EAttributeType_INT: SetInt(_poOther->m_iValue); break;
    case Msh_EAttributeType_FLOAT: SetFloat(_poOther->m_fValue); break;
    case Msh_EAttributeType_STRING: SetString(_poOther->m_szValue); break;
    default: break;
    }
}

// Handles two layouts. Chunks 224 to 226 carry one value directly and the chunk's name is the
// attribute's name. Chunk 228 holds sub-chunks for the value and the comment.
void Msh_CAttribute::Read(Msh_CReader &_roReader)
{
    const char *szDescription = _roReader.m_fn_szGetName();
    ui32x uiId = _roReader.m_fn_uiGetId();
    // An attribute that already has a name keeps it, which also avoids the assertion in SetName.
    // The name of a 228 chunk is not used here.
    if ((uiId == 224 || uiId == 225 || uiId == 226) && szDescription && !m_szName)
        SetName(szDescription);
    switch (uiId)
    {
    case 224:
    {
        i32x iBuffer = _roReader.m_fn_iRead();
        ZV_ASSERT(iBuffer < 1024, fn_szFormat("attribute %s : string value too long", m_szName ? m_szName : ""));
        // The sign is tested first, because a negative length turned into ui32x would become huge.
        // A length beyond the rest of the chunk marks the reader as damaged, and the attribute
        // gets no value.
        if (iBuffer < 0 || (ui32x)iBuffer > _roReader.m_fn_uiGetRemaining())
        {
            _roReader.m_fn_vDamage("attribute text beyond its chunk");
            break;
        }
        // A text that does not fit is read past and no value is set, but the reader is not marked
        // as damaged.
        if (iBuffer >= MSH_MAX_STRING_BYTES)
        {
            _roReader.m_fn_vSkip((ui32x)iBuffer);
            break;
        }
        char a_cBuffer[MSH_MAX_STRING_BYTES + 1];
        _roReader.m_fn_bRead(a_cBuffer, (ui32x)iBuffer);
        a_cBuffer[iBuffer] = 0;
        SetString(a_cBuffer);
        break;
    }
    case 225: SetInt(_roReader.m_fn_iRead()); break;
    case 226: SetFloat(_roReader.m_fn_fRead()); break;
    case 228:
        while (_roReader.m_fn_bMoreChunks())
        {
            _roReader.m_fn_vOpenChunk(0);
            switch (_roReader.m_fn_uiGetId())
            {
            // Here the text is the sub-chunk's name, unlike the outer 224, where a length and
            // bytes follow. A missing name gives an empty string.
            case 224: SetString(_roReader.m_fn_szGetName() ? _roReader.m_fn_szGetName() : ""); break;
            case 225: SetInt(_roReader.m_fn_iRead()); break;
            case 226: SetFloat(_roReader.m_fn_fRead()); break;
            case 227: SetComment(_roReader.m_fn_szGetName()); break;
            default: break;
            }
            // Runs for unknown ids too, so each opened sub-chunk is closed before the next one.
            _roReader.m_fn_vCloseChunk(0);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Materials

Msh_Material::Msh_Material(Msh_Scene *_poScene) : m_poScene(_poScene), m_szName(nullptr), m_iNumStages(1), m_iBlendingMode(0)
{
    // Sets up all the stages although the count starts at 1, so a stage that comes into use later
    // already has its defaults. The memset must come first, or it would wipe the address modes.
    for (i32x i = 0; i < MSH_NUM_MATERIAL_STAGES; ++i)
    {
        Msh_SMaterialStage &ro = m_aoStages[i];
        memset(&ro, 0, sizeof(ro));
        ro.m_iAddressMode1 = 1;
        // The first stage starts with a different second address mode from the rest.
        ro.m_iAddressMode2 = i == 0 ? 3 : 4;
    }
}

Msh_Material::~Msh_Material()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

// Null is ignored. The assertion marks a second naming as a mistake, yet the text would still be
// replaced.
void Msh_Material::SetName(const char *_szName)
{
    if (!_szName)
        return;
    ZV_ASSERT(m_szName == NULL, "reallocation");
    Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

Msh_SMaterialStage *Msh_Material::GetStage(i32x _iStageIndex)
{
    // Goes through the const version so that the range check exists once. Casting const away is
    // allowed because this object was not const to begin with.
    return const_cast<Msh_SMaterialStage *>(static_cast<const Msh_Material *>(this)->GetStage(_iStageIndex));
}

const Msh_SMaterialStage *Msh_Material::GetStage(i32x _iStageIndex) const
{
    ZV_ASSERT(_iStageIndex < MSH_NUM_MATERIAL_STAGES, fn_szFormat("incorrect stage index %d\n", _iStageIndex));
    // Checked against the room in the material, not against m_iNumStages, so an unused stage can
    // be reached too. An index outside the room gives null.
    return _iStageIndex >= 0 && _iStageIndex < MSH_NUM_MATERIAL_STAGES ? &m_aoStages[_iStageIndex] : nullptr;
}

void Msh_Material::SetNumStages(i32x _iNumStages)
{
    // Keeps the count within the stage array: -2 becomes 0, and a number above the limit becomes
    // the limit.
    m_iNumStages = std::clamp<i32x>(_iNumStages, 0, MSH_NUM_MATERIAL_STAGES);
}

// Copies the blending mode and the stages in use. Stages beyond the copied count keep what they
// had here, and the name is not copied.
void Msh_Material::CopyFrom(const Msh_Material *_poOther)
{
    m_iNumStages = _poOther->m_iNumStages;
    m_iBlendingMode = _poOther->m_iBlendingMode;
    for (i32x i = 0; i < m_iNumStages && i < MSH_NUM_MATERIAL_STAGES; ++i)
        m_aoStages[i] = _poOther->m_aoStages[i];
}

// The material's own chunk is open on entry. Its sub-chunks are applied in file order, so where
// two set the same field, the later one wins.
void Msh_Material::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 49: m_iBlendingMode = _roReader.m_fn_iRead(); break;
        case 51:
            // A short form for a material with one texture: it sets the count back to 1 and fills
            // the first stage. The other stages keep their contents.
            m_iNumStages = 1;
            m_aoStages[0].m_iTextureIndex = _roReader.m_fn_iRead();
            m_aoStages[0].m_iShadingMode = 4;
            break;
        case 52:
        {
            // Sets two of the first stage's three flags: a value of 2 gives 0 and 1. The third
            // keeps its value, while chunk 146 sets all three.
            i32x iFlags = _roReader.m_fn_iRead();
            m_aoStages[0].m_a3_iFlag[0] = iFlags & 1;
            m_aoStages[0].m_a3_iFlag[1] = (iFlags >> 1) & 1;
            break;
        }
        case 53:
        {
            i32x iCount = 0;
            // If the array cannot be opened, the stages and their count stay as they were.
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            // The stored count is clamped, but the loop below runs to the count in the file, so
            // surplus stages are still opened and closed.
            m_iNumStages = std::clamp<i32x>(iCount, 0, MSH_NUM_MATERIAL_STAGES);
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(144); ++i)
            {
                // A fourth stage is read past: the material has room for three.
                Msh_SMaterialStage *poStage = GetStage(i);
                // For a stage beyond the room GetStage gives null, the loop body is skipped and
                // control goes straight to closing the element.
                while (poStage && _roReader.m_fn_bMoreChunks())
                {
                    _roReader.m_fn_vOpenChunk(0);
                    switch (_roReader.m_fn_uiGetId())
                    {
                    case 145: poStage->m_iTextureIndex = _roReader.m_fn_iRead(); break;
                    case 146:
                    {
                        i32x iFlags = _roReader.m_fn_iRead();
                        // Bit k becomes flag k: a value of 5 gives 1, 0, 1.
                        for (i32x k = 0; k < 3; ++k)
                            poStage->m_a3_iFlag[k] = (iFlags >> k) & 1;
                        break;
                    }
                    case 147:
                    {
                        // Four settings packed one byte each, in the order of the assignments
                        // below.
                        ui8x a4_ui8[4];
                        _roReader.m_fn_bRead(a4_ui8, 4);
                        poStage->m_iAddressMode1 = a4_ui8[0];
                        poStage->m_iAddressMode2 = a4_ui8[1];
                        poStage->m_iShadingMode = a4_ui8[2];
                        poStage->m_iTexCoordGen = a4_ui8[3];
                        break;
                    }
                    default: break;
                    }
                    _roReader.m_fn_vCloseChunk(0);
                }
                _roReader.m_fn_vCloseChunk(144);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        default: break;
        }
        // Closes the sub-chunk after known and unknown ids alike, and also when the stage array
        // could not be opened.
        _roReader.m_fn_vCloseChunk(0);
    }
}

// ---------------------------------------------------------------------------------------
// Textures

Msh_Texture::Msh_Texture(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_iNumFiles(0), m_dszDisplayNames(nullptr), m_dszStoredNames(nullptr), m_szName(nullptr),
      m_uiUserWord(0), m_bSpecial(0)
{
}

Msh_Texture::~Msh_Texture()
{
    m_fn_vFreeFiles();
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

// Returns the texture to having no files. The count is 0 while tables are being allocated, so this
// can also clean up when one of the two is missing.
void Msh_Texture::m_fn_vFreeFiles()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    // Display names point into the stored texts and are not freed on their own. Freeing both would
    // release the same memory twice.
    for (i32x i = 0; i < m_iNumFiles; ++i)
        Msh_fn_vFree(poBlock, m_dszStoredNames[i]);
    Msh_fn_vFree(poBlock, m_dszStoredNames);
    Msh_fn_vFree(poBlock, (void *)m_dszDisplayNames);
    m_dszStoredNames = nullptr;
    m_dszDisplayNames = nullptr;
    m_iNumFiles = 0;
}

// The first name wins: a later call changes nothing and returns the name already held, which may
// differ from the one passed in.
const char *Msh_Texture::SetName(const char *_szName)
{
    if (!m_szName && _szName)
        m_szName = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szName);
    return m_szName;
}

// Drops the present files before making room, so earlier names are lost even when the new count is
// zero or negative.
void Msh_Texture::AllocFiles(i32x _iNumFiles)
{
    m_fn_vFreeFiles();
    if (_iNumFiles <= 0)
        return;
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    m_dszStoredNames = (char **)Msh_fn_pAlloc(poBlock, (size_t)_iNumFiles * sizeof(char *));
    m_dszDisplayNames = (const char **)Msh_fn_pAlloc(poBlock, (size_t)_iNumFiles * sizeof(char *));
    // The count is still 0 from the release above, so the clean-up frees the one table that exists
    // and does not walk through its entries.
    if (!m_dszStoredNames || !m_dszDisplayNames)
    {
        m_fn_vFreeFiles();
        return;
    }
    // Set last, so a count above zero means that both tables exist.
    m_iNumFiles = _iNumFiles;
}

// Tells whether a file may be stored at this index. It can allocate: index 0 on a texture without
// files creates one slot, while index 1 is refused.
bool Msh_Texture::m_fn_bSlotFree(i32x _iFileIndex)
{
    if (m_iNumFiles == 0 && _iFileIndex == 0)
        AllocFiles(1);
    ZV_ASSERT(_iFileIndex < m_iNumFiles,
              fn_szFormat("incorrect file index _iFileIndex:%d m_iNumFiles:%d", _iFileIndex, m_iNumFiles));
    // A filled slot is not free, so the first file stored at an index stays until the tables are
    // released. An empty slot is recognised by its null stored pointer.
    return _iFileIndex >= 0 && _iFileIndex < m_iNumFiles && !m_dszStoredNames[_iFileIndex];
}

void Msh_Texture::SetFile(const char *_szName, i32x _iFileIndex)
{
    if (!_szName || !m_fn_bSlotFree(_iFileIndex))
        return;
    // Stored and display name are the same pointer here, and that is what marks the file as not
    // relative.
    m_dszStoredNames[_iFileIndex] = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szName);
    m_dszDisplayNames[_iFileIndex] = m_dszStoredNames[_iFileIndex];
}

// Keeps the full path in one allocation and lets the display name point at the part after the
// directory. No separator is added, so the directory has to end with its own.
void Msh_Texture::SetRelativeFile(const char *_szDirectory, const char *_szName, i32x _iFileIndex)
{
    if (!_szName || !m_fn_bSlotFree(_iFileIndex))
        return;
    if (!_szDirectory)
        _szDirectory = "";
    size_t uiDirectory = strlen(_szDirectory), uiName = strlen(_szName);
    // For "tex/" and "a.tga" this is 4 + 5 + 1 = 10 bytes, and the display name starts at offset
    // 4.
    char *szStored = (char *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), uiDirectory + uiName + 1);
    if (!szStored)
        return;
    memcpy(szStored, _szDirectory, uiDirectory);
    memcpy(szStored + uiDirectory, _szName, uiName);
    m_dszStoredNames[_iFileIndex] = szStored;
    // With an empty or null directory the offset is 0, both pointers are equal, and IsRelativeFile
    // answers false.
    m_dszDisplayNames[_iFileIndex] = szStored + uiDirectory;
}

// Not const, because asking a texture without files gives it one named "Null.tga", whichever index
// was asked for. A slot that exists but was not filled still gives null.
const char *Msh_Texture::GetFile(i32x _iFileIndex)
{
    if (m_iNumFiles == 0)
        SetFile("Null.tga", 0);
    ZV_ASSERT(_iFileIndex < m_iNumFiles,
              fn_szFormat("incorrect file index _iFileIndex:%d m_iNumFiles:%d", _iFileIndex, m_iNumFiles));
    return _iFileIndex >= 0 && _iFileIndex < m_iNumFiles ? m_dszDisplayNames[_iFileIndex] : nullptr;
}

// Gives the path with its directory and, unlike GetFile, does not add a default file.
const char *Msh_Texture::GetStoredFile(i32x _iFileIndex) const
{
    return _iFileIndex >= 0 && _iFileIndex < m_iNumFiles ? m_dszStoredNames[_iFileIndex] : nullptr;
}

// Compares pointers, not texts: a display name that starts later than the stored one means a
// directory stands in front of it.
bool Msh_Texture::IsRelativeFile(i32x _iFileIndex) const
{
    return _iFileIndex >= 0 && _iFileIndex < m_iNumFiles && m_dszStoredNames[_iFileIndex] &&
           m_dszDisplayNames[_iFileIndex] != m_dszStoredNames[_iFileIndex];
}

// Takes over the files of the other texture in place of the present ones. An existing name stays,
// and the special mark can be switched on but not off. The other texture may change too, since one
// without files is first given the default.
void Msh_Texture::CopyFrom(Msh_Texture *_poOther)
{
    SetName(_poOther->m_szName);
    m_uiUserWord = _poOther->m_uiUserWord;
    if (_poOther->m_bSpecial)
        m_bSpecial = _poOther->m_bSpecial;
    if (_poOther->m_iNumFiles == 0)
        _poOther->GetFile(0);
    // The minimum of 1 leaves a slot here even if the other texture could not get its default
    // file.
    AllocFiles(std::max(_poOther->m_iNumFiles, 1));
    for (i32x i = 0; i < _poOther->m_iNumFiles && i < m_iNumFiles; ++i)
    {
        const char *szStored = _poOther->m_dszStoredNames[i];
        const char *szDisplay = _poOther->m_dszDisplayNames[i];
        // An empty slot also goes this way. SetFile ignores the null, so the slot stays empty and
        // the later files keep their indices.
        if (!szStored || szDisplay == szStored)
            SetFile(szStored, i);
        else
        {
            // The distance between the two pointers is the length of the directory: "tex/a.tga"
            // with the display name at offset 4 gives "tex/". Passing both parts on keeps the file
            // relative in the copy.
            size_t uiDirectory = (size_t)(szDisplay - szStored);
            char *szDirectory = Msh_fn_szCopyBytes(s_fn_poBlock(m_poScene), szStored, uiDirectory);
            SetRelativeFile(szDirectory, szDisplay, i);
            // SetRelativeFile has made its own joined copy, so the temporary directory can go.
            Msh_fn_vFree(s_fn_poBlock(m_poScene), szDirectory);
        }
    }
}

void Msh_Texture::Read(Msh_CReader &_roReader, const char *_szSceneDirectory)
{
    char a_cText[MSH_MAX_STRING_BYTES + 1];
    // Chunk 64 holds a single file name. For another id the contents are taken as an array with
    // one element per file.
    if (_roReader.m_fn_uiGetId() == 64)
    {
        // A name that is too long or cannot be read is not stored. A texture still without files
        // then gets the default from GetFile.
        if (s_fn_bReadText(_roReader, a_cText))
            SetFile(a_cText, 0);
        return;
    }
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    // Makes all the slots first, so file i goes to index i. An element without a readable name
    // leaves its slot empty and does not shift the rest.
    AllocFiles(iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(66); ++i)
    {
        while (_roReader.m_fn_bMoreChunks())
        {
            _roReader.m_fn_vOpenChunk(0);
            switch (_roReader.m_fn_uiGetId())
            {
            // Chunks 67 and 69 fill the same slot, and the first one stored wins because a filled
            // slot is refused.
            case 67:
                if (s_fn_bReadText(_roReader, a_cText))
                    SetFile(a_cText, i);
                break;
            // Stands inside one file's element but marks the whole texture.
            case 68: m_bSpecial = 1; break;
            case 69:
                if (s_fn_bReadText(_roReader, a_cText))
                    SetRelativeFile(_szSceneDirectory, a_cText, i);
                break;
            default: break;
            }
            _roReader.m_fn_vCloseChunk(0);
        }
        _roReader.m_fn_vCloseChunk(66);
    }
    _roReader.m_fn_vCloseArray();
}

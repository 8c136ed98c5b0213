// The small typed records of an MSH scene: attributes (named integer, real or text),
// materials (blending mode and up to three texture stages) and textures (file names).
#pragma once
#include "msh/Msh_Types.h"

class Msh_CReader;

enum Msh_EAttributeType
{
    Msh_EAttributeType_NULL = 0,
    Msh_EAttributeType_INT = 1,
    Msh_EAttributeType_FLOAT = 2,
    Msh_EAttributeType_STRING = 3
};

class Msh_CAttribute
{
public:
    explicit Msh_CAttribute(Msh_Scene *_poScene);
    ~Msh_CAttribute();
    Msh_CAttribute(const Msh_CAttribute &) = delete;
    Msh_CAttribute &operator=(const Msh_CAttribute &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    Msh_EAttributeType GetType() const { return (Msh_EAttributeType)m_eAttributeType; }
    void SetString(const char *_szValue);
    void SetInt(i32x _iValue);
    void SetFloat(f32x _fValue);
    const char *GetString() const;
    i32x GetInt() const;
    f32x GetFloat() const;
    void SetComment(const char *_szComment);
    const char *GetComment() const { return m_szComment; }
    // Copies the other's typed value (not its name).
    void CopyValue(const Msh_CAttribute *_poOther);
    // The attribute chunk is already open; its id decides the form.
    void Read(Msh_CReader &_roReader);

    char *m_szName;
    i32x m_eAttributeType;
    Msh_Scene *m_poScene;
    char *m_szComment;
    union
    {
        i32x m_iValue;
        f32x m_fValue;
        char *m_szValue;
    };

private:
    bool m_fn_bCheckUntyped();
};

struct Msh_SMaterialStage
{
    i32x m_iTextureIndex;
    i32x m_iAddressMode1;
    i32x m_iAddressMode2;
    i32x m_iShadingMode;
    i32x m_a3_iFlag[3]; // flag 2: sharp filtering
    i32x m_iTexCoordGen;
};

class Msh_Material
{
public:
    explicit Msh_Material(Msh_Scene *_poScene);
    ~Msh_Material();
    Msh_Material(const Msh_Material &) = delete;
    Msh_Material &operator=(const Msh_Material &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    Msh_SMaterialStage *GetStage(i32x _iStageIndex);
    const Msh_SMaterialStage *GetStage(i32x _iStageIndex) const;
    i32x GetNumStages() const { return m_iNumStages; }
    void SetNumStages(i32x _iNumStages);
    i32x GetBlendingMode() const { return m_iBlendingMode; }
    void SetBlendingMode(i32x _iMode) { m_iBlendingMode = _iMode; }
    void CopyFrom(const Msh_Material *_poOther);
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    char *m_szName;
    i32x m_iNumStages;
    Msh_SMaterialStage m_aoStages[MSH_NUM_MATERIAL_STAGES];
    i32x m_iBlendingMode;
};

class Msh_Texture
{
public:
    explicit Msh_Texture(Msh_Scene *_poScene);
    ~Msh_Texture();
    Msh_Texture(const Msh_Texture &) = delete;
    Msh_Texture &operator=(const Msh_Texture &) = delete;

    const char *SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    void AllocFiles(i32x _iNumFiles);
    i32x GetNumFiles() const { return m_iNumFiles; }
    i32x GetNumFilesForDrawing() const { return m_iNumFiles > 0 ? m_iNumFiles : 1; }
    void SetFile(const char *_szName, i32x _iFileIndex);
    void SetRelativeFile(const char *_szDirectory, const char *_szName, i32x _iFileIndex);
    // The display name; a texture without slots first gets "Null.tga" in slot 0.
    const char *GetFile(i32x _iFileIndex);
    // The full name used to open the file.
    const char *GetStoredFile(i32x _iFileIndex) const;
    // True when the slot's display name is only a part of its stored name.
    bool IsRelativeFile(i32x _iFileIndex) const;
    void CopyFrom(Msh_Texture *_poOther);
    // Chunk 65 or 64 is open (the caller named the texture).
    void Read(Msh_CReader &_roReader, const char *_szSceneDirectory);

    Msh_Scene *m_poScene;
    i32x m_iNumFiles;
    const char **m_dszDisplayNames;
    char **m_dszStoredNames;
    char *m_szName;
    ui32x m_uiUserWord;
    i32x m_bSpecial;

private:
    void m_fn_vFreeFiles();
    bool m_fn_bSlotFree(i32x _iFileIndex);
};
